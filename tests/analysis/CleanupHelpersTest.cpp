/*
 * Unit tests for the small helpers the clean-up analysis builds on: the level percentile, the
 * periodic Hann window, the clamped Butterworth low-pass design, and the defaults and size rules
 * of a fresh CleanupFeatures record. Each test feeds hand-picked inputs and compares exact or
 * near-exact values, so no outside reference tools are needed.
 */
#include "analysis/BiquadSection.h"
#include "analysis/CleanupFeatures.h"
#include "analysis/HannWindow.h"
#include "analysis/LevelPercentile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vellora;

// Values at or below -99 dB and NaNs are dropped before the selection, and an empty remainder
// gives -100. The cases fit an index of the fraction, clamped to 0..1, times one less than the
// count, rounded down. For example, 0.95 of eleven values gives 9.5, so index 9, which holds 100.
TEST (LevelPercentile, DropsWhatMeasuredNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        std::vector<float> values;
        double fraction;
        float expected;
    };
    const Case cases[] = {
        { {}, 0.5, -100.0f },
        { { -99.0f, -100.0f, -150.0f }, 0.5, -100.0f },
        { { 1.0f, 2.0f, 3.0f, 4.0f }, 0.5, 2.0f },     // the lower median of an even count
        { { 4.0f, 3.0f, 1.0f, 2.0f }, 1.0, 4.0f },
        { { 4.0f, 3.0f, 1.0f, 2.0f }, 0.0, 1.0f },
        { { 4.0f, 3.0f, 1.0f, 2.0f }, 2.0, 4.0f },     // clamped to the last
        { { 4.0f, 3.0f, 1.0f, 2.0f }, -1.0, 1.0f },    // clamped to the first
        { { -98.9f, -99.0f, -20.0f }, 0.0, -98.9f },   // only what lies above -99 counts
        // A NaN is dropped: left in, it would break the selection's ordering.
        { { nan, 5.0f, nan, 1.0f, 3.0f, nan }, 0.5, 3.0f },
        { { nan, nan }, 0.5, -100.0f },
        { { 10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f, 90.0f, 100.0f, 110.0f }, 0.95, 100.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (levelPercentile (c.values, c.fraction), c.expected) << "fraction " << c.fraction;
}

// The periodic window of size 4 is 0.5 - 0.5 cos(2 pi i / 4), giving 0, 0.5, 1 and 0.5. The root
// variant takes the square root of each value, so 0.5 becomes 0.7071. A size of zero or below
// gives an empty window.
TEST (HannWindow, PeriodicAndItsSquareRoot)
{
    const auto plain = makeHannWindow (4, false);
    const std::vector<float> expectedPlain { 0.0f, 0.5f, 1.0f, 0.5f };
    ASSERT_EQ (plain.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (plain[i], expectedPlain[i], 1e-7f) << i;

    const auto root = makeHannWindow (4, true);
    const std::vector<float> expectedRoot { 0.0f, 0.70710678f, 1.0f, 0.70710678f };
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (root[i], expectedRoot[i], 1e-7f) << i;

    EXPECT_TRUE (makeHannWindow (0, false).empty());
    EXPECT_TRUE (makeHannWindow (-3, true).empty());
}

TEST (ButterworthLowPass, ClampsTheCutoff)
{
    const auto same = [] (const BiquadSection& a, const BiquadSection& b)
    {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
    };
    BiquadSection tooHigh, highest, tooLow, lowest;
    designButterworthLowPass (tooHigh, 48000.0, 24000.0, butterworthQ1);
    designButterworthLowPass (highest, 48000.0, 0.45 * 48000.0, butterworthQ1);
    designButterworthLowPass (tooLow, 48000.0, 0.2, butterworthQ2);
    designButterworthLowPass (lowest, 48000.0, 1.0, butterworthQ2);
    EXPECT_TRUE (same (tooHigh, highest));
    EXPECT_TRUE (same (tooLow, lowest));

    // The design leaves a running section's state alone.
    BiquadSection running;
    running.s1 = 0.25f;
    running.s2 = -0.5f;
    designButterworthLowPass (running, 48000.0, 1200.0, butterworthQ1);
    EXPECT_EQ (running.s1, 0.25f);
    EXPECT_EQ (running.s2, -0.5f);
    EXPECT_EQ (running.b1, 2.0f * running.b0); // both zeros at half the rate
}

TEST (CleanupFeatures, FreshRecordAndFrameCount)
{
    const CleanupFeatures fresh;
    EXPECT_EQ (fresh.sampleRate, 48000.0);
    EXPECT_EQ (fresh.channels, 1);
    EXPECT_EQ (fresh.hop, 480);
    EXPECT_EQ (fresh.length, 0);
    EXPECT_EQ (fresh.fftSize, 2048);
    EXPECT_EQ (fresh.quietLevelDb, -100.0f);
    EXPECT_EQ (fresh.loudLevelDb, -100.0f);
    EXPECT_TRUE (fresh.levelDb.empty() && fresh.lowSpectrum.empty() && fresh.noisePower.empty()
                 && fresh.speechPower.empty() && fresh.roomEcho.empty() && fresh.clickCandidates.empty());
    EXPECT_EQ (fresh.frameCount(), 0);

    // frameCountFor rounds up: 1000 / 480 = 2.08 gives 3 frames, 960 gives exactly 2, and a
    // negative length gives none. fftSizeFor stays at 2048 through 60 kHz and doubles to 4096 at
    // 96 kHz.
    EXPECT_EQ (CleanupFeatures::frameCountFor (1000, 480), 3);
    EXPECT_EQ (CleanupFeatures::frameCountFor (960, 480), 2);
    EXPECT_EQ (CleanupFeatures::frameCountFor (-5, 480), 0);
    EXPECT_EQ (CleanupFeatures::fftSizeFor (48000.0), 2048);
    EXPECT_EQ (CleanupFeatures::fftSizeFor (60000.0), 2048);
    EXPECT_EQ (CleanupFeatures::fftSizeFor (96000.0), 4096);
}
