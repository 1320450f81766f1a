/*
 * Tests the EQ recommendation code on synthetic inputs, so expected frequencies and gains can be
 * worked out by hand. voiceTypeOf turns a setting into a voice type, and manualEqBands turns
 * hand-set values into bands. recommendEq chooses and sizes eleven candidate fixes from clean-up
 * features and a settings block. findResonance searches the speech spectrum for narrow peaks, and
 * a few helpers compare two third-octave level arrays. A block carries the amount in A, a fix mask
 * in B and the voice pick in C; the cases use a B of -1 for automatic choice.
 */
#include "VoiceToolsTestSupport.h"

#include "analysis/CleanupFeaturesPass.h"
#include "analysis/SyntheticVoice.h"
#include "render/EqFixes.h"
#include "support/MemoryRecording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vellora::test;

namespace
{
// Builds a clean-mush block with Manual off and amount A, where 100 is full strength; the gains
// below scale with A / 100.
CleanToolSettings fixesBlock (float mask, float amount = 100.0f, float voicePick = 0.0f)
{
    auto block = defaultCleanToolSettings (cleanMush);
    block.Manual = false;
    block.A = amount;
    block.B = mask;
    block.C = voicePick;
    return block;
}

// Returns the ids whose fixFound flag is set, in ascending order.
std::vector<int> foundFixes (const EqFixes& fixes)
{
    std::vector<int> ids;
    for (int i = 0; i < EqFixes::numFixes; ++i)
        if (fixes.fixFound[(size_t) i])
            ids.push_back (i);
    return ids;
}

// A default block with only the amount set; findResonance is given only this.
CleanToolSettings amountOf (float amount)
{
    CleanToolSettings block;
    block.A = amount;
    return block;
}
} // namespace

TEST (EqFixes, VoiceTypeOfASetting)
{
    // 14 reads as 4 and 9 as 6. Negative, not-a-number, infinite and huge values give 0, which the
    // recommendation cases expect to mark the voice as automatic.
    const std::vector<std::pair<float, int>> cases {
        { 0.0f, 0 }, { 4.0f, 4 }, { 14.0f, 4 }, { 9.0f, 6 }, { 6.4f, 6 }, { 3.5f, 4 }, { -3.0f, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0 }, { std::numeric_limits<float>::infinity(), 0 }, { 1e30f, 0 },
    };
    for (const auto& [value, type] : cases)
        EXPECT_EQ (voiceTypeOf (value), type) << value;
}

TEST (EqFixes, HandSetBands)
{
    std::array<float, CleanToolSettings::numValues> values {};
    const float groups[][4] = {
        { 1.0f, 250.0f, 2.0f, -4.0f },      // a bell
        { 0.0f, 500.0f, 1.0f, 3.0f },       // no band
        { -1.0f, 500.0f, 1.0f, 3.0f },      // a band switched off
        { 4.4f, 10.0f, 50.0f, 6.0f },       // a low cut: frequency and Q clamped, gain 0
        { 12.0f, 500.0f, 1.0f, 3.0f },      // no such kind
        { 2.6f, 30000.0f, 0.01f, -40.0f },  // a high shelf, every value clamped
    };
    // Values hold the groups back to back, four to a group: kind, frequency, Q and gain.
    for (size_t g = 0; g < std::size (groups); ++g)
        for (size_t j = 0; j < 4; ++j)
            values[4 * g + j] = groups[g][j];

    const auto bands = manualEqBands (values);
    // Kinds 0, -1 and 12 give no band, so six groups yield three. The fractional kinds 4.4 and 2.6
    // yield a low cut and a high shelf.
    ASSERT_EQ (bands.size(), 3u);
    EXPECT_EQ (bands[0], (EqBand { 250.0f, 2.0f, -4.0f, EqBand::bell }));
    // 10 Hz is raised to 20 and Q 50 lowered to 30, and a cut's gain is forced to 0.
    EXPECT_EQ (bands[1], (EqBand { 20.0f, 30.0f, 0.0f, EqBand::lowCut12 }));
    // 30000 Hz is limited to 20000, Q 0.01 to 0.1 and -40 dB to -18.
    EXPECT_EQ (bands[2], (EqBand { 20000.0f, 0.1f, -18.0f, EqBand::highShelf }));
}

