#include "jobs/BackgroundJob.h"

#include "jobs/SystemThreadName.h"

#include <utility>

BackgroundJob::BackgroundJob (Body b)
    : juce::Thread (threadName), body (std::move (b))
{
}

BackgroundJob::~BackgroundJob()
{
    // Its body may still be reading: it must end before its members go.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

void BackgroundJob::run()
{
    showThreadNameToSystem (threadName);

    // The body goes once it has run, with everything it took: a finished job
    // waits in its slot until the next start of its kind, and must not hold
    // on to a recording opened before (its file, its results) meanwhile.
    if (auto taken = std::exchange (body, nullptr))
        taken (*this);
}
