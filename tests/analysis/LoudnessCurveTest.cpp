// The leveler curve: the plain offset onto the target, the true-peak
// ceiling with its slopes, the evening out with its tolerance and limits,
// stray peaks, the short-term cap and the bounded target loop.

#include "analysis/LoudnessCurve.h"
#include "analysis/LoudnessMeasurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vellora;

namespace
{
constexpr std::int32_t blockSize = 480;

/** Targets with the leveler, the strays and the cap all off. */
LoudnessTargets plainTargets()
{
    LoudnessTargets t;
    t.evenOut = false;
    t.tameStrays = false;
    t.shortTermOn = false;
    return t;
}

/** The power mean of blocks as loudness, the way the leveler judges the voice. */
float meanLoudness (const std::vector<float>& loudness)
{
    double sum = 0.0;
    for (auto l : loudness)
        sum += std::pow (10.0, (l + 0.691) / 10.0);
    return (float) (10.0 * std::log10 (sum / (double) loudness.size()) - 0.691);
}

struct Blocks
{
    std::vector<float> loudness, peaks;
    std::vector<std::uint8_t> speech;

    Blocks (int n, float lufs, float peak) : loudness ((size_t) n, lufs), peaks ((size_t) n, peak), speech ((size_t) n, 1) {}

    void set (int from, int to, float lufs, float peak)
    {
        for (int i = from; i < to; ++i)
        {
            loudness[(size_t) i] = lufs;
            peaks[(size_t) i] = peak;
        }
    }

    LoudnessCurve curve (const LoudnessTargets& t, std::vector<std::uint8_t> mask = {}, float correction = 0.0f) const
    {
        return computeLoudnessCurve (loudness, peaks, speech, mask, blockSize, t, correction);
    }
};
} // namespace

TEST (LoudnessCurve, WithEveryOptionOffOneGainMeetsTheTarget)
{
    const Blocks b (2000, -30.0f, -40.0f);
    const auto curve = b.curve (plainTargets());

    ASSERT_EQ (curve.gainDb.size(), 2000u);
    ASSERT_EQ (curve.gain.size(), 2000u);
    EXPECT_EQ (curve.samplesPerBlock, blockSize);
    EXPECT_TRUE (curve.strays.empty());
    for (size_t i = 0; i < curve.gainDb.size(); ++i)
    {
        ASSERT_NEAR (curve.gainDb[i], 6.0f, 0.01f) << i;
        ASSERT_NEAR (curve.gain[i], std::pow (10.0f, curve.gainDb[i] / 20.0f), 1e-6f);
    }

    // The correction moves the aim, and the prediction lands on it.
    const auto corrected = b.curve (plainTargets(), {}, -0.5f);
    EXPECT_NEAR (corrected.gainDb[1000], 5.5f, 0.01f);
    EXPECT_NEAR (measureLoudness (b.loudness, b.peaks, {}, true, corrected.gainDb).integratedLufs, -24.5f, 0.01f);

    // No blocks, no curve; silence keeps the (zero) evened-out gains.
    EXPECT_TRUE (computeLoudnessCurve ({}, {}, {}, {}, blockSize, plainTargets(), 0.0f).gainDb.empty());
    const auto silent = Blocks (500, -100.0f, -100.0f).curve (LoudnessTargets());
    for (auto g : silent.gainDb)
        ASSERT_EQ (g, 0.0f);
}