TEST (EqFixes, RecommendationCases)
{
    struct Case
    {
        const char* name;
        std::shared_ptr<const vellora::CleanupFeatures> features;
        CleanToolSettings block;
        int voiceType;
        bool voiceClear, found, active;
        std::vector<int> foundIds;
        std::vector<int> appliedIds; // fix ids in order, or -1 for "the hand-set bands"
    };

    // Manual turns the block to hand-set bands; here that is one bell at 300 Hz, Q 2, -5 dB.
    auto byHand = fixesBlock (-1.0f);
    byHand.Manual = true;
    byHand.Values[0] = 1.0f;
    byHand.Values[1] = 300.0f;
    byHand.Values[2] = 2.0f;
    byHand.Values[3] = -5.0f;

    const auto typical = baritoneWithLowMids (0.0f);
    const auto muddy = baritoneWithLowMids (6.0f);

    // 2047 sets all eleven bits, while 2048 + 6 leaves only bits 1 and 2 inside them. At amount 0,
    // active stays true only while the rumble cut, fix 0, is among the applied fixes.
    const std::vector<Case> cases {
        { "no features, Auto", nullptr, fixesBlock (-1.0f), 2, false, false, false, {}, {} },
        { "no features, every fix asked for", nullptr, fixesBlock (2047.0f), 2, false, false, false, {}, {} },
        { "no features, set by hand", nullptr, byHand, 2, false, false, true, {}, { -1 } },
        { "no features, Alto picked", nullptr, fixesBlock (-1.0f, 100.0f, 4.0f), 4, true, false, false, {}, {} },
        { "Alto picked by the last digit", nullptr, fixesBlock (-1.0f, 100.0f, 14.0f), 4, true, false, false, {}, {} },
        { "9 picks Soprano", nullptr, fixesBlock (-1.0f, 100.0f, 9.0f), 6, true, false, false, {}, {} },
        { "typical speech needs only the rumble cut", typical, fixesBlock (-1.0f), 2, true, false, true, { 0 }, { 0 } },
        { "typical speech, nothing asked for", typical, fixesBlock (0.0f), 2, true, false, false, { 0 }, {} },
        { "muddy speech", muddy, fixesBlock (-1.0f), 2, true, true, true, { 0, 1, 2, 4, 5 }, { 0, 1, 2, 4, 5 } },
        { "muddy speech, every fix", muddy, fixesBlock (2047.0f), 2, true, true, true, { 0, 1, 2, 4, 5 },
          { 0, 9, 1, 2, 3, 10, 4, 8, 5, 7, 6 } },
        { "muddy speech, mask beyond eleven bits", muddy, fixesBlock (2048.0f + 6.0f), 2, true, true, true,
          { 0, 1, 2, 4, 5 }, { 1, 2 } },
        { "muddy speech at amount 0 keeps the rumble cut", muddy, fixesBlock (-1.0f, 0.0f), 2, true, true, true,
          { 0, 1, 2, 4, 5 }, { 0, 1, 2, 4, 5 } },
        { "muddy speech at amount 0 without the rumble cut", muddy, fixesBlock (6.0f, 0.0f), 2, true, true, false,
          { 0, 1, 2, 4, 5 }, { 1, 2 } },
    };

    for (const auto& c : cases)
    {
        // features may be null, in which case nothing is found and a picked voice type still
        // counts as clear.
        const auto fixes = recommendEq (c.features.get(), c.block);
        EXPECT_EQ (fixes.voiceType, c.voiceType) << c.name;
        EXPECT_EQ (fixes.voiceClear, c.voiceClear) << c.name;
        EXPECT_EQ (fixes.autoVoice, voiceTypeOf (c.block.C) == 0) << c.name;
        // Automatic choice without features gives type 2, so it counts as a low voice.
        EXPECT_EQ (fixes.lowVoice, c.voiceType < 4) << c.name;
        EXPECT_EQ (fixes.found, c.found) << c.name;
        EXPECT_EQ (fixes.active, c.active) << c.name;
        EXPECT_EQ (foundFixes (fixes), c.foundIds) << c.name;
        // All eleven candidates are filled even when nothing is found, so fixBands can always be
        // indexed by fix id.
        ASSERT_EQ (fixes.fixBands.size(), 11u) << c.name;
        EXPECT_EQ (fixes.bands, fixes.appliedBands) << c.name;

        std::vector<EqBand> expected;
        // Applied bands follow recommendEq's own order, not id order. With every fix asked for,
        // that order runs 0, 9, 1, 2, 3, 10 and onwards. An id of -1 replaces the whole list with
        // the hand-set bands.
        for (const auto id : c.appliedIds)
            if (id < 0)
                expected = manualEqBands (c.block.Values);
            else
                expected.push_back (fixes.fixBands[(size_t) id]);
        EXPECT_EQ (fixes.bands, expected) << c.name;
    }
}

