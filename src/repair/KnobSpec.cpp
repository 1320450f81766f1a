/*
 * Defines the knob lists of the voice tools' views and the text conversions some of those knobs
 * use in place of a number and a suffix. Each list is built by its own function and held in a
 * function-local static by buildKnobSpecs, so the references it hands out stay valid for the rest
 * of the program. Every list starts with the shared Amount knob on panel value A; the other knobs
 * name working-parameter indices or the panel and band ids of KnobSpec. The text functions come in
 * pairs, each reading back what its partner writes, and VoiceToolView hooks them onto the matching
 * sliders.
 */
#include "repair/KnobSpec.h"
#include "storage/DecimalNumber.h"

#include <algorithm>

namespace
{
// From limiterRatio up, the ratio is shown as the infinity string, and ratioFromText turns that
// string back into maxRatio (100), which lies above it, so a typed infinity shows as infinity
// again. Below highPassOffBelowHz the high-pass reads Off.
constexpr double limiterRatio = 99.95, maxRatio = 100.0, highPassOffBelowHz = 20.0;
// Matched with contains, so a typed ratio holding this text anywhere maps to 100.
const juce::String infinity = juce::CharPointer_UTF8 ("\xe2\x88\x9e");

/** Each tool's first knob: how much of what it suggests is applied, 0 to 100 %. */
KnobSpec amountKnob (const char* tooltip)
{
    // The braces follow KnobSpec's field order: id, label, minimum, maximum, step, suffix,
    // decimals, skew midpoint, tooltip; a skew midpoint of 0 keeps the knob linear.
    return { KnobSpec::panelA, "Amount", 0, 100, 1, " %", 0, 0, tooltip };
}

std::vector<KnobSpec> compressorKnobs()
{
    // The ids are the compressor's parameter indices (threshold 0, ratio 1, knee 2, attack 3,
    // release 4, output 5, dry/wet 6), the same places the view's workOutRecommended writes them,
    // but listed in display order. The ratio's skew midpoint of 4 puts 4:1 at the middle of its 1
    // to 100 travel.
    return {
        amountKnob ("Recommended: how much the loud words are brought down towards the soft ones. 30-60% sounds "
                    "natural; more is punchier. Turning any other knob sets it by hand."),
        { 0, "Threshold", -60, 0, 0.1, " dB", 1, 0,
          "Louder than this is turned down. Or drag across the curve. The bars under the curve: how often you talk at "
          "each level." },
        { 1, "Ratio", 1, 100, 0.1, ":1", 1, 4,
          "How much: at 2:1, 10 dB over the threshold comes out 5 dB over; all the way up (infinite) nothing gets over: "
          "a limiter. 1.5-4:1 sounds natural for speech." },
        { 3, "Attack", 0, 100, 0.1, " ms", 1, 10,
          "How fast it turns down: the time to come down 10 dB. Fast (under 5 ms) catches every syllable; slower lets "
          "the start of each word through, punchier." },
        { 4, "Release", 5, 2000, 1, " ms", 0, 150,
          "How fast it lets go: the time to come back up 10 dB. Fast pumps and brings up breaths; slow sounds smoother "
          "but holds quiet words down. 80-250 ms for speech." },
        { 2, "Knee", 0, 18, 0.1, " dB", 1, 0,
          "How gradually it starts: a soft knee eases in over this many dB around the threshold." },
        { 5, "Output", -24, 24, 0.1, " dB", 1, 0,
          "Turns everything up or down afterwards (on top of the auto make-up, when that's on)." },
        { 6, "Dry/Wet", 0, 100, 1, " %", 0, 0,
          "Under 100: the compressed voice blended with the untouched one (parallel compression): fuller and more even, "
          "the start of each word kept." },
    };
}

std::vector<KnobSpec> toneKnobs()
{
    // Ids 0 to 3 are p[0] drive in dB, p[1] mix in %, p[2] starts-at in dB and p[3] warmth in %,
    // as the tone branch of the view's workOutRecommended fills them.
    return {
        amountKnob ("Auto: how much colour. A little (20-40%) adds richness; a lot rounds the peaks off audibly."),
        { 0, "Drive", 0, 24, 0.1, " dB", 1, 0,
          "How hard the loud moments are pushed into the curve: more drive, more harmonics." },
        { 1, "Mix", 0, 100, 1, " %", 0, 0, "How much of the coloured sound is blended with the clean one." },
        { 2, "Starts at", -40, 0, 0.1, " dB", 1, 0,
          "The level where the curve bends (dBFS). Sounds well under it pass untouched; around it and above they're "
          "rounded. On Auto: set from this voice's peaks." },
        { 3, "Warmth", 0, 100, 1, " %", 0, 0,
          "Even harmonics (2nd: warm, like a tube) on top of the odd ones (3rd: like tape). 0 is tape only." },
    };
}

std::vector<KnobSpec> voiceShapeKnobs()
{
    // Body and Presence are panel values B and C, not working parameters. High-pass reads working
    // parameter 26, and the view gives that knob highPassText and highPassFromText.
    return {
        amountKnob ("Auto: how much of the suggested correction towards a good podcast voice is applied. 50-80% is a "
                    "safe start."),
        { KnobSpec::panelB, "Body", -6, 6, 0.1, " dB", 1, 0,
          "Auto: more or less warmth and fullness, a broad bell around 250 Hz." },
        { KnobSpec::panelC, "Presence", -6, 6, 0.1, " dB", 1, 0,
          "Auto: more or less clarity and air, a shelf from 1.5 to 6 kHz up." },
        { 26, "High-pass", 0, 300, 1, " Hz", 0, 100,
          "Takes out everything under it (12 dB per octave): rumble and handling noise, under the voice. 0 is off. On "
          "Auto: 70 Hz for a low voice, 100 Hz for a higher one." },
    };
}

std::vector<KnobSpec> fixesKnobs()
{
    // These three ids stand for whichever band is selected, not for a fixed parameter; the view
    // maps them to that slot's Hz, gain and Q.
    return {
        amountKnob ("Recommended: how much of the suggested cuts and boosts. Turning any other knob or a dot sets it "
                    "by hand."),
        { KnobSpec::bandFrequency, "Frequency", 20, 20000, 1, " Hz", 0, 1000,
          "The selected band's frequency. Or drag its dot sideways." },
        { KnobSpec::bandGain, "Gain", -15, 15, 0.1, " dB", 1, 0,
          "How much the selected band cuts (down) or boosts (up). Or drag its dot up and down." },
        { KnobSpec::bandQ, "Q", 0.3, 10, 0.05, "", 2, 1.5,
          "How narrow the selected band is. 0.7-1: wide and natural; 1.5-2.5: one region; 4 and up: a single ring. Or "
          "the mouse wheel over its dot." },
    };
}
} // namespace

