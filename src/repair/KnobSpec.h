#pragma once

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/**
    One knob of a voice tool's view: what it sets, its range, step and how its
    value reads.

    An id of 100, 101 or 102 stands for the panel's values A, B and C; 110,
    111 and 112 for the frequency, gain and Q of the EQ's selected band; any
    other id is the index of a working parameter of the view.
*/
struct KnobSpec
{
    /** Ids that are not working parameters. */
    enum Id
    {
        panelA = 100, panelB = 101, panelC = 102,
        bandFrequency = 110, bandGain = 111, bandQ = 112,
    };

    int id = 0;
    const char* label = "";
    double minimum = 0.0, maximum = 1.0, step = 1.0;
    const char* suffix = "";
    int decimals = 0;
    double skewMidPoint = 0.0; /**< The value at the middle of the travel; 0 for a linear knob. */
    const char* tooltip = "";
};

/** The knobs of a voice tool's view, in the order they are shown: kind 6
    (compressor), 7 (tone), 8 (EQ fixes); any other kind gets the knobs of
    kind 5 (voice-shaping EQ). Built once, on first use.
*/
const std::vector<KnobSpec>& buildKnobSpecs (int kind);

/** The compressor's ratio as its knob shows it: "4.00 : 1", "∞ : 1" from
    99.95; in expand mode the knob's 1 to 100 as "1 : 1.00" to "1 : 2.00".
*/
juce::String ratioText (double ratio, bool expand);

/** A typed ratio: 100 when the text holds "∞", else the number in it. */
double ratioFromText (const juce::String& text);

/** The high-pass as its knob shows it: "Off" below 20 Hz, else "120 Hz". */
juce::String highPassText (double hz);

/** A typed high-pass: 0 for "off" in any case, else the number in it. */
double highPassFromText (const juce::String& text);

/** A band's frequency as its knob shows it: "2.50 kHz" from 1 kHz, else "250 Hz". */
juce::String bandFrequencyText (double hz);

/** A typed frequency: the number in it, times 1000 when the text holds "k". */
double bandFrequencyFromText (const juce::String& text);
