#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellora::ui
{
class IconButton;
class PowerSwitch;
} // namespace vellora::ui

/** Lays out a tool panel's first row: its title, its switch and up to two icon
    buttons, left to right.

    The title gets its text width + 12 (at most the row's width less 112); the
    38 x 30 switch is centred in a slot of up to 40 pixels after it; the first
    button (28 x 28) in a slot of up to 32 pixels after that; the second (30 x 30)
    2 pixels into what is left, or centred in it when less than 34 pixels are left.
    All are centred vertically in the row.

    @param area         the row, in the parent's coordinates
    @param title        the title label (its own font sets its width)
    @param powerSwitch  the tool's on/off switch
    @param firstButton  the first icon button, or null
    @param secondButton the second icon button, or null
*/
void layoutHeaderRow (juce::Rectangle<int> area, juce::Label& title, vellora::ui::PowerSwitch& powerSwitch,
                      vellora::ui::IconButton* firstButton, vellora::ui::IconButton* secondButton);
