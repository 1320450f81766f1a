#pragma once

#include <juce_graphics/juce_graphics.h>

//==============================================================================
/** Where the bleed panel puts each of its controls. */
struct BleedPanelLayout
{
    juce::Rectangle<int> header;          /**< The title row: heading, switch and headphones. */
    juce::Rectangle<int> trackLabel, choose;
    juce::Rectangle<int> report;
    juce::Rectangle<int> previous, stepLabel, next;
    juce::Rectangle<int> playOnly;
    juce::Rectangle<int> sliderLabel, slider;
    juce::Rectangle<int> changes;         /**< All that is left at the bottom. */
};

/** Lays out the bleed panel from its size.

    Rows are cut from the top of the panel less 12 pixels at the sides and 10
    at the top and bottom; each row and gap takes at most its height, less
    when less is left, so a short panel gives its last rows no height and no
    size is ever negative.

    @param bounds  the panel's bounds in its own coordinates
*/
BleedPanelLayout layoutBleedPanel (juce::Rectangle<int> bounds);
