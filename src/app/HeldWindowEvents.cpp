// The display's own calls are needed here: the framework shows them only on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/HeldWindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace heldWindowEvents
{
#if JUCE_LINUX
int deliver()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return 0;

    int waiting = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // Counts only what is already in the queue: nothing is read or sent.
        waiting = juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
    }

    // The loop's own handler for the display's connection takes every queued event in turn.
    if (waiting > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));

    return waiting;
}
#else
int deliver()
{
    return 0;
}
#endif
} // namespace heldWindowEvents
