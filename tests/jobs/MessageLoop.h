#pragma once

#include "support/MessagePump.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace vellora::test
{
/** The framework's message manager on the test thread, without any window:
    posted messages are delivered while pump() or pumpUntil() runs.
*/
class MessageLoop
{
public:
    MessageLoop() { juce::MessageManager::getInstance(); }
    ~MessageLoop() { juce::MessageManager::deleteInstance(); }

    /** Delivers the messages that arrive within the given time. */
    void pump (int milliseconds) { pumpFor (milliseconds); }

    /** Delivers messages until the condition holds or the time runs out.
        @returns true when the condition came true
    */
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMs) { return test::pumpUntil (condition, timeoutMs); }

    /** Delivers every message posted so far (see deliverPostedMessages).
        @returns false when they did not all arrive in time
    */
    bool deliverPosted() { return deliverPostedMessages(); }

private:
    JUCE_DECLARE_NON_COPYABLE (MessageLoop)
};
} // namespace vellora::test
