#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vellora
{
/** Where a top-level window is on the screen as the window system has it at
    this moment, in the framework's screen coordinates.

    On X11 the window manager places a window as it likes: as it maximises a
    window that was just shown it resizes the window and then moves its
    frame, and the framework, told of the first but not always of the
    second, can keep a stale position. Elsewhere the framework's own
    figures are right, and nothing is returned.

    @param nativeWindowHandle  the window's native handle (its desktop peer's)
    @returns the window's screen bounds, or nothing when they can't or need
             not be asked for
*/
std::optional<juce::Rectangle<int>> nativeWindowScreenBounds (void* nativeWindowHandle);
} // namespace vellora
