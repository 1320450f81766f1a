// The loudness measurement's edges: what the block mask lets in, short
// results, the gates, and gain offsets.

#include "analysis/LoudnessMeasurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vellora;

namespace
{
/** A level block pattern: `count` blocks at a loudness, then the next run. */
std::vector<float> runs (std::initializer_list<std::pair<int, float>> list)
{
    std::vector<float> v;
    for (const auto& [count, lufs] : list)
        v.insert (v.end(), (size_t) count, lufs);
    return v;
}
} // namespace

TEST (LoudnessMeasurement, PowersWindowsAndLevels)
{
    EXPECT_EQ (powerToLufs (0.0), -100.0f);
    EXPECT_EQ (powerToLufs (-1.0), -100.0f);
    EXPECT_NEAR (powerToLufs (1.0), -0.691f, 1e-6f);
    EXPECT_NEAR (powerToLufs (0.01), -20.691f, 1e-5f);

    // Block powers: silent and unmeasured blocks are 0, left-out blocks skipped.
    const std::vector<float> loudness { -20.691f, -100.0f, -30.691f, -20.691f, -150.0f };
    const std::vector<std::uint8_t> mask { 1, 1, 0, 2, 1 };
    std::vector<std::int32_t> indexes;
    const auto powers = blockPowers (loudness, mask, {}, &indexes);
    ASSERT_EQ (powers.size(), 4u);
    EXPECT_NEAR (powers[0], 0.01, 1e-9);
    EXPECT_EQ (powers[1], 0.0);
    EXPECT_EQ (powers[2], 0.0) << "a muted block counts as silence";
    EXPECT_EQ (powers[3], 0.0);
    EXPECT_EQ (indexes, (std::vector<std::int32_t> { 0, 1, 3, 4 }));

    // Offsets raise the power; a mask shorter than the blocks leaves the rest out.
    const std::vector<float> offsets { 10.0f };
    const auto raised = blockPowers (loudness, std::vector<std::uint8_t> { 1 }, offsets);
    ASSERT_EQ (raised.size(), 1u);
    EXPECT_NEAR (raised[0], 0.1, 1e-8);

    // Window means: whole windows only, one mean of all for a short list.
    const std::vector<double> p { 1, 2, 3, 4, 5 };
    EXPECT_EQ (windowMeans (p, 2, 2), (std::vector<double> { 1.5, 3.5 }));
    EXPECT_EQ (windowMeans (p, 5, 1), (std::vector<double> { 3.0 }));
    EXPECT_EQ (windowMeans (p, 9, 10), (std::vector<double> { 3.0 }));
    EXPECT_TRUE (windowMeans ({}, 4, 1).empty());
}

