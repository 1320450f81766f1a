/*
 * Turns the records the voice tools work out into the one-sentence descriptions their panels show.
 * getVoiceToolDescription picks the tool by id and asks the matching calculation for its record.
 * It sets ready from that record's on or active flag. Except for the tone tool's fixed sentence,
 * it hands the record to the matching describe function. Those functions share local helpers that
 * round numbers to whole units or tenths, write frequencies in Hz or kHz, and name a frequency
 * region in the user's words from separate tables for a cut and a lift.
 */
#include "render/VoiceToolDescription.h"

#include "analysis/VoiceType.h"
#include "render/RenderSettings.h"
#include "render/ToneParams.h"

#include <array>
#include <cmath>
#include <limits>

namespace
{
constexpr double hzPerKhz = 1000.0;
constexpr float higherVoiceFromHz = 160.0f;
constexpr float smallestNamedChangeDb = 0.5f;

// A named band of frequencies; the tables list regions in rising order, each ending just below its
// below edge.
struct Region
{
    double below; /**< Upper edge, Hz; the last region has none. */
    const char* name;
};

// What a cut and a lift at a frequency do to a voice, in the user's words.
constexpr double noUpperEdge = std::numeric_limits<double>::infinity();
// The cut and lift tables share every edge except 900 Hz, which only cuts use: a cut at 1 kHz
// reads nasal honk, a lift there reads fullness.
constexpr std::array<Region, 8> cutRegions { {
    { 90.0, "rumble" }, { 200.0, "boominess" }, { 400.0, "muddiness" }, { 900.0, "boxiness" },
    { 1600.0, "nasal honk" }, { 5000.0, "harshness" }, { 9000.0, "sibilance" }, { noUpperEdge, "air" },
} };
constexpr std::array<Region, 7> liftRegions { {
    { 90.0, "rumble" }, { 200.0, "warmth" }, { 400.0, "body" }, { 1600.0, "fullness" },
    { 5000.0, "presence" }, { 9000.0, "clarity" }, { noUpperEdge, "air" },
} };

template <std::size_t N>
const char* regionOf (const std::array<Region, N>& regions, double hz)
{
    // The first region whose upper edge lies above hz wins: 315 Hz passes 90 and 200 and stops at
    // 400, giving muddiness for a cut and body for a lift.
    for (const auto& region : regions)
        if (hz < region.below)
            return region.name;
    // This is reached only when no edge exceeds hz, as for NaN or infinity, and then gives the
    // last region.
    return regions.back().name;
}

double roundedToTenths (double x)
{
    // std::round(-0.4) yields -0.0 for an input of -0.04; since that compares equal to 0.0, it is
    // replaced by +0.0.
    const auto r = std::round (x * 10.0) / 10.0;
    return r == 0.0 ? 0.0 : r; // never "-0.0"
}

juce::String oneDecimal (double x)
{
    return juce::String (roundedToTenths (x), 1);
}

/** One decimal with its sign always written: "+2.0", "0.0" reads "+0.0", "-1.5". */
juce::String signedOneDecimal (double x)
{
    return (roundedToTenths (x) >= 0.0 ? "+" : "") + oneDecimal (x);
}

juce::String wholeNumber (double x)
{
    // std::llround rounds halves away from zero, so 119.5 Hz reads 120.
    return juce::String ((std::int64_t) std::llround (x));
}

/** How deep the cut at the record's frequency goes, as a positive number of
    dB; 0 when no bell or bump sits there.
*/
float depthAtFrequency (const EqFixes& fixes)
{
    if (fixes.frequencyHz <= 0.0f)
        return 0.0f;
    // Skips bands that EqBand::isCut reports for their kind and takes the first other band at
    // exactly the record's frequency (plain float equality); a gain of -3.5 dB gives 3.5, and a
    // positive gain gives 0.
    for (const auto& band : fixes.bands)
        if (! EqBand::isCut (band.kind) && band.frequencyHz == fixes.frequencyHz)
            return std::max (0.0f, -band.gainDb);
    return 0.0f;
}
} // namespace

//==============================================================================
juce::String describeFrequency (double hz)
{
    // 1250 Hz reads 1.3 kHz because 12.5 rounds to 13; 315 Hz reads 315 Hz.
    if (hz >= hzPerKhz)
        return oneDecimal (hz / hzPerKhz) + " kHz";
    return wholeNumber (hz) + " Hz";
}

