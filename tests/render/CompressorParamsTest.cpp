/*
 * These tests pin down the static compressor curve, the mapping from a settings block to
 * CompressorParams (by hand or recommended from speech-level percentiles), the automatic make-up
 * gain, and the speech-level statistics kept per features record. They also cover ToneParams and
 * the saturation curve toneCurveAt. Features are built as quiet frames at -70 dB followed by
 * evenly spread speech levels, so the expected percentiles can be worked out by hand.
 */
#include "VoiceToolsTestSupport.h"

#include "analysis/LevelPercentile.h"
#include "render/CompressorParams.h"
#include "render/SpeechLevels.h"
#include "render/ToneParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vellora::test;

namespace
{
/** Features whose frame levels are `speech` levels evenly from -30 to -20 dB
    (steps of 0.1 dB when there are 101) amid quiet frames at -70 dB: the
    quiet level -70 and the loud level -21 put the speech floor at -39 dB.
*/
std::shared_ptr<vellora::CleanupFeatures> speechFeatures (int speech, int quiet = 400)
{
    auto features = plainFeatures();
    for (int i = 0; i < quiet; ++i)
        features->levelDb.push_back (-70.0f);
    for (int i = 0; i < speech; ++i)
        features->levelDb.push_back (-30.0f + 10.0f * (float) i / (float) std::max (speech - 1, 1));
    features->quietLevelDb = -70.0f;
    features->loudLevelDb = -21.0f;
    return features;
}

CleanToolSettings byHand (std::initializer_list<std::pair<int, float>> values)
{
    // Starting from the defaults leaves every slot that is not listed at its default value.
    auto block = defaultCleanToolSettings (cleanCompressor);
    for (const auto& [slot, value] : values)
        block.Values[(size_t) slot] = value;
    return block;
}
} // namespace

TEST (CompressorParams, StaticCurve)
{
    struct Case
    {
        const char* name;
        float threshold, ratio, knee;
        bool expand;
        float level, expected;
    };

    // The expected values fit over × (1 − 1/ratio) above the threshold; for example, 16.99 × 0.75
    // = 12.74. The 6 dB knee is quadratic: at the threshold, −0.5 × 3² / 12 = −0.375. Expansion
    // gives a positive gain of over × (ratio − 1), capped at 30 dB, with the ratio held at 2.
    const std::vector<Case> cases {
        { "ratio 1 changes nothing", 0.0f, 1.0f, 6.0f, false, 20.0f, 0.0f },
        { "limiter 10 dB over, no knee", -20.0f, 100.0f, 0.0f, false, -10.0f, -10.0f },
        { "ratio 4, 16.99 dB over", -30.0f, 4.0f, 0.0f, false, -13.0103f, -12.7423f },
        { "under the threshold, no knee", -30.0f, 4.0f, 0.0f, false, -31.0f, 0.0f },
        { "knee 6, ratio 2, at the threshold", -20.0f, 2.0f, 6.0f, false, -20.0f, -0.375f },
        { "knee 6, ratio 2, 3 dB under", -20.0f, 2.0f, 6.0f, false, -23.0f, 0.0f },
        { "knee 6, ratio 2, 3 dB over", -20.0f, 2.0f, 6.0f, false, -17.0f, -1.5f },
        { "knee 6, ratio 2, 10 dB over", -20.0f, 2.0f, 6.0f, false, -10.0f, -5.0f },
        { "expand 2, 10 dB over", -20.0f, 2.0f, 0.0f, true, -10.0f, 10.0f },
        { "expand 2, 50 dB over stops at 30", -60.0f, 2.0f, 0.0f, true, -10.0f, 30.0f },
        { "expand ratio 1 does nothing", -20.0f, 1.0f, 0.0f, true, -10.0f, 0.0f },
        { "expand under the threshold", -20.0f, 2.0f, 0.0f, true, -25.0f, 0.0f },
        { "expand knee 6 at the threshold", -20.0f, 2.0f, 6.0f, true, -20.0f, 0.75f },
        { "expand knee 6, 4 dB over", -20.0f, 2.0f, 6.0f, true, -16.0f, 4.0f },
        { "expand ratio 5 is held at 2", -20.0f, 5.0f, 0.0f, true, -10.0f, 10.0f },
    };

    for (const auto& c : cases)
    {
        CompressorParams p;
        p.thresholdDb = c.threshold;
        p.ratio = c.ratio;
        p.kneeDb = c.knee;
        p.expand = c.expand;
        EXPECT_NEAR (p.gainReductionDb (c.level), c.expected, 1e-3) << c.name;
    }
}