TEST (LoudnessMeasurement, EdgeCases)
{
    const auto loud = runs ({ { 600, -20.0f } });
    const std::vector<float> peaks (600, -3.0f);

    struct Case
    {
        const char* name;
        std::vector<float> loudness;
        std::vector<std::uint8_t> mask;
        bool gate;
        bool measured;
        float integrated, shortTerm, momentary, truePeak;
    };
    const Case cases[] = {
        { "nothing let in", loud, std::vector<std::uint8_t> (600, 0), true, false, -100.0f, -100.0f, -100.0f, -100.0f },
        { "every block muted", loud, std::vector<std::uint8_t> (600, 2), true, true, -100.0f, -100.0f, -100.0f, -100.0f },
        { "under 40 blocks: one window of all", runs ({ { 20, -20.0f } }), {}, true, true, -20.0f, -20.0f, -20.0f, -3.0f },
        { "under 300 blocks: one short-term window",
          runs ({ { 100, -20.0f }, { 100, -30.0f } }), {}, false, true,
          powerToLufs ((std::pow (10.0, (-20.0 + 0.691) / 10) + std::pow (10.0, (-30.0 + 0.691) / 10)) / 2),
          powerToLufs ((std::pow (10.0, (-20.0 + 0.691) / 10) + std::pow (10.0, (-30.0 + 0.691) / 10)) / 2),
          -20.0f, -3.0f },
        { "all below the absolute gate", runs ({ { 600, -75.0f } }), {}, true, true, -100.0f, -75.0f, -75.0f, -3.0f },
        { "the same without the gate", runs ({ { 600, -75.0f } }), {}, false, true, -75.0f, -75.0f, -75.0f, -3.0f },
        // 27 gating windows wholly at -20, three across the step (3/4, 1/2 and
        // 1/4 at -20) pass the relative gate; the 27 at -40 do not.
        { "quiet blocks gated out", runs ({ { 300, -20.0f }, { 300, -40.0f } }), {}, true, true,
          (float) (-20.0 + 10.0 * std::log10 ((27.0 + 0.7525 + 0.505 + 0.2575) / 30.0)), -20.0f, -20.0f, -3.0f },
        { "cut pauses leave, muted ones count as silence",
          runs ({ { 300, -20.0f }, { 300, -20.0f } }),
          [] { std::vector<std::uint8_t> m (600, 1); std::fill (m.begin() + 300, m.end(), 2); return m; }(),
          false, true, -23.0103f, -20.0f, -20.0f, -3.0f },
    };

    for (const auto& c : cases)
    {
        const std::vector<float> tp (c.loudness.size(), -3.0f);
        const auto m = measureLoudness (c.loudness, tp, c.mask, c.gate);
        EXPECT_EQ (m.measured, c.measured) << c.name;
        EXPECT_NEAR (m.integratedLufs, c.integrated, 0.001f) << c.name;
        EXPECT_NEAR (m.shortTermMaxLufs, c.shortTerm, 0.001f) << c.name;
        EXPECT_NEAR (m.momentaryMaxLufs, c.momentary, 0.001f) << c.name;
        EXPECT_NEAR (m.truePeakMaxDb, c.truePeak, 0.001f) << c.name;
    }
}

TEST (LoudnessMeasurement, OffsetsRangeAndPeaksOfPlayingBlocksOnly)
{
    // A programme with a spread of levels: 1 dB on every block moves every
    // loudness figure and the true peak by 1 dB, and leaves the range.
    std::vector<float> loudness, peaks;
    for (int i = 0; i < 3000; ++i)
    {
        loudness.push_back (-25.0f + 8.0f * (float) std::sin (i * 0.003));
        peaks.push_back (-10.0f + 3.0f * (float) std::sin (i * 0.01));
    }
    const auto base = measureLoudness (loudness, peaks, {}, true);
    const auto up = measureLoudness (loudness, peaks, {}, true, std::vector<float> (3000, 1.0f));
    EXPECT_NEAR (up.integratedLufs - base.integratedLufs, 1.0f, 1e-3f);
    EXPECT_NEAR (up.shortTermMaxLufs - base.shortTermMaxLufs, 1.0f, 1e-3f);
    EXPECT_NEAR (up.momentaryMaxLufs - base.momentaryMaxLufs, 1.0f, 1e-3f);
    EXPECT_NEAR (up.truePeakMaxDb - base.truePeakMaxDb, 1.0f, 1e-5f);
    EXPECT_NEAR (up.loudnessRangeLu, base.loudnessRangeLu, 1e-3f);
    EXPECT_GT (base.loudnessRangeLu, 5.0f);

    // One short-term window above the relative gate: no range.
    const auto steady = runs ({ { 300, -20.0f }, { 5, -60.0f } });
    EXPECT_EQ (measureLoudness (steady, std::vector<float> (305, -3.0f), {}, true).loudnessRangeLu, 0.0f);

    // The loudest peak in a muted or cut pause does not count.
    std::vector<float> tp (600, -6.0f);
    tp[100] = 0.0f;
    tp[200] = -1.0f;
    std::vector<std::uint8_t> mask (600, 1);
    mask[100] = 2;
    mask[200] = 0;
    EXPECT_EQ (measureLoudness (runs ({ { 600, -20.0f } }), tp, mask, true).truePeakMaxDb, -6.0f);
}
