#include "jobs/BackgroundJob.h"

#include "jobs/SystemThreadName.h"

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
    if (body != nullptr)
        body (*this);
}