TEST (EqFixes, PlacesAndSizesTheFixes)
{
    // Without features: the Baritone's regions, rumble at its lower end and
    // plosives 40 Hz over its upper end.
    const auto none = recommendEq (nullptr, fixesBlock (-1.0f));
    EXPECT_EQ (none.fixBands[EqFixes::rumble], (EqBand { 80.0f, 0.707f, 0.0f, EqBand::lowCut12 }));
    EXPECT_EQ (none.fixBands[EqFixes::plosives].frequencyHz, 140.0f);
    EXPECT_EQ (none.fixBands[EqFixes::plosives].kind, EqBand::lowShelf);
    EXPECT_EQ (none.regionHz[2], 200.0f);
    // Without features and with automatic choice, no pitch is reported.
    EXPECT_EQ (none.pitchHz, 0.0f);

    // A picked Soprano places the rumble cut by her typical pitch, 180 Hz,
    // held to the top of her rumble region.
    const auto soprano = recommendEq (nullptr, fixesBlock (-1.0f, 100.0f, 6.0f));
    // With Soprano picked, the expected pitch is 240 Hz and the rumble corner is held at 150 Hz.
    EXPECT_EQ (soprano.pitchHz, 240.0f);
    EXPECT_EQ (soprano.fixBands[EqFixes::rumble].frequencyHz, 150.0f);
    EXPECT_FALSE (soprano.lowVoice);

    // The low mids 6 dB up: 3 dB past muddy. Mud covers 200, 250, 315 and
    // 400 Hz 6 dB over the reference: d = 6 - 3 = 3, a cut of 3.5 dB at their
    // geometric centre; boxiness (315 to 500 Hz) likewise d = 3, held to 3 dB.
    // The lows then stand 3 dB over 300 Hz to 1 kHz on average, so presence
    // (2.5 to 4.5 kHz) and crisp lie 3 dB under: lifts of 2.25 and 1.25 dB.
    for (const float amount : { 100.0f, 50.0f })
    {
        const auto fixes = recommendEq (baritoneWithLowMids (6.0f).get(), fixesBlock (-1.0f, amount));
        const float share = amount / 100.0f;
        EXPECT_NEAR (fixes.excessDb, 3.0f, 0.01f);
        EXPECT_NEAR (fixes.pitchHz, 120.0f, 1e-4f);
        // Here the pitch is 120 Hz and the rumble corner 90 Hz, against 80 Hz for the featureless
        // Baritone.
        EXPECT_NEAR (fixes.fixBands[EqFixes::rumble].frequencyHz, 90.0f, 1e-3f);
        EXPECT_NEAR (fixes.fixBands[EqFixes::mud].gainDb, -3.5f * share, 0.01f);
        // The fourth root of 200 × 250 × 315 × 400 = 6.3e9 is about 282 Hz.
        EXPECT_NEAR (fixes.fixBands[EqFixes::mud].frequencyHz, std::pow (200.0 * 250.0 * 315.0 * 400.0, 0.25), 1.0);
        EXPECT_EQ (fixes.fixBands[EqFixes::mud].q, 0.8f);
        EXPECT_NEAR (fixes.fixBands[EqFixes::boxiness].gainDb, -3.0f * share, 0.01f);
        // The cube root of 315 × 400 × 500 = 6.3e7 is about 398 Hz.
        EXPECT_NEAR (fixes.fixBands[EqFixes::boxiness].frequencyHz, std::pow (315.0 * 400.0 * 500.0, 1.0 / 3.0), 1.0);
        EXPECT_NEAR (fixes.presenceDeficitDb, 3.0f, 0.01f);
        EXPECT_NEAR (fixes.fixBands[EqFixes::presence].gainDb, 2.25f * share, 0.01f);
        EXPECT_NEAR (fixes.fixBands[EqFixes::crisp].gainDb, 1.25f * share, 0.01f);
        EXPECT_EQ (fixes.fixBands[EqFixes::crisp].frequencyHz, 6000.0f);
        EXPECT_NEAR (fixes.fixBands[EqFixes::plosives].frequencyHz, 156.0f, 1e-3f);
        EXPECT_NEAR (fixes.fixBands[EqFixes::plosives].gainDb, -4.0f * share, 1e-5f);
        EXPECT_EQ (fixes.fixBands[EqFixes::harsh].frequencyHz, 3650.0f);
        // The deepest cut among the bands that are not cuts: the mud's.
        EXPECT_EQ (fixes.frequencyHz, fixes.fixBands[EqFixes::mud].frequencyHz);
        // 55 sets bits 0, 1, 2, 4 and 5, matching the fixes the muddy case reports as found.
        EXPECT_EQ (fixes.mask, 1 + 2 + 4 + 16 + 32);
    }
}

