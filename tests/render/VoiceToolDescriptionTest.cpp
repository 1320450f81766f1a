// What the voice tools tell the user: the sentences from the records the
// tools work out, and which tool speaks when.

#include "VoiceToolsTestSupport.h"

#include "render/VoiceToolDescription.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vellora::test;

namespace
{
// Fills only the four summary fields; every other field keeps its default.
VoiceShape shapeWith (float cutHz, float cutDb, float boostHz, float boostDb)
{
    VoiceShape shape;
    shape.deepestCutHz = cutHz;
    shape.deepestCutDb = cutDb;
    shape.biggestBoostHz = boostHz;
    shape.biggestBoostDb = boostDb;
    return shape;
}

// A gaussian bell at a frequency with a gain, its second field fixed at 2.
EqBand bump (float hz, float gainDb)
{
    return { hz, 2.0f, gainDb, EqBand::gaussian };
}

// Builds a fixes record from the fields the verdicts depend on; voice type, pitch and lowVoice are
// set afterwards where a case needs them.
EqFixes fixesWith (bool found, float excessDb, float frequencyHz, std::vector<EqBand> bands)
{
    EqFixes fixes;
    fixes.found = found;
    fixes.excessDb = excessDb;
    fixes.frequencyHz = frequencyHz;
    fixes.bands = std::move (bands);
    return fixes;
}

// Starts from the tool's defaults, marks them set by hand and overwrites the listed Values slots,
// so an empty list gives the defaults as a by-hand setting.
CleanToolSettings byHand (std::int32_t id, std::initializer_list<std::pair<int, float>> values)
{
    auto block = defaultCleanToolSettings (id);
    block.Manual = true;
    for (const auto& [slot, value] : values)
        block.Values[(size_t) slot] = value;
    return block;
}

// Starts from the tool's defaults with Manual off and puts the given value in A.
CleanToolSettings recommended (std::int32_t id, float amount)
{
    auto block = defaultCleanToolSettings (id);
    block.Manual = false;
    block.A = amount;
    return block;
}
} // namespace

TEST (VoiceToolDescription, FrequencyTexts)
{
    // Below 1 kHz the text is whole hertz, rounded (315.4 to 315, 420.6 to 421); from 1 kHz up it
    // is kilohertz with one decimal (3175 to 3.2).
    const std::vector<std::pair<double, const char*>> cases {
        { 80.0, "80 Hz" }, { 315.4, "315 Hz" }, { 420.6, "421 Hz" }, { 1000.0, "1.0 kHz" },
        { 3175.0, "3.2 kHz" }, { 12500.0, "12.5 kHz" },
    };
    for (const auto& [hz, text] : cases)
        EXPECT_EQ (describeFrequency (hz), text) << hz;
}

