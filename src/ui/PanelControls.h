#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellora::ui
{
class IconButton;

/** Keeps a control from taking keyboard focus, by tabbing or by a click, so
    the main window's shortcuts keep working while a panel is used.
*/
void refuseFocus (juce::Component& control);

/** Makes a tool panel's headphones: the headphones icon, lit in the accent
    colour while down, toggled by each click.

    @param tooltip  what the headphones play, in the tool's own words
*/
void setUpHeadphones (IconButton& button, const juce::String& tooltip);

/** Makes a panel's Close button: a cross with the tooltip "Close". */
void setUpCloseButton (IconButton& button);

/** Makes a panel's two step buttons, with tooltips that name what they step to.

    @param markName  one of the marks stepped through, as it reads after "the":
                     "sibilant", "stretch of bleed"
*/
void setUpStepButtons (IconButton& previous, IconButton& next, const juce::String& markName);
} // namespace vellora::ui