juce::String describeVoiceShape (const VoiceShape& shape, float medianPitchHz)
{
    // An unknown pitch (0 or below) falls under Lower and leaves out the bracketed Hz.
    juce::String text (medianPitchHz >= higherVoiceFromHz ? "Higher" : "Lower");
    text << " voice";
    if (medianPitchHz > 0.0f)
        text << " (" << wholeNumber (medianPitchHz) << " Hz)";
    text << ". Suggested: ";

    juce::StringArray suggestions;
    // A deepestCutDb of -3.04 at 315 Hz yields less muddiness (-3.0 dB at 315 Hz); a cut of -0.4
    // dB is not named.
    if (shape.deepestCutDb <= -smallestNamedChangeDb)
        suggestions.add (juce::String ("less ") + regionOf (cutRegions, shape.deepestCutHz) + " ("
                         + oneDecimal (shape.deepestCutDb) + " dB at " + describeFrequency (shape.deepestCutHz) + ")");
    if (shape.biggestBoostDb >= smallestNamedChangeDb)
        suggestions.add (juce::String ("more ") + regionOf (liftRegions, shape.biggestBoostHz) + " ("
                         + signedOneDecimal (shape.biggestBoostDb) + " dB at " + describeFrequency (shape.biggestBoostHz)
                         + ")");

    // The fallback wording is used whenever neither change reaches 0.5 dB.
    text << (suggestions.isEmpty() ? juce::String ("it's already close, only a high-pass")
                                   : suggestions.joinIntoString (", "));
    return text + ".";
}

juce::String describeCompressor (const CompressorParams& params)
{
    // A make-up set below 0 by hand reads "-2.0", not "+-2.0".
    return "Set for this voice: threshold " + wholeNumber (params.thresholdDb) + " dB, ratio "
         + oneDecimal (params.ratio) + ":1, make-up " + signedOneDecimal (params.makeupDb) + " dB.";
}

juce::String describeEqFixes (const EqFixes& fixes)
{
    juce::String text (vellora::voiceTypeDisplayName (fixes.voiceType));
    // voiceTypeDisplayName may give an empty name, and then the sentence starts with Voice instead
    // of appending " voice".
    text << (text.isEmpty() ? "Voice" : " voice");
    if (fixes.pitchHz > 0.0f)
        text << " (" << wholeNumber (fixes.pitchHz) << " Hz)";
    text << ": its low mids (200-500 Hz) against its clarity (1-4 kHz), compared with typical "
         << (fixes.lowVoice ? "male" : "female") << " speech. ";

    // When found, excessDb is written as is and the cut depth comes from depthAtFrequency;
    // otherwise its negation is written, so an excessDb of -2.5 reads 2.5 dB short of muddy.
    if (fixes.found)
        return text + oneDecimal (fixes.excessDb) + " dB past muddy, most near " + describeFrequency (fixes.frequencyHz)
             + ": cutting " + oneDecimal (depthAtFrequency (fixes)) + " dB there.";
    return text + oneDecimal (-fixes.excessDb) + " dB short of muddy over the whole recording: nothing to cut.";
}

juce::String describeBoxiness (const EqFixes& resonances)
{
    if (! resonances.found)
        return "No boxy resonance stands out in this voice. Nothing to cut.";

    auto text = "A resonance stands out " + oneDecimal (resonances.excessDb) + " dB at "
              + describeFrequency (resonances.frequencyHz) + ".";
    // The second resonance is read from bands[1], so it is mentioned only when the record holds at
    // least two bands.
    if (resonances.bands.size() >= 2)
        text << " Another at " << describeFrequency (resonances.bands[1].frequencyHz) << ".";
    return text + " Cutting " + oneDecimal (depthAtFrequency (resonances)) + " dB.";
}

//==============================================================================
VoiceToolDescription getVoiceToolDescription (std::int32_t cleanToolId,
                                              const std::shared_ptr<const vellora::CleanupFeatures>& features,
                                              const CleanToolSettings& block)
{
    VoiceToolDescription description;

    // Only cleanEq, cleanMush and cleanBoxiness require the analysis, while compressorParamsFor
    // and toneParamsFor receive features even when it is null.
    switch (cleanToolId)
    {
        case cleanEq:
            if (features != nullptr)
            {
                const auto shape = compareWithReferenceSpectrum (features.get(), block);
                description.ready = shape.on;
                // The text is set whether or not the shape is on, so an EQ that is not ready still
                // gets its sentence.
                description.text = describeVoiceShape (shape, features->medianPitchHz);
            }
            break;

        case cleanCompressor:
            // The compressor fills the description only when its parameters are on; otherwise it
            // stays empty and not ready.
            if (const auto params = compressorParamsFor (features, block); params.on)
            {
                description.ready = true;
                description.text = describeCompressor (params);
            }
            break;

        case cleanTone:
            if (toneParamsFor (features, block).on)
            {
                description.ready = true;
                description.text = "Set from this voice's peaks: the loudest moments get rounded and enriched.";
            }
            break;

        case cleanMush:
            if (features != nullptr)
            {
                const auto fixes = recommendEq (features.get(), block);
                description.ready = fixes.active;
                // As with the EQ, the text is written even when the fixes are not active.
                description.text = describeEqFixes (fixes);
            }
            break;

        case cleanBoxiness:
            if (features != nullptr)
            {
                // The boxiness search range and the number of resonances come from RenderSettings.
                const auto resonances = findResonance (features.get(), block, RenderSettings::boxinessLowHz,
                                                       RenderSettings::boxinessHighHz, RenderSettings::boxinessCount);
                description.ready = resonances.active;
                description.text = describeBoxiness (resonances);
            }
            break;

        default:
            break;
    }

    return description;
}
