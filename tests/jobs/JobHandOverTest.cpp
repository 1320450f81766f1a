/*
 * Tests how a background job's result is handed back to a receiver on the message thread. Each
 * start raises the slot's generation, empties the slot and starts a job that posts its result
 * tagged with that generation and a weak reference to the receiver. The fixture's message loop
 * delivers posted results on the test thread. The tests expect the current result to arrive and
 * results posted before a newer start, a raised generation or the receiver's deletion to be
 * dropped. They also check that emptying a slot stops a job at its next check, and that a job
 * outliving the wait is kept until stopAndJoin.
 */
#include "MessageLoop.h"

#include "jobs/BackgroundJob.h"
#include "jobs/JobResultMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace
{
// Upper bound in milliseconds for every wait, so a hung job fails the test instead of blocking it.
constexpr int waitMs = 10000;

/** Stands in for the window: one kind of job, its slot, and a completion
    that notes every result it is given.
*/
struct Receiver
{
    // Only a reference to the fixture's log is kept, so the log must outlive the receiver; the
    // fixture declares it first for that reason.
    explicit Receiver (std::vector<int>& log) : delivered (log) {}

    // A Receiver's only job kind: every start replaces what this slot holds.
    JobSlot<BackgroundJob> slot;
    std::vector<int>& delivered;

    void take (std::shared_ptr<const int> result) { delivered.push_back (*result); }

    /** Starts a job that waits for its gate, then posts `value`, unless it is
        told to stop first.
    */
    void start (int value, std::shared_ptr<std::atomic<bool>> gate)
    {
        // The generation is raised before the old job is emptied, so a result it has already
        // queued is stale by the time it is delivered.
        const auto generation = slot.raiseGeneration();
        // Stops and removes the previous job, waiting up to waitMs.
        slot.empty (waitMs);
        slot.start (std::make_unique<BackgroundJob> (
            [self = juce::WeakReference<Receiver> (this), generation, value, gate] (BackgroundJob& job)
            {
                // Polls every millisecond, so an open gate lets the job go on at once and a stop
                // request ends the wait within about a millisecond.
                while (! gate->load() && ! job.shouldStop())
                    juce::Thread::sleep (1);
                // Checked again after the loop so a job told to stop never posts, even if its gate
                // opened at the same moment.
                if (job.shouldStop())
                    return;
                // The captured generation and weak reference travel with the result; the tests
                // expect it to be dropped if either is stale by delivery time.
                postJobResult (self, &Receiver::slot, generation, std::make_shared<const int> (value), &Receiver::take);
            }));
    }

    /** Waits until the job in the slot has ended (its result, if any, is posted). */
    void waitForJob() { ASSERT_TRUE (slot.get()->waitForThreadToExit (waitMs)); }

    // Needed for the juce::WeakReference<Receiver> captured in start.
    JUCE_DECLARE_WEAK_REFERENCEABLE (Receiver)
};

// Shared by the test and the job thread; an open gate lets the job post at once.
std::shared_ptr<std::atomic<bool>> gate (bool open)
{
    return std::make_shared<std::atomic<bool>> (open);
}

struct JobHandOver : ::testing::Test
{
    // Declared first, so the message manager exists before the receiver and is torn down last.
    vellora::test::MessageLoop loop;
    std::vector<int> delivered;
    std::unique_ptr<Receiver> receiver = std::make_unique<Receiver> (delivered);
};
} // namespace

TEST_F (JobHandOver, TheCurrentResultReachesTheCompletion)
{
    // A new slot begins at generation 0 and a single start raises it to 1.
    EXPECT_EQ (receiver->slot.getGeneration(), 0);
    receiver->start (7, gate (true));
    EXPECT_EQ (receiver->slot.getGeneration(), 1);
    ASSERT_TRUE (loop.pumpUntil ([&] { return ! delivered.empty(); }, waitMs));
    EXPECT_EQ (delivered, std::vector<int> { 7 });
    EXPECT_FALSE (receiver->slot.isRunning()) << "a finished job stays in its slot until the next start";
    EXPECT_NE (receiver->slot.get(), nullptr);
}

