#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The main window's shortcuts reach the component that holds the keyboard
    focus and then its parents, never its children: a window that keeps the
    focus itself never shows them to its content. So the content takes the
    focus whenever its window has the system's focus and nothing inside the
    content holds it: when the window is shown or activated again, and after
    a dialog, an alert, a menu or a file chooser has closed.

    Message thread only.
*/
namespace keyboardFocus
{
/** Gives `keeper` the keyboard focus when it should have it: it is showing,
    its window has the system's focus, no modal window (an alert, a dialog,
    a menu) is in front of it, and neither it nor a component inside it
    holds the focus already. Otherwise does nothing.
*/
void takeBack (juce::Component& keeper);
} // namespace keyboardFocus