const std::vector<KnobSpec>& buildKnobSpecs (int kind)
{
    // All four lists are built together on the first call, which C++ makes thread-safe for
    // function-local statics; the references returned stay valid until exit.
    static const std::vector<KnobSpec> compressor = compressorKnobs(), tone = toneKnobs(), fixes = fixesKnobs(),
                                       shape = voiceShapeKnobs();
    switch (kind)
    {
        // Kind 6 is the compressor, 7 the tone and 8 the EQ fixes; every other value, including
        // ones out of range, gets the voice-shaping list.
        case 6: return compressor;
        case 7: return tone;
        case 8: return fixes;
        default: return shape;
    }
}

juce::String ratioText (double ratio, bool expand)
{
    // Expand mode maps the knob's 1 to 100 linearly onto 1.00 to 2.00 as (r - 1) / 99 + 1, so 50.5
    // reads "1 : 1.50"; the clamp keeps the text in that span for any value.
    if (expand)
        return "1 : " + juce::String ((std::clamp (ratio, 1.0, maxRatio) - 1.0) / 99.0 + 1.0, 2);
    // From 99.95, which the knob's 0.1 step reaches just below 100, the compressor is shown as a
    // limiter.
    if (ratio >= limiterRatio)
        return infinity + " : 1";
    return juce::String (ratio, 2) + " : 1";
}

double ratioFromText (const juce::String& text)
{
    // Any text holding the infinity string means the top of the range; any other text goes through
    // readLeadingDecimal.
    return text.contains (infinity) ? maxRatio : readLeadingDecimal (text);
}

juce::String highPassText (double hz)
{
    // Anything under 20 Hz, including the knob's 0 floor, shows as Off; other values round to
    // whole hertz, so 99.6 reads "100 Hz".
    return hz < highPassOffBelowHz ? juce::String ("Off") : juce::String (juce::roundToInt (hz)) + " Hz";
}

double highPassFromText (const juce::String& text)
{
    // Trimmed and case-blind, so " OFF " gives 0, which highPassText shows as Off again.
    return text.trim().equalsIgnoreCase ("off") ? 0.0 : readLeadingDecimal (text);
}

juce::String bandFrequencyText (double hz)
{
    // From 1000 Hz up the value is shown in kHz with two decimals, so 2500 reads "2.50 kHz"; 999.6
    // stays in Hz and rounds to "1000 Hz".
    return hz >= 1000.0 ? juce::String (hz / 1000.0, 2) + " kHz" : juce::String (juce::roundToInt (hz)) + " Hz";
}

double bandFrequencyFromText (const juce::String& text)
{
    const double value = readLeadingDecimal (text);
    // A "k" anywhere scales by 1000, so "2.5k" and "2.5 kHz" both give 2500, while "250" stays
    // 250.
    return text.contains ("k") ? value * 1000.0 : value;
}
