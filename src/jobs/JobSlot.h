#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

//==============================================================================
/**
    The one place where a kind of background work runs: at most one job of the
    kind at a time, and the generation number that tells a current result from
    a late one.

    Every start of the kind, and every reset by a newly opened recording,
    raises the generation; a job carries the number it was started with and
    its result is taken only while that number is still the current one (see
    JobResultMessage). A new start always stops the previous job of its kind
    first: the job is told to stop and, unless the caller chooses to wait a
    bounded time for it, set aside at once.

    A job thread is never freed while it still runs. One that has not stopped
    when its wait runs out is put aside, still owned here, and freed once it
    has ended; stopAndJoin(), which the destructor calls, waits for every job
    of the slot however long it takes, so nothing a job uses may go before its
    slot has been stopped.

    Message thread only (the jobs themselves run on their own threads).
    Not copyable.

    @tparam Job  a juce::Thread that gives up soon after it has been asked to
                 stop (signalThreadShouldExit)
*/
template <typename Job>
class JobSlot
{
public:
    JobSlot() = default;

    /** Stops and awaits every job of the slot. */
    ~JobSlot() { stopAndJoin (0); }

    //==============================================================================
    /** The current generation: 0 until the first start or reset. */
    std::int32_t getGeneration() const noexcept { return generation; }

    /** Makes every result still on its way stale.
        @returns the new generation, the one a job started now carries
    */
    std::int32_t raiseGeneration() noexcept
    {
        generation = (std::int32_t) ((std::uint32_t) generation + 1u);
        return generation;
    }

    /** True when a result made for this generation is still wanted. */
    bool isCurrent (std::int32_t resultGeneration) const noexcept { return resultGeneration == generation; }

    //==============================================================================
    /** The job in the slot, running or finished; null when the slot is empty. */
    Job* get() const noexcept { return job.get(); }

    /** True while the job in the slot runs. */
    bool isRunning() const { return job != nullptr && job->isThreadRunning(); }

    /** Number of jobs put aside because they had not stopped in time and have not ended yet. */
    int getNumStillStopping()
    {
        freeEndedJobs();
        return (int) stopping.size();
    }

    //==============================================================================
    /** Tells the job in the slot to stop, waits for it for up to waitMs and
        empties the slot. Blocks the calling thread meanwhile; with a waitMs
        of 0 it returns at once.

        @param waitMs  the longest wait, ms; a job still running after it is
                       kept aside until it ends
    */
    void empty (int waitMs)
    {
        freeEndedJobs();

        if (job == nullptr)
            return;

        job->signalThreadShouldExit();

        if (job->waitForThreadToExit (waitMs))
            job.reset();
        else
            stopping.push_back (std::move (job));
    }

    /** Puts a new job into the slot, emptying it first without waiting, and
        starts the job's thread.
        @returns the job, owned by the slot
    */
    Job& start (std::unique_ptr<Job> newJob)
    {
        jassert (newJob != nullptr);
        empty (0);
        job = std::move (newJob);
        job->startThread();
        return *job;
    }

    /** Tells the job in the slot, and any still stopping, to stop, without
        waiting: lets several slots wind down together before stopAndJoin().
    */
    void askToStop()
    {
        if (job != nullptr)
            job->signalThreadShouldExit();

        for (auto& j : stopping)
            j->signalThreadShouldExit();
    }

    /** Tells every job of the slot to stop and waits until each has ended:
        patienceMs at first, then, for a job that is still running, as long as
        it takes (a message is logged), since it may still be using what its
        owner is about to free. The slot is empty afterwards.
    */
    void stopAndJoin (int patienceMs)
    {
        if (job != nullptr)
            stopping.push_back (std::move (job));

        for (auto& j : stopping)
            j->signalThreadShouldExit();

        for (auto& j : stopping)
        {
            if (! j->waitForThreadToExit (patienceMs))
            {
                juce::Logger::writeToLog ("Waiting for " + j->getThreadName() + " to stop");
                j->waitForThreadToExit (-1);
            }
        }

        stopping.clear();
    }

private:
    void freeEndedJobs()
    {
        stopping.erase (std::remove_if (stopping.begin(), stopping.end(),
                                        [] (const std::unique_ptr<Job>& j) { return ! j->isThreadRunning(); }),
                        stopping.end());
    }

    std::int32_t generation = 0;
    std::unique_ptr<Job> job;
    std::vector<std::unique_ptr<Job>> stopping;

    JUCE_DECLARE_NON_COPYABLE (JobSlot)
};