TEST (EqFixes, ResonanceCases)
{
    struct Case
    {
        const char* name;
        std::shared_ptr<const vellora::CleanupFeatures> features;
        float amount;
        int maxCount;
        bool found;
        int bands;
    };

    // 23.4375 Hz per bin, for a 2048-point spectrum at 48 kHz. The plateau triples read as first
    // bin, width in bins and height in dB; the plateau at bin 20 is checked to lie between bins 20
    // and 26.
    constexpr float binHz = 48000.0f / 2048.0f;
    // Bins 18 and 22 lie near 422 and 516 Hz, under half an octave apart, and merge into one band.
    // Bins 14 and 30, near 328 and 703 Hz, give two bands unless only one is asked for. At amount
    // 4, a cut of roughly 5 dB becomes about 0.2 dB, which is under the 0.25 dB minimum.
    const std::vector<Case> cases {
        { "no features", nullptr, 100.0f, 2, false, 0 },
        { "flat spectrum", speechWithResonances ({}), 100.0f, 2, false, 0 },
        { "a spike one bin wide", speechWithResonances ({ { 40, 1, 12.0f } }), 100.0f, 2, false, 0 },
        { "a plateau six bins wide", speechWithResonances ({ { 20, 6, 8.0f } }), 100.0f, 2, true, 1 },
        { "a plateau under the search range", speechWithResonances ({ { 2, 6, 8.0f } }), 100.0f, 2, false, 0 },
        { "two less than half an octave apart", speechWithResonances ({ { 18, 3, 6.0f }, { 22, 3, 9.0f } }), 100.0f, 2, true, 1 },
        { "two an octave apart", speechWithResonances ({ { 14, 5, 6.0f }, { 30, 7, 9.0f } }), 100.0f, 2, true, 2 },
        { "two an octave apart, one asked for", speechWithResonances ({ { 14, 5, 6.0f }, { 30, 7, 9.0f } }), 100.0f, 1, true, 1 },
        { "found but too small to cut", speechWithResonances ({ { 20, 6, 8.0f } }), 4.0f, 2, true, 0 },
    };

    for (const auto& c : cases)
    {
        // The search covers 250 to 1000 Hz and returns at most maxCount bands.
        const auto fixes = findResonance (c.features.get(), amountOf (c.amount), 250.0, 1000.0, c.maxCount);
        EXPECT_EQ (fixes.found, c.found) << c.name;
        EXPECT_EQ ((int) fixes.bands.size(), c.bands) << c.name;
        // active is true exactly when at least one band is returned, even if a resonance was
        // found.
        EXPECT_EQ (fixes.active, c.bands > 0) << c.name;
        if (! fixes.found)
        {
            EXPECT_EQ (fixes.frequencyHz, 0.0f) << c.name;
        }
        for (const auto& band : fixes.bands)
        {
            EXPECT_EQ (band.kind, EqBand::gaussian) << c.name;
            EXPECT_GE (band.q, 2.0f) << c.name;
            EXPECT_LE (band.q, 6.0f) << c.name;
            EXPECT_LT (band.gainDb, -0.25f) << c.name;
        }
    }

    // The cut is the prominence times the amount, at most 6 dB; the first
    // resonance is the most prominent one and lies on its plateau.
    const auto moderate = findResonance (speechWithResonances ({ { 20, 6, 8.0f } }).get(), amountOf (100.0f), 250.0, 1000.0, 2);
    ASSERT_EQ (moderate.bands.size(), 1u);
    EXPECT_GT (moderate.excessDb, 4.0f);
    EXPECT_LT (moderate.excessDb, 6.0f);
    // At amount 100 the cut equals the prominence.
    EXPECT_NEAR (moderate.bands[0].gainDb, -moderate.excessDb, 1e-5f);
    EXPECT_EQ (moderate.bands[0].frequencyHz, moderate.frequencyHz);
    EXPECT_GE (moderate.frequencyHz, 20 * binHz);
    EXPECT_LT (moderate.frequencyHz, 26 * binHz);

    const auto strong = findResonance (speechWithResonances ({ { 20, 6, 16.0f } }).get(), amountOf (100.0f), 250.0, 1000.0, 2);
    ASSERT_EQ (strong.bands.size(), 1u);
    EXPECT_GT (strong.excessDb, 6.0f);
    // A 16 dB plateau stands out more than 6 dB, so its cut is held at exactly -6 dB.
    EXPECT_EQ (strong.bands[0].gainDb, -6.0f);

    const auto pair = findResonance (speechWithResonances ({ { 18, 3, 6.0f }, { 22, 3, 9.0f } }).get(), amountOf (100.0f), 250.0, 1000.0, 2);
    // Of the two merged plateaus, the one reported is the taller 9 dB one starting at bin 22.
    EXPECT_GE (pair.frequencyHz, 22 * binHz);

    // Too small a spectrum, or no bin width: nothing, rather than a fault.
    auto tiny = speechWithResonances ({});
    // Three bins leave nothing to search.
    tiny->speechDb.resize (3);
    EXPECT_FALSE (findResonance (tiny.get(), amountOf (100.0f), 250.0, 1000.0, 2).found);
    auto rateless = speechWithResonances ({ { 20, 6, 8.0f } });
    // A zero sample rate, and then a zero FFT size, leave no bin width.
    rateless->sampleRate = 0.0;
    EXPECT_FALSE (findResonance (rateless.get(), amountOf (100.0f), 250.0, 1000.0, 2).found);
    rateless->fftSize = 0;
    rateless->sampleRate = 48000.0;
    EXPECT_FALSE (findResonance (rateless.get(), amountOf (100.0f), 250.0, 1000.0, 2).found);
}

