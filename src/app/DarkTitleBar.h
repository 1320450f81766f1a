#pragma once

namespace vellora
{
/** Gives one top-level window the program's dark native title bar.

    @param nativeWindowHandle  the handle of the window's desktop peer; null does nothing.

    Where the window system offers no way to colour a title bar (the X11 window
    managers this program runs under on Linux), the window keeps the title bar
    its window manager draws, and the call does nothing. It never reports
    anything.
*/
void applyDarkTitleBar (void* nativeWindowHandle);
} // namespace vellora