TEST (CompressorParams, SetByHand)
{
    const auto features = speechFeatures (101);

    // The new recording's block: on, and changing nothing at any level.
    const auto plain = compressorParamsFor (nullptr, defaultCleanToolSettings (cleanCompressor));
    EXPECT_TRUE (plain.on);
    for (const float level : { -120.0f, -40.0f, 0.0f, 12.0f })
        EXPECT_EQ (plain.gainReductionDb (level), 0.0f);
    EXPECT_EQ (plain.meter, nullptr);

    // Each value clamped.
    const auto clamped = compressorParamsFor (features, byHand ({ { 0, -90.0f }, { 1, 500.0f }, { 2, 40.0f }, { 3, 200.0f },
                                                                 { 4, 1.0f }, { 5, 40.0f }, { 6, 150.0f }, { 7, 20.0f },
                                                                 { 8, 0.4f }, { 11, 0.6f } }));
    EXPECT_EQ (clamped.thresholdDb, -70.0f);
    EXPECT_EQ (clamped.ratio, 100.0f);
    EXPECT_EQ (clamped.kneeDb, 24.0f);
    EXPECT_EQ (clamped.attackMs, 100.0f);
    EXPECT_EQ (clamped.releaseMs, 5.0f);
    EXPECT_EQ (clamped.makeupDb, 24.0f);
    EXPECT_EQ (clamped.dryWet, 1.0f);
    EXPECT_EQ (clamped.lookAheadMs, 10.0f);
    EXPECT_FALSE (clamped.rms);
    EXPECT_TRUE (clamped.logEnvelope);

    // Expand maps the ratio knob's 1 to 100 onto 1 to 2.
    const auto expandFull = compressorParamsFor (nullptr, byHand ({ { 0, -20.0f }, { 1, 100.0f }, { 2, 0.0f }, { 10, 1.0f } }));
    EXPECT_TRUE (expandFull.expand);
    EXPECT_EQ (expandFull.ratio, 2.0f);
    EXPECT_EQ (expandFull.gainReductionDb (-10.0f), 10.0f);
    // 40 dB is 60 dB over the threshold, which would give 60, but the cap holds it at 30.
    EXPECT_EQ (expandFull.gainReductionDb (40.0f), 30.0f);
    EXPECT_EQ (compressorParamsFor (nullptr, byHand ({ { 1, 1.0f }, { 10, 1.0f } })).ratio, 1.0f);
    EXPECT_FLOAT_EQ (compressorParamsFor (nullptr, byHand ({ { 1, 50.5f }, { 10, 1.0f } })).ratio, 1.5f);

    // Automatic make-up gives back the reduction at the 75th percentile of
    // the speech levels (-22.5 dB here), plus the output.
    const auto automatic = compressorParamsFor (features, byHand ({ { 0, -30.0f }, { 1, 4.0f }, { 2, 0.0f },
                                                                   { 5, 1.5f }, { 9, 1.0f } }));
    EXPECT_NEAR (automatic.makeupDb, 7.5f * 0.75f + 1.5f, 1e-4);
    EXPECT_NEAR (autoMakeupDb (features, automatic), 7.5f * 0.75f, 1e-4);

    // A peak detector reads 9 dB more: more make-up for the same threshold.
    auto peak = automatic;
    peak.rms = false;
    // The peak detector puts the 75th percentile at -13.5, which is 16.5 dB over the threshold.
    EXPECT_NEAR (autoMakeupDb (features, peak), 16.5f * 0.75f, 1e-4);
    auto expanding = automatic;
    expanding.expand = true;
    // An expander, or missing features, gets no automatic make-up.
    EXPECT_EQ (autoMakeupDb (features, expanding), 0.0f);
    EXPECT_EQ (autoMakeupDb (nullptr, automatic), 0.0f);
}

