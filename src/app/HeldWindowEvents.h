#pragma once

//==============================================================================
/**
    Clicks and keys that the display has already sent, but that wait unhandled
    in the program's own queue.

    The message loop wakes for window events only when new data arrives from
    the display. A call that waits for the display's answer (whether a window
    is minimised or has the focus, a paint that waits for the screen) reads
    every event sent before that answer into the queue with it, and the loop
    then sleeps on: a click made where the pointer already was would wait
    there until the mouse moved again, for seconds or for good.

    Message thread only.
*/
namespace heldWindowEvents
{
/** Hands the windows every event already read from the display and not yet
    handled, as the message loop would have. Cheap when there is none (no
    question goes to the display). Call after work that may have asked the
    display something, such as a timer's step.

    @returns the number of events that were waiting (0 without a display).
*/
int deliver();
} // namespace heldWindowEvents
