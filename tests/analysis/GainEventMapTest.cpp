// The plosive, breath and consonant maps on hand-built frame features, where
// each rule's edge can be placed exactly.

#include "GainEventTestFeatures.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vellora;
using namespace vellora::test;

//==============================================================================
TEST (GainEventMap, NullFeaturesGiveTheDefaultMap)
{
    for (const auto& map : { computePlosiveMap (nullptr, block (50, 15), 0), computeBreathMap (nullptr, block (50, 6)),
                             computeConsonantMap (nullptr, block (50, 4), 0) })
    {
        ASSERT_NE (map, nullptr);
        EXPECT_EQ (map->hop, 480);
        EXPECT_EQ (map->bandHz, 0.0f);
        EXPECT_FALSE (map->upperBand);
        EXPECT_TRUE (map->reductionDb.empty());
        EXPECT_TRUE (map->events.empty());
    }
}

TEST (GainEventMap, BandsFollowTheSettingOrTheVoice)
{
    auto f = quietFrames (20);  // no pitch or formants measured: classified Baritone

    struct Case { float c; std::int32_t voice; float plosiveHz, consonantHz; };
    const Case cases[] = {
        { 50.0f, 0, 170.0f, 2300.0f },   // Auto, Baritone
        { 50.5f, 0, 170.0f, 2300.0f },   // still Auto
        { 45.0f, 0, 170.0f, 2300.0f },   // under the lowest value: Auto
        { 51.0f, 0, 51.0f, 2300.0f },
        { 500.0f, 0, 400.0f, 2300.0f },  // limited to 400 Hz
        { 50.0f, 1, 150.0f, 2200.0f },   // Bass picked
        { 50.0f, 6, 250.0f, 3200.0f },   // Soprano picked
        { 50.0f, 9, 170.0f, 2300.0f },   // no such voice: Auto
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "C " << c.c << " voice " << c.voice);
        const auto plosives = computePlosiveMap (share (f), block (50, 15, c.c), c.voice);
        EXPECT_FLOAT_EQ (plosives->bandHz, c.plosiveHz);
        EXPECT_FALSE (plosives->upperBand);
        const auto consonants = computeConsonantMap (share (f), block (50, 4), c.voice);
        EXPECT_FLOAT_EQ (consonants->bandHz, c.consonantHz);
        EXPECT_TRUE (consonants->upperBand);
    }

    // a clearly high voice picks the higher bands by itself
    f.medianPitchHz = 230.0f;
    f.formantSpacingHz = 1250.0f;
    EXPECT_GT (computePlosiveMap (share (f), block (50, 15), 0)->bandHz, 200.0f);
}

TEST (GainEventMap, ReductionStretchesWidenAndMerge)
{
    struct Case { std::vector<float> r; Stretches expected; };
    const Case cases[] = {
        { {}, {} },
        { { 0, 0, 0 }, {} },
        { { 3, 0, 0 }, { framesAsSamples (0, 1) } },                                 // frame 0 starts at sample 0
        { { 0, 2, 2, 0, 2 }, { { framesAsSamples (1, 3).first, framesAsSamples (4, 5).second } } },  // one zero between: merged
        { { 0, 2, 0, 0, 2 }, { framesAsSamples (1, 2), framesAsSamples (4, 5) } },     // two zeros: apart
        { { 0, 0, 1 }, { { 719, 3 * 480 + 241 } } },                                   // the end may pass the last frame
    };

    for (const auto& c : cases)
        EXPECT_EQ (reductionStretches (c.r, hop), c.expected);
}