TEST (CompressorParams, RecommendedFromTheSpeechLevels)
{
    // 101 speech levels from -30 to -20 dB: p10 -29, p50 -25, p75 -22.5, p95 -20.5.
    const auto features = speechFeatures (101);
    // The 400 quiet frames at -70 fall below the -39 dB floor, leaving just the 101 speech levels.
    const auto levels = collectSpeechLevels (*features);
    ASSERT_EQ (levels.size(), 101u);
    EXPECT_EQ (levels.front(), -30.0f);

    const auto statistics = speechLevelStatisticsOf (features);
    EXPECT_EQ (statistics.count, 101u);
    EXPECT_NEAR (statistics.p10, -29.0f, 1e-5);
    EXPECT_NEAR (statistics.p50, -25.0f, 1e-5);
    EXPECT_NEAR (statistics.p75, -22.5f, 1e-5);
    EXPECT_NEAR (statistics.p95, -20.5f, 1e-5);

    // A is the Amount; 50 is read as a fraction of 0.5.
    CleanToolSettings block;
    block.A = 50.0f;
    const auto params = compressorParamsFor (features, block);
    EXPECT_TRUE (params.on);
    // Threshold -26 dB: the median -25, plus 2, minus 3.
    EXPECT_NEAR (params.thresholdDb, -25.0f + 2.0f - 3.0f, 1e-5);
    // Spread = p95 − p10 = -20.5 − (-29) = 8.5 dB, and 8.5 / 8 = 1.0625, so the ratio is 1 + 0.5 ×
    // 1.0625.
    EXPECT_NEAR (params.ratio, 1.0f + 0.5f * 1.0625f, 1e-5); // spread 8.5 dB / 8
    EXPECT_EQ (params.kneeDb, 6.0f);
    EXPECT_EQ (params.attackMs, 5.0f);
    EXPECT_EQ (params.releaseMs, 150.0f);
    EXPECT_EQ (params.lookAheadMs, 1.0f);
    EXPECT_TRUE (params.rms);
    EXPECT_FALSE (params.expand || params.logEnvelope);
    EXPECT_EQ (params.dryWet, 1.0f);
    // The make-up exactly cancels the reduction at the 75th percentile, -22.5 dB.
    EXPECT_NEAR (params.makeupDb, -params.gainReductionDb (-22.5f), 1e-5);
    EXPECT_GT (params.makeupDb, 0.0f);

    // A wide spread holds the ratio at 1 + 3 x amount.
    auto wide = speechFeatures (101);
    for (auto& v : wide->levelDb)
        if (v > -50.0f)
            v = -54.0f + (v + 30.0f) * 3.4f; // -54 .. -20
    wide->loudLevelDb = -40.0f; // the floor at -58 dB lets them all count
    EXPECT_NEAR (compressorParamsFor (wide, block).ratio, 1.0f + 0.5f * 3.0f, 1e-5);

    // 49 speech levels are too few, 50 enough; no features or amount 0: off.
    block.A = 100.0f;
    // With too few speech levels, autoMakeupDb also gives 0, even for parameters that otherwise
    // qualify.
    EXPECT_FALSE (compressorParamsFor (speechFeatures (49), block).on);
    EXPECT_EQ (autoMakeupDb (speechFeatures (49), params), 0.0f);
    EXPECT_TRUE (compressorParamsFor (speechFeatures (50), block).on);
    EXPECT_FALSE (compressorParamsFor (nullptr, block).on);
    block.A = 0.0f;
    EXPECT_FALSE (compressorParamsFor (features, block).on);
}

// The statistics are the percentiles of the speech levels, kept per record;
// a record freed and another made in its place is never answered from the
// first one's entry.
TEST (SpeechLevels, KeptPerRecordAndNeverMistaken)
{
    // A fixed seed keeps the random levels the same on every run; the speech count grows from 60
    // to 763 over the 20 rounds.
    std::mt19937 random (5);
    std::normal_distribution<float> level (-30.0f, 6.0f);
    for (int round = 0; round < 20; ++round)
    {
        const int speech = 60 + round * 37;
        auto features = speechFeatures (speech);
        for (auto& v : features->levelDb)
            if (v > -50.0f)
                v = level (random);
        // A NaN frame goes through both the fresh computation and the kept one alike.
        features->levelDb.push_back (std::nanf (""));
        const auto levels = collectSpeechLevels (*features);
        SpeechLevelStatistics fresh;
        fresh.count = levels.size();
        fresh.p10 = vellora::levelPercentile (levels, 0.10);
        fresh.p50 = vellora::levelPercentile (levels, 0.50);
        fresh.p75 = vellora::levelPercentile (levels, 0.75);
        fresh.p95 = vellora::levelPercentile (levels, 0.95);
        const std::shared_ptr<const vellora::CleanupFeatures> shared = features;
        // From here on, the shared pointer alone keeps the record alive.
        features.reset();
        // Repeated asks must return the same numbers as the fresh percentiles, whether computed
        // now or answered from what is kept.
        for (int ask = 0; ask < 3; ++ask)
        {
            const auto kept = speechLevelStatisticsOf (shared);
            EXPECT_EQ (kept.count, fresh.count);
            EXPECT_EQ (kept.p10, fresh.p10);
            EXPECT_EQ (kept.p50, fresh.p50);
            EXPECT_EQ (kept.p75, fresh.p75);
            EXPECT_EQ (kept.p95, fresh.p95);
        }
    }
    // A null record has no statistics, so its count is 0.
    EXPECT_EQ (speechLevelStatisticsOf (nullptr).count, 0u);
}

