#pragma once

#include <juce_core/juce_core.h>

#include <functional>

//==============================================================================
/**
    A thread that runs one background analysis of the open recording once.

    The body gets the job itself, so that it can ask between blocks whether it
    should stop: an analysis pass takes shouldStop() as its stop query, gives
    up at its next block once told to, and its body then posts nothing. The
    body must take everything it needs by value when it is made; it never
    reads the window's members on this thread. It is let go, with all it
    took, as soon as it has run.

    Owned by a JobSlot on the message thread. Destroying a job that still runs
    tells it to stop and waits for it to end first. Not copyable.
*/
class BackgroundJob : public juce::Thread
{
public:
    /** What the job does; runs once on the job's thread. */
    using Body = std::function<void (BackgroundJob& job)>;

    /** The name every background job's thread carries. */
    static constexpr const char* threadName = "Vellora background";

    /** Takes over the body; the thread starts when the slot starts it. */
    explicit BackgroundJob (Body body);

    /** Stops the thread and waits for it, however long that takes. */
    ~BackgroundJob() override;

    /** True once the job has been told to stop: the stop query of its pass. */
    bool shouldStop() const { return threadShouldExit(); }

    /** @internal */
    void run() override;

private:
    Body body;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundJob)
};