TEST (LoudnessCurve, PeakCeilingWithSlopes)
{
    Blocks b (2000, -30.0f, -40.0f);
    b.peaks[1000] = -5.0f; // 3 dB of room to a -2 dBTP ceiling
    const auto g = b.curve (plainTargets()).gainDb;

    for (int i = 998; i <= 1002; ++i)
        EXPECT_NEAR (g[(size_t) i], 3.0f, 1e-4f) << "the peak and its two neighbours each side, " << i;
    EXPECT_NEAR (g[1003], 4.5f, 1e-4f);
    EXPECT_NEAR (g[997], 4.5f, 1e-4f);
    EXPECT_NEAR (g[1004], std::min (g[0], 6.0f), 1e-4f);

    for (size_t i = 1; i < g.size(); ++i)
        ASSERT_LE (std::abs (g[i] - g[i - 1]), peakSlopeDb + 1e-4f) << i;
    for (size_t i = 0; i < g.size(); ++i)
        ASSERT_LE (b.peaks[i] + g[i], -2.0f + 1e-4f) << i;

    // The ceiling on its own, table by table.
    const LoudnessTargets t;
    const std::vector<float> flat (9, 10.0f);
    const std::vector<float> peaks { -100, -100, -100, -100, -4, -100, -100, -100, -100 };
    EXPECT_EQ (applyPeakCeiling (flat, peaks, t), (std::vector<float> { 5.0f, 3.5f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 3.5f, 5.0f }));
    EXPECT_EQ (applyPeakCeiling (std::vector<float> (3, 50.0f), std::vector<float> (3, -100.0f), t),
               (std::vector<float> (3, maxCurveGainDb)));
}

TEST (LoudnessCurve, EvenOutBeyondTheTolerance)
{
    LoudnessTargets t = plainTargets();
    t.evenOut = true;
    t.integrated = -30.0f; // far under every ceiling

    // A passage set a given distance from the voice's overall level (found
    // by moving it until the mean it changes settles), long enough that its
    // middle is judged by itself alone and kept by the smoothing.
    const auto passageAt = [] (float belowOverall, int passage, int total)
    {
        Blocks b (total, -25.0f, -60.0f);
        for (int round = 0; round < 30; ++round)
            b.set (total / 2 - passage / 2, total / 2 + passage / 2, meanLoudness (b.loudness) - belowOverall, -60.0f);
        return b;
    };

    // The evened gain of a level against the overall level, as the leveler
    // judges it: the part beyond the tolerance, within the largest boost and cut.
    const auto evened = [&] (float overall, float level)
    {
        const auto d = overall - level;
        const auto e = std::max (0.0f, std::abs (d) - t.tolerance);
        return std::clamp (d < 0 ? -e : e, -t.maxCut, t.maxBoost);
    };

    const struct Case
    {
        const char* name;
        Blocks blocks;
        float passageGain; // the passage's own evened gain, dB
    } cases[] = {
        { "1.5 dB under: inside the tolerance", passageAt (1.5f, 2000, 12000), 0.0f },
        { "5 dB under: lifted by 3", passageAt (5.0f, 2000, 12000), 3.0f },
        { "1.5 dB over: inside the tolerance", passageAt (-1.5f, 2000, 12000), 0.0f },
        { "5 dB over: lowered by 3", passageAt (-5.0f, 2000, 12000), -3.0f },
        { "30 dB under: lifted by the largest boost", passageAt (30.0f, 2000, 12000), 18.0f },
        // 40 dB over the rest, in a 30th of the blocks: 17 dB over the overall level.
        { "far over: lowered by the largest cut", [] { Blocks b (30000, -45.0f, -60.0f); b.set (14700, 15300, -5.0f, -60.0f); return b; }(), -12.0f },
    };

    for (const auto& c : cases)
    {
        const auto& b = c.blocks;
        const auto mid = b.loudness.size() / 2;
        const auto overall = meanLoudness (b.loudness);
        ASSERT_NEAR (evened (overall, b.loudness[mid]), c.passageGain, 1e-3f) << c.name;

        const auto g = b.curve (t).gainDb;
        EXPECT_NEAR (g[mid] - g[100], c.passageGain - evened (overall, b.loudness[100]), 0.01f) << c.name;
    }
}

