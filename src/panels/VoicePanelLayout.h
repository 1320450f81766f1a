#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

//==============================================================================
/** Where the voice panel puts each of its controls. */
struct VoicePanelLayout
{
    juce::Rectangle<int> title;
    juce::Rectangle<int> autoButton;
    std::array<juce::Rectangle<int>, 6> typeButtons; /**< Bass to Soprano. */
    juce::Rectangle<int> pitchLine, formantsLine, whyLine;
    juce::Rectangle<int> chart;                      /**< All that is left at the bottom. */
};

/** Lays out the voice panel from its size.

    The content lies 14 pixels in from the sides and 10 from the top and
    bottom. The top row (28 high) holds the 70-pixel title, Auto (up to 150
    wide) and, 8 pixels on, six type buttons in slots of at least 60 pixels;
    then come the three text lines and the chart. Every row and gap takes at
    most its height, so a small panel gives its last rows less and no size is
    ever negative.

    @param bounds  the panel's bounds in its own coordinates
*/
VoicePanelLayout layoutVoicePanel (juce::Rectangle<int> bounds);
