#pragma once

#include <juce_graphics/juce_graphics.h>

//==============================================================================
/** Where the hum panel puts each of its controls. */
struct HumPanelLayout
{
    juce::Rectangle<int> header;                       /**< The title row: title, switch and headphones. */
    juce::Rectangle<int> report;
    juce::Rectangle<int> chart;
    juce::Rectangle<int> tones;                        /**< "Other tones too"; empty while it is hidden. */
    juce::Rectangle<int> frequencyLabel, frequencyBox, detect;
    juce::Rectangle<int> harmonicsLabel, harmonicsSlider;
};

/** Lays out the hum panel from its size.

    The title row and the report are cut from the top of the panel less 12
    pixels at the sides and 10 at the top and bottom; the harmonics row, the
    frequency row and, when shown, the tones row from its bottom; the chart
    takes what is left between them. Each row and gap takes at most its
    height, less when less is left, so no size is ever negative.

    @param bounds     the panel's bounds in its own coordinates
    @param withTones  the finding lists other tones: the report is taller and
                      "Other tones too" gets a row
*/
HumPanelLayout layoutHumPanel (juce::Rectangle<int> bounds, bool withTones);
