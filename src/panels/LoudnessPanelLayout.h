#pragma once

#include <juce_graphics/juce_graphics.h>

//==============================================================================
/** Where the loudness panel puts each of its controls. */
struct LoudnessPanelLayout
{
    juce::Rectangle<int> title, compare, render;
    juce::Rectangle<int> presetLabel, preset;
    juce::Rectangle<int> truePeakLabel, truePeak;
    juce::Rectangle<int> integratedLabel, integrated;
    juce::Rectangle<int> capTick, capType, cap;
    juce::Rectangle<int> leveler, gate;
    juce::Rectangle<int> toleranceLabel, tolerance;
    juce::Rectangle<int> straysTick, straysLabel, strays;
    juce::Rectangle<int> table;   /**< The measurement table's area. */
    juce::Rectangle<int> status;  /**< The status line; empty when it has no room. */
    bool statusVisible = false;   /**< At least 20 pixels were left for the status line. */
};

/** Lays out the loudness panel from its size and one measured text width.

    Rows are cut from the top of the panel less 12 pixels at the sides and 10
    at the top and bottom; each row and gap takes at most its height, less
    when less is left. Every slider starts at the same x: the label column is
    max(172, capTypeTextWidth + 74) wide.

    @param bounds            the panel's bounds in its own coordinates
    @param capTypeTextWidth  the widest item text of the cap type choice, pixels, in a 17 px font
*/
LoudnessPanelLayout layoutLoudnessPanel (juce::Rectangle<int> bounds, int capTypeTextWidth);
