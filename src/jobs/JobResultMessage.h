#pragma once

#include "jobs/JobSlot.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <utility>

//==============================================================================
/**
    Carries one background job's result from the job's thread to the message
    thread, where the receiver's completion takes it.

    The message is dropped without a trace when the receiver is gone by the
    time it arrives, or when the generation it carries is no longer the
    current one of the slot it names (a newer job of that kind was started,
    or a recording was opened, after this job began). Only otherwise does the
    completion run, on the message thread, with the result moved in.

    @tparam Receiver  the owner of the slot and of the completion (the main window)
    @tparam Guard     a pointer-like guard that turns null once the receiver is
                      deleted (juce::Component::SafePointer, juce::WeakReference)
    @tparam Job       the job type of the slot
    @tparam Result    the result: a shared pointer to a const record, or a small record by value
*/
template <typename Receiver, typename Guard, typename Job, typename Result>
class JobResultMessage final : public juce::CallbackMessage
{
public:
    /** The slot whose generation decides whether the result is still wanted. */
    using Slot = JobSlot<Job> Receiver::*;

    /** The receiver's member that takes the result. */
    using Completion = void (Receiver::*) (Result);

    JobResultMessage (Guard receiverToUse, Slot slotToCheck, std::int32_t generationOfJob,
                      Result resultToDeliver, Completion completionToCall)
        : receiver (std::move (receiverToUse)),
          slot (slotToCheck),
          generation (generationOfJob),
          result (std::move (resultToDeliver)),
          completion (completionToCall)
    {
    }

    /** @internal */
    void messageCallback() override
    {
        Receiver* target = receiver;

        if (target == nullptr || ! (target->*slot).isCurrent (generation))
            return;

        (target->*completion) (std::move (result));
    }

private:
    Guard receiver;
    Slot slot;
    std::int32_t generation;
    Result result;
    Completion completion;
};

/** Posts a job's result to the message thread (any thread may call it).

    @param receiver    guard of the receiver; the result is dropped once it is gone
    @param slot        the receiver's slot of this job kind
    @param generation  the generation the job was started with
    @param result      the result, moved into the message
    @param completion  the receiver's member that takes the result when it is still current
*/
template <typename Receiver, typename Guard, typename Job, typename Result>
void postJobResult (Guard receiver, JobSlot<Job> Receiver::* slot, std::int32_t generation,
                    Result result, void (Receiver::*completion) (Result))
{
    (new JobResultMessage<Receiver, Guard, Job, Result> (std::move (receiver), slot, generation,
                                                        std::move (result), completion))
        ->post();
}
