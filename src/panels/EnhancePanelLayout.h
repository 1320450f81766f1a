#pragma once

#include <juce_graphics/juce_graphics.h>

//==============================================================================
/** Where the Enhance panel puts each of its controls. */
struct EnhancePanelLayout
{
    /** One slider row: its label, slider and (for the tracks that can be
        listened to) headphone button. */
    struct Row
    {
        juce::Rectangle<int> label, slider, listen;
    };

    juce::Rectangle<int> title, status;
    juce::Rectangle<int> enhance, putBack;
    Row strength;
    juce::Rectangle<int> tracks;
    Row voice, background, music;
    juce::Rectangle<int> musicState;  /**< The music state text in the slider's place; empty when it has none. */
    juce::Rectangle<int> note;
};

/** Lays out the Enhance panel from its size, top down: title, status, the
    button row, Strength, "Tracks" and the three track rows, then the note in
    what is left. Each piece takes at most its height, less when less is left.

    @param bounds           the panel's bounds in its own coordinates
    @param musicStateShown  the music state has a text, which then takes the
                            Music slider's place
*/
EnhancePanelLayout layoutEnhancePanel (juce::Rectangle<int> bounds, bool musicStateShown);