TEST (LoudnessCurve, StrayPeaks)
{
    LoudnessTargets t = plainTargets();
    t.tameStrays = true;
    t.integrated = -30.0f; // far under the ceiling

    Blocks b (3000, -25.0f, -12.0f);
    for (int i = 0; i < 3000; ++i)
        b.peaks[(size_t) i] = -12.0f - (float) (i % 7); // the voice's peaks: -18 .. -12
    b.peaks[1500] = -2.0f;                               // one stands 10 dB above the loud ones

    const auto curve = b.curve (t);
    ASSERT_EQ (curve.strays.size(), 1u);
    const auto [first, end] = curve.strays[0];
    EXPECT_LE (first, 1500);
    EXPECT_GT (end, 1500);
    EXPECT_LT (end - first, 28) << "the cut spreads 13 blocks either side at most";

    // The cut at the peak: 10 dB above the 90th percentile (-12), less the 4 dB allowance.
    EXPECT_NEAR (curve.gainDb[1000] - curve.gainDb[1500], 6.0f, 0.05f);

    // Fewer than 50 speech peaks: nothing is tamed.
    Blocks few (3000, -25.0f, -12.0f);
    std::fill (few.speech.begin(), few.speech.end(), 0);
    std::fill (few.speech.begin(), few.speech.begin() + 49, 1);
    few.peaks[1500] = -2.0f;
    const auto untamed = few.curve (t);
    EXPECT_TRUE (untamed.strays.empty());
    EXPECT_NEAR (untamed.gainDb[1000], untamed.gainDb[1500], 0.01f);
}

TEST (LoudnessCurve, ShortTermCapAndTheBoundedLoop)
{
    // A loud stretch over a 3 s short-term cap of -20 LUFS is held under it.
    LoudnessTargets t = plainTargets();
    t.shortTermOn = true;
    t.shortTerm = -20.0f;
    t.integrated = -24.0f;

    Blocks b (6000, -30.0f, -40.0f);
    b.set (3000, 3600, -20.0f, -40.0f);
    const auto curve = b.curve (t);
    const auto m = measureLoudness (b.loudness, b.peaks, {}, true, curve.gainDb);
    EXPECT_LE (m.shortTermMaxLufs, -20.0f + 0.2f);

    // Each round's cut fades at 0.05 dB a block.
    for (size_t i = 1; i < curve.gainDb.size(); ++i)
        ASSERT_LE (std::abs (curve.gainDb[i] - curve.gainDb[i - 1]), 0.05f * maxTargetRounds + 1e-4f) << i;

    // A cut pause keeps the cut of the block before it; so does a muted one.
    const std::vector<float> gains (150, 0.0f);
    std::vector<float> loudness (150, -30.0f);
    std::fill (loudness.begin() + 50, loudness.begin() + 60, -10.0f);
    std::vector<std::uint8_t> mask (150, 1);
    std::fill (mask.begin() + 60, mask.begin() + 70, 0);
    LoudnessTargets cap = t;
    cap.momentary = true;
    const auto cuts = shortTermCuts (gains, loudness, mask, cap);
    ASSERT_GT (cuts[59], 0.0f);
    for (int i = 60; i < 70; ++i)
        EXPECT_EQ (cuts[(size_t) i], cuts[59]) << i;
    for (int i = 1; i < 150; ++i)
        ASSERT_LE (std::abs (cuts[(size_t) i] - cuts[(size_t) i - 1]), 0.05f + 1e-5f) << i;
    EXPECT_EQ (shortTermCuts (gains, loudness, mask, plainTargets()), std::vector<float> (150, 0.0f));

    // A cap that fights the target: the loop ends after its eight rounds with
    // gains that stay finite and under 40 dB.
    LoudnessTargets fight = t;
    fight.integrated = -10.0f;
    fight.shortTerm = -36.0f;
    const auto fought = b.curve (fight);
    for (auto g : fought.gainDb)
    {
        ASSERT_TRUE (std::isfinite (g));
        ASSERT_LE (g, maxCurveGainDb);
    }
}