TEST (GainEventMap, PlosivesAreMarkedOnlyForShortThumpsBeforeVoice)
{
    {
        const auto map = computePlosiveMap (share (withThump (40, 4)), block (50, 15), 0);
        ASSERT_EQ (map->reductionDb.size(), 120u);
        // 10 dB of sound below 90 Hz over the voice band, plus 9: the whole 15 dB
        for (int k = 40; k < 44; ++k)
            EXPECT_FLOAT_EQ (map->reductionDb[(std::size_t) k], 15.0f) << k;
        EXPECT_EQ (map->events, Stretches { framesAsSamples (40, 44) });

        // a smaller reduction is never less than half of it
        auto weak = withThump (40, 4);
        for (int k = 40; k < 44; ++k)
            weak.below90Db[(std::size_t) k] = -52.0f;  // stands out by -3 dB: clamped to 0, so half of 10
        EXPECT_FLOAT_EQ (computePlosiveMap (share (weak), block (50, 10), 0)->reductionDb[40], 5.0f);
    }

    struct Case { const char* what; CleanupFeatures f; bool marked; };
    auto noVoice = withThump (40, 4);
    for (int k = 45; k < 70; ++k)
        noVoice.voicing[(std::size_t) k] = 0.0f;
    auto pitchBandLouder = withThump (40, 4);
    for (int k = 40; k < 44; ++k)
        for (int j = 10; j <= 14; ++j)  // 100 to 140 Hz, around a 120 Hz voice
            pitchBandLouder.lowSpectrum[(std::size_t) (k * 32 + j)] = 10.0f;
    auto noTalking = withThump (40, 4);
    noTalking.loudLevelDb = -100.0f;

    const Case cases[] = {
        { "15 frames", withThump (40, 15), true },
        { "16 frames: too long", withThump (40, 16), false },
        { "no voice after it", noVoice, false },
        { "louder at the pitch than under it", pitchBandLouder, false },
        { "no talking level", noTalking, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (computePlosiveMap (share (c.f), block (50, 15), 0)->events.empty(), ! c.marked) << c.what;

    // the scan skips past a thump too long to be a plosive, and finds the next one
    auto two = withThump (20, 16);
    addThump (two, 80, 3);
    EXPECT_EQ (computePlosiveMap (share (two), block (50, 15), 0)->events, Stretches { framesAsSamples (80, 83) });
}

TEST (GainEventMap, ConsonantReferenceAndLine)
{
    // Sensitivity 0: under 8 bursts the line lies at -12 + 9 = -3 dB of prominence.
    {
        const auto map = computeConsonantMap (share (withBursts ({ -3.0f, -2.9f, 3.0f })), block (0, 4), 0);
        const auto& r = map->reductionDb;
        EXPECT_FLOAT_EQ (r[20], 0.0f) << "exactly on the line";
        EXPECT_NEAR (r[60], 4.0f * (0.1f / 12.0f + 0.5f), 1e-3f) << "just above: about half";
        EXPECT_FLOAT_EQ (r[100], 4.0f) << "6 dB above: all of it";
        EXPECT_FLOAT_EQ (r[99], 2.0f) << "half on the frame before";
        EXPECT_FLOAT_EQ (r[101], 2.0f) << "and on the frame after";
        EXPECT_EQ (map->events.size(), 2u);
    }

    // 7 bursts keep the line at -3; with 8 the median prominence (here -3 too)
    // moves it to 6, and none of them counts any more.
    const std::vector<float> seven (7, 3.0f), eight (8, 3.0f);
    EXPECT_EQ (computeConsonantMap (share (withBursts (seven)), block (0, 4), 0)->events.size(), 7u);
    EXPECT_TRUE (computeConsonantMap (share (withBursts (eight)), block (0, 4), 0)->events.empty());

    // reductions: 0 marks nothing, 25 acts as 20
    EXPECT_TRUE (computeConsonantMap (share (withBursts (seven)), block (100, 0), 0)->events.empty());
    EXPECT_FLOAT_EQ (computeConsonantMap (share (withBursts (seven)), block (0, 25), 0)->reductionDb[20], 20.0f);
}

TEST (GainEventMap, ConsonantBurstsMustBeShortUnvoicedAndNotHiss)
{
    auto f = withBursts ({ 3.0f, 3.0f, 3.0f, 3.0f });
    // second burst: six frames long
    for (int k = 60; k < 66; ++k)
        f.above2kDb[(std::size_t) k] = -25.0f;
    // third: a sibilant (as loud above 5 kHz as above 2 kHz)
    for (int k = 100; k < 105; ++k)
    {
        f.above2kDb[(std::size_t) k] = -25.0f;
        f.above5kDb[(std::size_t) k] = -26.0f;
    }
    // fourth: no voice anywhere near it
    for (int k = 142; k < 152; ++k)
        f.voicing[(std::size_t) k] = 0.0f;

    const auto bursts = findConsonantBursts (f);
    ASSERT_EQ (bursts.size(), 1u);
    EXPECT_EQ (bursts[0].start, 20);
    EXPECT_EQ (bursts[0].end, 21);
    EXPECT_FLOAT_EQ (bursts[0].peakDb, -25.0f);
    EXPECT_FLOAT_EQ (bursts[0].prominenceDb, 3.0f);

    // too few frames to look at
    EXPECT_TRUE (findConsonantBursts (quietFrames (9)).empty());
}

TEST (GainEventMap, FlaggedRunsBridgeTwoClearFrames)
{
    using Runs = std::vector<std::pair<std::int32_t, std::int32_t>>;
    auto flags = [] (const char* pattern) {
        std::vector<bool> f;
        for (auto* p = pattern; *p != 0; ++p)
            f.push_back (*p == '1');
        return f;
    };

    struct Case { const char* pattern; int lo, hi; Runs expected; };
    const Case cases[] = {
        { "0110011000", 1, 10, { { 1, 7 } } },       // two clear frames bridged
        { "0110001100", 1, 10, { { 1, 3 }, { 6, 8 } } },  // three end the run
        { "1111100000", 2, 4, {} },                  // too long
        { "1000000001", 2, 4, {} },                  // too short
        { "11", 2, 2, { { 0, 2 } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (flaggedRuns (flags (c.pattern), c.lo, c.hi), c.expected) << c.pattern;
}

//==============================================================================
TEST (GainEventMap, BreathsBetweenPhrasesAreTurnedDown)
{
    auto f = quietFrames (300);
    voiced (f, 20, 60);
    breath (f, 100, 140);   // 0.4 s in a pause
    voiced (f, 170, 200);
    breath (f, 202, 230);   // voice right before and after: inside speech
    voiced (f, 231, 260);

    const auto map = computeBreathMap (share (f), block (50, 6));
    EXPECT_EQ (map->events, Stretches { framesAsSamples (99, 141) });
    EXPECT_FLOAT_EQ (map->reductionDb[120], 6.0f);
    EXPECT_FLOAT_EQ (map->reductionDb[99], 3.0f);
    EXPECT_FLOAT_EQ (map->reductionDb[140], 3.0f);
    EXPECT_EQ (map->hop, hop);
    EXPECT_EQ (map->bandHz, 0.0f);

    // reductions: 0 marks nothing, 25 acts as 18
    EXPECT_TRUE (computeBreathMap (share (f), block (50, 0))->events.empty());
    EXPECT_TRUE (computeBreathMap (share (f), block (50, -3))->events.empty());
    EXPECT_FLOAT_EQ (computeBreathMap (share (f), block (50, 25))->reductionDb[120], 18.0f);

    // too short (under 150 ms) or too long (over 1 s)
    auto lengths = quietFrames (400);
    breath (lengths, 20, 34);
    breath (lengths, 100, 210);
    EXPECT_TRUE (computeBreathMap (share (lengths), block (50, 6))->events.empty());
}

TEST (GainEventMap, BreathsAtEitherEndOfTheRecordingAreKept)
{
    // The voice-on-both-sides filter looks five frames out; where the
    // recording ends before that without voice, that side has none.
    struct Case { const char* what; int breathFrom, breathTo; int voiceFrom, voiceTo; bool kept; };
    const Case cases[] = {
        { "starts at frame 1", 1, 30, 31, 60, true },
        { "three frames before it, then the start", 4, 30, 31, 60, true },
        { "voice in the frames before", 8, 30, 31, 60, true },  // needs voice on both sides; only after here
        { "ends three frames before the end", 60, 96, 30, 59, true },
    };

    for (const auto& c : cases)
    {
        auto f = quietFrames (100);
        voiced (f, c.voiceFrom, c.voiceTo);
        breath (f, c.breathFrom, c.breathTo);
        EXPECT_EQ (computeBreathMap (share (f), block (50, 6))->events.empty(), ! c.kept) << c.what;
    }

    // voice on both sides within five frames: dropped
    auto f = quietFrames (100);
    voiced (f, 2, 6);
    breath (f, 10, 40);
    voiced (f, 44, 60);
    EXPECT_TRUE (computeBreathMap (share (f), block (50, 6))->events.empty());
}