TEST (VoiceToolDescription, VoiceShapeSuggestions)
{
    struct Case
    {
        VoiceShape shape;
        float pitchHz;
        const char* text;
    };

    // Lower or Higher is picked before rounding: 160 reads Higher, while 159.6 reads Lower yet
    // prints as 160 Hz, and a pitch of 0 prints none. With cut and boost both at 0.49 dB the text
    // offers only a high-pass, but 0.5 is enough to speak. The words follow the frequency,
    // changing between 89 and 90 Hz; -2.25 dB and 1250 Hz print rounded up as -2.3 and 1.3 kHz.
    const std::vector<Case> cases {
        { shapeWith (315.0f, -3.0f, 3150.0f, 2.0f), 120.0f,
          "Lower voice (120 Hz). Suggested: less muddiness (-3.0 dB at 315 Hz), more presence (+2.0 dB at 3.2 kHz)." },
        { shapeWith (0.0f, 0.0f, 0.0f, 0.0f), 0.0f, "Lower voice. Suggested: it's already close, only a high-pass." },
        { shapeWith (800.0f, -0.49f, 200.0f, 0.49f), 160.0f,
          "Higher voice (160 Hz). Suggested: it's already close, only a high-pass." },
        { shapeWith (800.0f, -0.5f, 200.0f, 0.5f), 159.6f,
          "Lower voice (160 Hz). Suggested: less boxiness (-0.5 dB at 800 Hz), more body (+0.5 dB at 200 Hz)." },
        { shapeWith (89.0f, -6.0f, 89.0f, 1.0f), 210.0f,
          "Higher voice (210 Hz). Suggested: less rumble (-6.0 dB at 89 Hz), more rumble (+1.0 dB at 89 Hz)." },
        { shapeWith (90.0f, -1.0f, 90.0f, 1.0f), 0.0f,
          "Lower voice. Suggested: less boominess (-1.0 dB at 90 Hz), more warmth (+1.0 dB at 90 Hz)." },
        { shapeWith (1250.0f, -2.25f, 1000.0f, 3.0f), 0.0f,
          "Lower voice. Suggested: less nasal honk (-2.3 dB at 1.3 kHz), more fullness (+3.0 dB at 1.0 kHz)." },
        { shapeWith (1600.0f, -1.0f, 1600.0f, 1.0f), 0.0f,
          "Lower voice. Suggested: less harshness (-1.0 dB at 1.6 kHz), more presence (+1.0 dB at 1.6 kHz)." },
        { shapeWith (6300.0f, -1.0f, 6300.0f, 1.0f), 0.0f,
          "Lower voice. Suggested: less sibilance (-1.0 dB at 6.3 kHz), more clarity (+1.0 dB at 6.3 kHz)." },
        { shapeWith (12500.0f, -1.0f, 9000.0f, 1.0f), 0.0f,
          "Lower voice. Suggested: less air (-1.0 dB at 12.5 kHz), more air (+1.0 dB at 9.0 kHz)." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (describeVoiceShape (c.shape, c.pitchHz), c.text);
}

TEST (VoiceToolDescription, CompressorSettings)
{
    const auto params = [] (float threshold, float ratio, float makeup)
    {
        CompressorParams p;
        p.on = true;
        p.thresholdDb = threshold;
        p.ratio = ratio;
        p.makeupDb = makeup;
        return p;
    };

    // Threshold prints in whole dB (-27.6 to -28), ratio and make-up with one decimal; the make-up
    // sign follows the rounded value, so -0.04 prints as +0.0.
    const std::vector<std::pair<CompressorParams, const char*>> cases {
        { params (-30.0f, 4.0f, 2.0f), "Set for this voice: threshold -30 dB, ratio 4.0:1, make-up +2.0 dB." },
        { params (-27.6f, 1.84f, 3.36f), "Set for this voice: threshold -28 dB, ratio 1.8:1, make-up +3.4 dB." },
        { params (-20.0f, 100.0f, 0.0f), "Set for this voice: threshold -20 dB, ratio 100.0:1, make-up +0.0 dB." },
        // Set by hand the output may be turned down: no "+-".
        { params (-12.0f, 2.0f, -2.0f), "Set for this voice: threshold -12 dB, ratio 2.0:1, make-up -2.0 dB." },
        { params (-12.0f, 2.0f, -0.04f), "Set for this voice: threshold -12 dB, ratio 2.0:1, make-up +0.0 dB." },
    };
    for (const auto& [p, text] : cases)
        EXPECT_EQ (describeCompressor (p), text);
}

TEST (VoiceToolDescription, EqFixesAndBoxinessVerdicts)
{
    // Voice type 3 reads as Tenor and lowVoice as male speech; the cut quoted is the bell at the
    // reported 281.7 Hz (3.5 dB), not the low cut in front of it nor the 397 Hz bell, and 3.04 and
    // 281.7 print as 3.0 dB and 282 Hz.
    auto muddyTenor = fixesWith (true, 3.04f, 281.7f, { { 80.0f, 0.707f, 0.0f, EqBand::lowCut12 },
                                                        bump (281.7f, -3.5f), bump (397.0f, -3.0f) });
    muddyTenor.voiceType = 3;
    muddyTenor.pitchHz = 138.4f;
    muddyTenor.lowVoice = true;

    // Not found with a negative excess reads as 3.0 dB short of muddy; lowVoice left unset gives
    // female speech and pitch 0 leaves the pitch out.
    auto clearAlto = fixesWith (false, -2.96f, 0.0f, {});
    clearAlto.voiceType = 4;
    clearAlto.pitchHz = 0.0f;

    // Mud found, but the band at its frequency is a cut kind, not a bell:
    // nothing is cut there.
    auto mudWithoutItsCut = fixesWith (true, 1.0f, 300.0f, { { 300.0f, 0.707f, 0.0f, EqBand::lowCut12 } });
    // Voice type 6 reads as Soprano; with no bell at 300 Hz the cut quoted is 0.0 dB.
    mudWithoutItsCut.voiceType = 6;
    mudWithoutItsCut.pitchHz = 240.0f;

    const std::vector<std::pair<EqFixes, const char*>> fixes {
        { muddyTenor, "Tenor voice (138 Hz): its low mids (200-500 Hz) against its clarity (1-4 kHz), compared with "
                      "typical male speech. 3.0 dB past muddy, most near 282 Hz: cutting 3.5 dB there." },
        { clearAlto, "Alto voice: its low mids (200-500 Hz) against its clarity (1-4 kHz), compared with typical "
                     "female speech. 3.0 dB short of muddy over the whole recording: nothing to cut." },
        { mudWithoutItsCut, "Soprano voice (240 Hz): its low mids (200-500 Hz) against its clarity (1-4 kHz), compared "
                            "with typical female speech. 1.0 dB past muddy, most near 300 Hz: cutting 0.0 dB there." },
    };
    for (const auto& [record, text] : fixes)
        EXPECT_EQ (describeEqFixes (record), text);

    // Only the first band's gain is quoted as the cut (6.0, not 4.2); a second band adds "Another
    // at" with its frequency, and a found record with no bands cuts 0.0 dB.
    const std::vector<std::pair<EqFixes, const char*>> resonances {
        { fixesWith (false, 0.0f, 0.0f, {}), "No boxy resonance stands out in this voice. Nothing to cut." },
        { fixesWith (true, 5.26f, 468.75f, { bump (468.75f, -3.68f) }),
          "A resonance stands out 5.3 dB at 469 Hz. Cutting 3.7 dB." },
        { fixesWith (true, 9.4f, 773.4f, { bump (773.4f, -6.0f), bump (363.3f, -4.2f) }),
          "A resonance stands out 9.4 dB at 773 Hz. Another at 363 Hz. Cutting 6.0 dB." },
        { fixesWith (true, 8.0f, 1000.0f, { bump (1000.0f, -6.0f), bump (500.0f, -4.2f) }),
          "A resonance stands out 8.0 dB at 1.0 kHz. Another at 500 Hz. Cutting 6.0 dB." },
        // Found, but too small to cut at a low Amount.
        { fixesWith (true, 5.0f, 500.0f, {}), "A resonance stands out 5.0 dB at 500 Hz. Cutting 0.0 dB." },
    };
    for (const auto& [record, text] : resonances)
        EXPECT_EQ (describeBoxiness (record), text);
}

// Which tool speaks when, and whether it has something to apply, from the
// settings and the analysis the program holds.
TEST (VoiceToolDescription, EachToolFromItsSettingsAndTheAnalysis)
{
    struct Case
    {
        const char* name;
        std::int32_t id;
        std::shared_ptr<const vellora::CleanupFeatures> features;
        CleanToolSettings block;
        bool ready;
        std::vector<juce::String> parts; // the whole text when one, else pieces it holds in order
    };

    const auto muddy = baritoneWithLowMids (6.0f), typical = baritoneWithLowMids (0.0f);
    const auto oneResonance = speechWithResonances ({ { 20, 6, 16.0f } });
    const auto twoResonances = speechWithResonances ({ { 14, 5, 6.0f }, { 30, 7, 9.0f } });
    const auto flatEq = byHand (cleanEq, {});
    // Slots 8 and 18 are the 315 Hz and 3.15 kHz bands, which the expected suggestion names as the
    // cut and the boost.
    const auto shapedEq = byHand (cleanEq, { { 8, -3.0f }, { 18, 2.0f } });
    // Slots 0, 1 and 5 carry the threshold, ratio and make-up that the expected text prints; slot
    // 2 is set to 0.
    const auto compressorSet = byHand (cleanCompressor, { { 0, -30.0f }, { 1, 4.0f }, { 2, 0.0f }, { 5, 2.0f } });
    const auto toneSet = byHand (cleanTone, { { 0, 6.0f } });
    const juce::String lowMids = " voice (120 Hz): its low mids (200-500 Hz) against its clarity (1-4 kHz), "
                                 "compared with typical male speech. ";

    // ready is false in these cases where nothing would be applied: no analysis for a tool that
    // needs one, a flat EQ, a tone at 0 dB of drive, no resonance, a cut too small at a low
    // amount, or a tool that is not a voice tool. Some of them still return text.
    const std::vector<Case> cases {
        { "EQ waits for the analysis", cleanEq, nullptr, shapedEq, false, { "" } },
        { "EQ set by hand", cleanEq, typical, shapedEq, true,
          { "Lower voice (120 Hz). Suggested: less muddiness (-3.0 dB at 315 Hz), more presence (+2.0 dB at 3.2 kHz)." } },
        { "EQ set flat by hand speaks but changes nothing", cleanEq, typical, flatEq, false,
          { "Lower voice (120 Hz). Suggested: it's already close, only a high-pass." } },
        { "compressor set by hand needs no analysis", cleanCompressor, nullptr, compressorSet, true,
          { "Set for this voice: threshold -30 dB, ratio 4.0:1, make-up +2.0 dB." } },
        { "compressor recommended without an analysis", cleanCompressor, nullptr, recommended (cleanCompressor, 50.0f),
          false, { "" } },
        { "tone at 0 dB of drive", cleanTone, nullptr, defaultCleanToolSettings (cleanTone), false, { "" } },
        { "tone driven by hand", cleanTone, nullptr, toneSet, true,
          { "Set from this voice's peaks: the loudest moments get rounded and enriched." } },
        { "EQ fixes wait for the analysis", cleanMush, nullptr, recommended (cleanMush, 100.0f), false, { "" } },
        { "EQ fixes of a muddy voice", cleanMush, muddy, recommended (cleanMush, 100.0f), true,
          { "Baritone" + lowMids + "3.0 dB past muddy, most near 282 Hz: cutting 3.5 dB there." } },
        { "EQ fixes of typical speech keep the rumble cut", cleanMush, typical, recommended (cleanMush, 100.0f), true,
          { "Baritone" + lowMids + "3.0 dB short of muddy over the whole recording: nothing to cut." } },
        { "boxiness waits for the analysis", cleanBoxiness, nullptr, recommended (cleanBoxiness, 100.0f), false, { "" } },
        { "no resonance", cleanBoxiness, speechWithResonances ({}), recommended (cleanBoxiness, 100.0f), false,
          { "No boxy resonance stands out in this voice. Nothing to cut." } },
        { "one resonance cut by at most 6 dB", cleanBoxiness, oneResonance, recommended (cleanBoxiness, 100.0f), true,
          { "A resonance stands out ", " dB at ", " Hz. Cutting 6.0 dB." } },
        { "two resonances", cleanBoxiness, twoResonances, recommended (cleanBoxiness, 100.0f), true,
          { "A resonance stands out ", " dB at ", " Hz. Another at ", " Hz. Cutting " } },
        { "found but too small to cut", cleanBoxiness, oneResonance, recommended (cleanBoxiness, 2.0f), false,
          { "A resonance stands out ", " Cutting 0.0 dB." } },
        { "a tool that is not a voice tool", cleanNoise, typical, recommended (cleanNoise, 10.0f), false, { "" } },
    };

    for (const auto& c : cases)
    {
        // The result depends on the tool id, the analysis, which may be null, and the settings.
        const auto description = getVoiceToolDescription (c.id, c.features, c.block);
        EXPECT_EQ (description.ready, c.ready) << c.name;
        // A single part must be the whole text; several parts must appear in that order, so
        // numbers that depend on the analysis helpers need not be spelled out.
        if (c.parts.size() == 1)
        {
            EXPECT_EQ (description.text, c.parts.front()) << c.name;
            continue;
        }
        int from = 0;
        for (const auto& part : c.parts)
        {
            const auto at = description.text.indexOf (from, part);
            EXPECT_GE (at, 0) << c.name << ": \"" << part << "\" missing from \"" << description.text << "\"";
            // Each search starts just past the previous piece; a missing piece leaves the start
            // where it was, so the pieces after it are still checked.
            from = at < 0 ? from : at + part.length();
        }
    }
}