TEST_F (JobHandOver, StaleResultsAreDropped)
{
    {
        SCOPED_TRACE ("posted just before a new start of the same kind");
        receiver->start (1, gate (true));
        // Makes sure result 1 is already queued, carrying generation 1, before the next start
        // raises the slot to 2.
        receiver->waitForJob(); // its message waits in the queue
        receiver->start (2, gate (true));
        ASSERT_TRUE (loop.pumpUntil ([&] { return ! delivered.empty(); }, waitMs));
        // Flushes whatever is still queued, so a late delivery of the stale 1 would show up in the
        // log.
        ASSERT_TRUE (loop.deliverPosted());
        EXPECT_EQ (delivered, std::vector<int> { 2 });
    }
    {
        SCOPED_TRACE ("posted before a newly opened recording raised the generation");
        delivered.clear();
        receiver->start (3, gate (true));
        receiver->waitForJob();
        // A generation raise with no new job is enough to make the queued 3 stale.
        receiver->slot.raiseGeneration();
        ASSERT_TRUE (loop.deliverPosted());
        EXPECT_TRUE (delivered.empty());
    }
    {
        SCOPED_TRACE ("posted before the receiver was deleted");
        receiver->start (4, gate (true));
        receiver->waitForJob();
        // Destroys the receiver while result 4 is queued; the log survives because the fixture
        // owns it.
        receiver.reset();
        ASSERT_TRUE (loop.deliverPosted());
        EXPECT_TRUE (delivered.empty());
    }
}

TEST_F (JobHandOver, StoppingIsCooperativeAndPostsNothing)
{
    // A closed gate means the job can only end by being told to stop.
    receiver->start (5, gate (false)); // would wait for its gate for ever
    ASSERT_TRUE (receiver->slot.isRunning());

    const auto before = juce::Time::getMillisecondCounter();
    receiver->slot.empty (waitMs);
    // The job checks shouldStop about every millisecond, so even a slow machine should finish well
    // under 1000 ms of the 10 s allowed.
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 1000u) << "stops at its next check";
    EXPECT_EQ (receiver->slot.get(), nullptr);
    EXPECT_EQ (receiver->slot.getNumStillStopping(), 0);

    ASSERT_TRUE (loop.deliverPosted());
    EXPECT_TRUE (delivered.empty());
}

TEST_F (JobHandOver, AJobThatStopsLateIsNeverFreedWhileItRuns)
{
    auto ended = std::make_shared<std::atomic<bool>> (false);
    JobSlot<BackgroundJob> slot;
    slot.start (std::make_unique<BackgroundJob> ([ended] (BackgroundJob& job)
                                                 {
                                                     while (! job.shouldStop())
                                                         juce::Thread::sleep (1);
                                                     // Runs after the stop request and lasts longer than
                                                     // the 20 ms that empty waits below.
                                                     juce::Thread::sleep (300); // a slow last block
                                                     ended->store (true);
                                                 }));

    // Gives up after 20 ms; the test expects the slot freed but the still-running job kept.
    slot.empty (20);
    EXPECT_EQ (slot.get(), nullptr) << "the slot is free for the next start";
    EXPECT_EQ (slot.getNumStillStopping(), 1) << "the late job is kept, still owned";
    EXPECT_FALSE (ended->load());

    // Teardown waits past its patience rather than free a running job.
    slot.stopAndJoin (10);
    // stopAndJoin is given only 10 ms, yet the job must have finished, so the join waited past its
    // limit.
    EXPECT_TRUE (ended->load());
    EXPECT_EQ (slot.getNumStillStopping(), 0);
}

TEST_F (JobHandOver, EveryStartAndResetRaisesTheGeneration)
{
    JobSlot<BackgroundJob> slot;
    // Generation 0 counts as current before any raise.
    EXPECT_TRUE (slot.isCurrent (0));
    const auto first = slot.raiseGeneration();
    const auto second = slot.raiseGeneration();
    EXPECT_EQ (second, first + 1);
    EXPECT_FALSE (slot.isCurrent (first));
    EXPECT_TRUE (slot.isCurrent (second));
    EXPECT_FALSE (slot.isRunning());
    slot.empty (waitMs); // an empty slot stays empty
    EXPECT_EQ (slot.get(), nullptr);
}