TEST (ToneParams, BlocksAndCurve)
{
    struct Case
    {
        const char* name;
        float drive, mix, startsAt, warmth;
        bool on;
    };

    // Drive 0 or mix 0 turns the tool off; the clamped case reaches drive 24 dB, mix 100, start
    // -60 dB and warmth 100.
    const std::vector<Case> cases {
        { "the new recording's block: drive 0 dB", 0.0f, 30.0f, -20.0f, 0.0f, false },
        { "mix 0", 12.0f, 0.0f, -20.0f, 0.0f, false },
        { "drive 6 dB, mix 50", 6.0f, 50.0f, -20.0f, 30.0f, true },
        { "clamped", 40.0f, 300.0f, -90.0f, 300.0f, true },
    };

    for (const auto& c : cases)
    {
        auto block = defaultCleanToolSettings (cleanTone);
        block.Values[0] = c.drive;
        block.Values[1] = c.mix;
        block.Values[2] = c.startsAt;
        block.Values[3] = c.warmth;
        const auto p = toneParamsFor (nullptr, block);
        EXPECT_EQ (p.on, c.on) << c.name;
        // Drive is converted from dB to linear; 6 dB gives about 1.995.
        EXPECT_FLOAT_EQ (p.drive, std::pow (10.0f, std::clamp (c.drive, 0.0f, 24.0f) / 20.0f)) << c.name;
        EXPECT_FLOAT_EQ (p.mix, std::clamp (c.mix, 0.0f, 100.0f) / 100.0f) << c.name;
        EXPECT_FLOAT_EQ (p.startsAt, std::pow (10.0f, std::clamp (c.startsAt, -60.0f, 0.0f) / 20.0f)) << c.name;
        EXPECT_FLOAT_EQ (p.warmth, std::clamp (c.warmth, 0.0f, 100.0f) / 100.0f) << c.name;
    }

    // Recommended: set in over the loud speech, harder with the Amount.
    CleanToolSettings block;
    block.A = 50.0f;
    const auto features = speechFeatures (101);
    const auto p = toneParamsFor (features, block);
    EXPECT_TRUE (p.on);
    // startsAt is twice the linear level of p95 + 9 dB, that is -20.5 + 9 = -11.5 dB.
    EXPECT_NEAR (p.startsAt, 2.0f * std::pow (10.0f, (-20.5f + 9.0f) / 20.0f), 1e-6);
    EXPECT_FLOAT_EQ (p.drive, 2.5f);
    EXPECT_FLOAT_EQ (p.mix, 0.5f);
    EXPECT_EQ (p.warmth, 0.0f);
    EXPECT_FALSE (toneParamsFor (speechFeatures (49), block).on);
    EXPECT_FALSE (toneParamsFor (nullptr, block).on);

    // The curve: mix 0 passes x exactly; drive 1, start 1, mix 1 is tanh.
    ToneParams dry;
    dry.mix = 0.0f;
    ToneParams plain;
    plain.mix = 1.0f;
    plain.drive = 1.0f;
    plain.startsAt = 1.0f;
    for (const float x : { -2.0f, -0.3f, 0.0f, 1e-4f, 0.5f, 3.0f })
    {
        // With mix 0 the output must equal x exactly, not just approximately.
        EXPECT_EQ (toneCurveAt (dry, x), x);
        EXPECT_NEAR (toneCurveAt (plain, x), std::tanh (x), 1e-6);
    }

    // Slope 1 at 0, and with warmth the two sides part: loud positive
    // samples approach startsAt / (drive (1 + t0)), negative ones
    // -startsAt / (drive (1 - t0)).
    ToneParams warm;
    warm.mix = 1.0f;
    warm.drive = 2.0f;
    warm.startsAt = 0.3f;
    warm.warmth = 1.0f;
    // t0 is tanh(drive × startsAt) = tanh(2 × 0.3).
    const float t0 = std::tanh (0.6f);
    // The slope near zero is 1 even with full warmth.
    EXPECT_NEAR (toneCurveAt (warm, 1e-4f) / 1e-4f, 1.0f, 1e-3);
    EXPECT_NEAR (toneCurveAt (warm, 50.0f), 0.3f / (2.0f * (1.0f + t0)), 1e-5);
    EXPECT_NEAR (toneCurveAt (warm, -50.0f), -0.3f / (2.0f * (1.0f - t0)), 1e-5);
}
