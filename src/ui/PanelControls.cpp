/*
 * Sets up the controls that tool panels share. One function stops a control taking focus; the
 * others give the headphones, close and step buttons their icons, colours, toggling and tooltips.
 */
#include "ui/PanelControls.h"

#include "ui/IconButton.h"
#include "ui/Palette.h"

namespace vellora::ui
{
void refuseFocus (juce::Component& control)
{
    control.setWantsKeyboardFocus (false);
    control.setMouseClickGrabsKeyboardFocus (false);
}

void setUpHeadphones (IconButton& button, const juce::String& tooltip)
{
    button.setIcon ("headphones.svg", false);
    button.setOnColour (juce::Colour (palette::accent));
    button.setClickingTogglesState (true);
    button.setTooltip (tooltip);
}

void setUpCloseButton (IconButton& button)
{
    button.setIcon ("x.svg", false);
    button.setTooltip ("Close");
}

void setUpStepButtons (IconButton& previous, IconButton& next, const juce::String& markName)
{
    previous.setIcon ("rewind.svg", true);
    // markName is joined into fixed sentences, so "sibilant" gives "Go to the sibilant before the
    // playhead".
    previous.setTooltip ("Go to the " + markName + " before the playhead");
    next.setIcon ("fast-forward.svg", true);
    next.setTooltip ("Go to the next " + markName + " after the playhead");
}
} // namespace vellora::ui
