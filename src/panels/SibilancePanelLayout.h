#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

//==============================================================================
/** Where the sibilance panel puts each of its controls. */
struct SibilancePanelLayout
{
    juce::Rectangle<int> header;                    /**< The title row: heading, switch and headphones. */
    juce::Rectangle<int> status;
    juce::Rectangle<int> previous, stepLabel, next;
    juce::Rectangle<int> playOnly;
    std::array<juce::Rectangle<int>, 3> sliderLabels; /**< Sensitivity, Reduction, Above. */
    std::array<juce::Rectangle<int>, 3> sliders;
    juce::Rectangle<int> detect, detectNote;
    juce::Rectangle<int> changes;                   /**< All that is left at the bottom. */
};

/** Lays out the sibilance panel from its size.

    Rows are cut from the top of the panel less 12 pixels at the sides and 10
    at the top and bottom; each row and gap takes at most its height, less
    when less is left, so a short panel gives its last rows no height and no
    size is ever negative.

    @param bounds  the panel's bounds in its own coordinates
*/
SibilancePanelLayout layoutSibilancePanel (juce::Rectangle<int> bounds);
