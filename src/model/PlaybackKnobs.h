#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/*  The playback volume and pan knobs of the main window: their value texts,
    what they do to the sound, and their tooltips. They change only what is
    heard, never the saved file.
*/

/** Lowest volume of the knob, dB; at or below it playback is silent ("off"). */
inline constexpr double volumeOffDb = -60.0;

/** The volume knob's text: "off" at or below -60 dB, else the value with one
    decimal and " dB" ("-15.0 dB").
*/
juce::String volumeText (double db);

/** The volume a typed text asks for: "off" in any letter case (blanks
    trimmed) gives -60; any other text gives its leading number. A number that
    is not finite gives -60 too, so nothing undefined reaches the sound.
*/
double volumeFromText (const juce::String& text);

/** The gain of the audible transport: 0 when muted or at or below -60 dB,
    else 10^(dB x 0.05).
*/
float volumeGain (double db, bool muted);

/** The icon of a volume: "volume-mute.svg" at or below -60 dB,
    "volume-very-low.svg" below -30, "volume-low.svg" below -10, else
    "volume-max.svg".
*/
juce::String volumeIconName (double db);

/** The volume knob's tooltip for its value text. */
juce::String volumeTooltip (const juce::String& valueText);

/** The pan knob's text for a value of -50 (left) to 50 (right): "Pan C" at
    exactly 0, else "Pan " followed by describePan of value / 50 ("Pan L 20").
*/
juce::String panText (double value);

/** The pan of the pan stage for a knob value: value / 50 limited to -1..1. */
float panAmount (double value);

/** The pan knob's tooltip for its value: "Playback pan: centre. ..." or
    "Playback pan: R 20. ...".
*/
juce::String panTooltip (double value);
