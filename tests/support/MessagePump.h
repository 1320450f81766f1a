#pragma once

// Running the framework's message loop on the test thread, in ways that hold
// on a slow or loaded machine: waiting for a condition rather than for a
// fixed time, and making sure a message already posted has been delivered
// before a test checks that it changed nothing.

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace vellora::test
{
/** Longest wait for something that normally takes a moment, ms: only reached when it never comes. */
inline constexpr int patientWaitMs = 20000;

/** Delivers the messages that arrive within the given time. */
inline void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Delivers messages until the condition holds or the time runs out.
    @returns true when the condition came true
*/
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = patientWaitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpFor (5);
    }
    return true;
}

/** Delivers every message posted before this call: posts a marker behind
    them and runs the loop until the marker has arrived. Call it before
    checking that a late message was dropped, so the check cannot pass just
    because the message had not been delivered yet.
    @returns false when the marker did not arrive in time
*/
inline bool deliverPostedMessages()
{
    auto arrived = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([arrived] { *arrived = true; });
    return pumpUntil ([arrived] { return *arrived; });
}
} // namespace vellora::test
