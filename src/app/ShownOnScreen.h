#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** True when a component and everything that holds it are visible, the
    outermost in a window on the desktop. Unlike Component::isShowing it asks
    the window system nothing: that asks whether the window is minimised, a
    question that waits for the display's answer, and the window's timer and
    its list of controls would ask it many times a second. A minimised window
    counts as shown.
*/
inline bool isShownOnScreen (const juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isVisible())
            return false;
        if (c->getParentComponent() == nullptr)
            return c->isOnDesktop();
    }
    return false;
}