// The five comparisons of two level arrays over a range of bands.
TEST (EqFixes, DeviationHelpers)
{
    // a and b are dB per third-octave band.
    ThirdOctaveArray a {}, b {};
    a[7] = 6.0f;  // 250 Hz
    a[8] = 3.0f;  // 315 Hz
    b[8] = 1.0f;

    // Band power sums 10^(dB/10) over the bands whose centres fall inside the range: 3.98 + 2.00
    // here. No centre lies between 260 and 300 Hz, so that range gives 0.
    EXPECT_NEAR (bandPower (a, 250.0, 315.0), std::pow (10.0, 0.6) + std::pow (10.0, 0.3), 1e-9);
    EXPECT_NEAR (bandPower (a, 260.0, 300.0), 0.0, 1e-12);
    // Over 250, 315 and 400 Hz, a - b is 6, 2 and 0, which averages to 2.67.
    EXPECT_NEAR (meanDeviation (a, b, 250.0, 400.0), (6.0 + 2.0 + 0.0) / 3.0, 1e-9);
    EXPECT_EQ (meanDeviation (a, b, 260.0, 300.0), 0.0);
    // The last argument is taken off each difference: (5 + 1 - 1) / 3 = 1.67.
    EXPECT_NEAR (relativeDeviation (a, b, 250.0, 400.0, 1.0), (5.0 + 1.0 - 1.0) / 3.0, 1e-9);
    EXPECT_EQ (relativeDeviation (a, b, 260.0, 300.0, 1.0), 0.0);
    // Log frequencies weighted by deviations 6 and 2 give about 265 Hz. With the sixth argument at
    // -1 instead of 1, the last argument, 999, comes back instead.
    EXPECT_NEAR (deviationCentroid (a, b, 250.0, 400.0, 0.0, 1.0, 999.0),
                 std::pow (2.0, (6.0 * std::log2 (250.0) + 2.0 * std::log2 (315.0)) / 8.0), 1e-9);
    EXPECT_EQ (deviationCentroid (a, b, 250.0, 400.0, 0.0, -1.0, 999.0), 999.0);
    // The smallest difference over 250 to 400 Hz is the 0 at 400 Hz; a range with no band centre
    // gives 200.
    EXPECT_EQ (minimumDeviation (a, b, 250.0, 400.0), 0.0);
    EXPECT_EQ (minimumDeviation (a, b, 260.0, 300.0), 200.0);
}

// A voice with a boxy resonance, through the clean-up pass: a pulse train
// whose pitch wanders around 120 Hz, through four formant resonators above
// 1 kHz (a formant is a resonance too, and would be found first), then a
// quarter-octave peak at 420 Hz whose own response stands 6 dB out of the
// octave around it (a peaking filter of 8.6 dB).
TEST (EqFixes, FindsTheResonanceOfASyntheticVoice)
{
    constexpr double rate = 48000.0, pi = 3.141592653589793;
    constexpr double resonanceHz = 420.0, gainDb = 8.6;
    auto voice = syntheticVowel (rate, 120.0, { 1300.0, 2200.0, 3000.0, 3800.0 }, 12.0, 0.2, 11);

    // A quarter-octave bandwidth, from 2^(-1/8) to 2^(1/8) of the centre, gives Q of about 5.76.
    const double q = 1.0 / (std::pow (2.0, 1.0 / 8.0) - std::pow (2.0, -1.0 / 8.0));
    // Peaking-filter coefficients normalised by a0, with a set from gainDb / 40.
    const double a = std::pow (10.0, gainDb / 40.0), w0 = 2.0 * pi * resonanceHz / rate;
    const double alpha = std::sin (w0) / (2.0 * q), a0 = 1.0 + alpha / a;
    const double b0 = (1.0 + alpha * a) / a0, b1 = -2.0 * std::cos (w0) / a0, b2 = (1.0 - alpha * a) / a0;
    // For a peaking filter the first feedback coefficient equals the first feed-forward one.
    const double a1 = b1, a2 = (1.0 - alpha / a) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto& v : voice)
    {
        // Direct form I, keeping the last two inputs and outputs across the whole signal.
        const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = (float) (0.5 * y);
    }

    MemoryRecording recording { { voice } };
    const auto features = vellora::computeCleanupFeatures (recording.reader(), 1, recording.length(), rate, 480,
                                                           [] { return false; });
    ASSERT_NE (features, nullptr);
    ASSERT_FALSE (features->speechDb.empty());
    // The width of one bin is the tolerance for where the resonance is found.
    const double binHz = rate / features->fftSize;

    // The boxiness tool's search.
    const auto box = findResonance (features.get(), amountOf (100.0f), 250.0, 1000.0, 2);
    ASSERT_TRUE (box.found);
    EXPECT_NEAR (box.frequencyHz, resonanceHz, binHz);
    // The peak was built to stand 6 dB above the octave around it, so a prominence of 6 ± 1 dB is
    // expected.
    EXPECT_NEAR (box.excessDb, 6.0f, 1.0f);
    ASSERT_FALSE (box.bands.empty());
    EXPECT_EQ (box.bands[0].frequencyHz, box.frequencyHz);
    EXPECT_GE (box.bands[0].q, 2.0f);
    EXPECT_LE (box.bands[0].q, 6.0f);

    // The EQ fixes' Boxiness fix sits on it.
    const auto fixes = recommendEq (features.get(), fixesBlock (-1.0f));
    // recommendEq places its boxiness fix exactly on the frequency findResonance reports.
    EXPECT_EQ (fixes.fixBands[EqFixes::boxiness].frequencyHz, box.frequencyHz);
    EXPECT_TRUE (fixes.fixFound[EqFixes::boxiness]);
    EXPECT_LT (fixes.fixBands[EqFixes::boxiness].gainDb, -2.0f);
}
