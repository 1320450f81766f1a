#include "analysis/AutoThreshold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<float> repeated (float level, int count)
{
    return std::vector<float> (static_cast<std::size_t> (count), level);
}

std::vector<float> operator+ (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

/** Block levels from a histogram: count of blocks per whole dB below full scale. */
std::vector<float> fromHistogram (const std::map<int, int>& histogram)
{
    std::vector<float> levels;
    for (auto [dbBelow, count] : histogram)
        levels = levels + repeated (static_cast<float> (-dbBelow), count);
    return levels;
}

std::map<int, int> operator+ (std::map<int, int> a, const std::map<int, int>& b)
{
    for (auto [k, v] : b)
        a[k] += v;
    return a;
}

// Populations of blocks spread over a few dB, as speech, a leak or a room make them.
const std::map<int, int> speaker { { 9, 5 }, { 10, 10 }, { 11, 20 }, { 12, 30 }, { 13, 20 }, { 14, 10 }, { 15, 5 } };
const std::map<int, int> leak { { 27, 2 }, { 28, 10 }, { 29, 15 }, { 30, 20 }, { 31, 15 }, { 32, 10 }, { 33, 5 } };
const std::map<int, int> room { { 52, 5 }, { 53, 10 }, { 54, 20 }, { 55, 30 }, { 56, 20 }, { 57, 10 }, { 58, 5 } };
} // namespace

TEST (AutoThreshold, PercentileOfFindsTheRankedValue)
{
    std::vector<float> v { 5, 1, 4, 2, 3 };
    EXPECT_EQ (percentileOf (v, 0.0), 1.0f);
    EXPECT_EQ (percentileOf (v, 0.5), 3.0f);
    EXPECT_EQ (percentileOf (v, 0.74), 3.0f) << "the index is truncated: floor(4 x 0.74) = 2";
    EXPECT_EQ (percentileOf (v, 1.0), 5.0f);
    EXPECT_EQ (percentileOf (v, 7.0), 5.0f) << "fractions are limited to 0 .. 1";
    EXPECT_EQ (percentileOf (v, -1.0), 1.0f);
    std::vector<float> empty;
    EXPECT_EQ (percentileOf (empty, 0.5), -100.0f);
}

TEST (AutoThreshold, PercentileRule)
{
    struct Case
    {
        const char* name;
        std::vector<float> levels;
        float expected;
    };
    std::vector<float> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back (-50.0f + static_cast<float> (i)); // -50 .. -41

    const Case cases[] = {
        { "nothing", {}, -45.0f },
        { "nine levels are too few", repeated (-30.0f, 9) + repeated (-100.0f, 50), -45.0f },
        // p10 = -50 (the smallest), p95 = -42 (the ninth): -50 + max(8/4, 6) = -44.
        { "ten levels are enough", ten, -44.0f },
        { "all at -60: 6 dB above", repeated (-60.0f, 40), -54.0f },
        { "silent blocks are left out", repeated (-20.0f, 50) + repeated (-100.0f, 50) + repeated (-99.0f, 50), -14.0f },
        // -90 + max(85/4, 6) = -68.75, but never more than 35 dB below the loud end.
        { "35 dB below the loud end at most", repeated (-90.0f, 50) + repeated (-5.0f, 50), -40.0f },
        { "a quarter of the way up", repeated (-60.0f, 50) + repeated (-20.0f, 50), -50.0f },
        { "never below -80", repeated (-95.0f, 40), -80.0f },
        { "never above -6", repeated (-3.0f, 40), -6.0f },
        // Damaged levels take no part: what is left is nine levels.
        { "NaN and infinity are left out", repeated (-30.0f, 9) + std::vector<float> { kNaN, kInf, -kInf }, -45.0f },
        { "NaN and infinity beside enough levels", ten + std::vector<float> { kNaN, kInf, kInf, kInf }, -44.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (pickThresholdFromPercentiles (c.levels), c.expected) << c.name;
}

TEST (AutoThreshold, HistogramValley)
{
    struct Case
    {
        const char* name;
        std::vector<float> levels;
        float expected;
        bool fromValley; // false: the percentile rule's answer
    };
    // Quiet, with a gap at 22 .. 26 dB below full scale that the smoothing turns into
    // a valley at 24 between the speaker (12) and the leak (30).
    const std::map<int, int> betweenWithGap { { 16, 4 }, { 17, 4 }, { 18, 4 }, { 19, 4 }, { 20, 4 }, { 21, 4 } };
    std::map<int, int> filled;
    for (int k = 16; k <= 26; ++k)
        filled[k] = 12;

    const Case cases[] = {
        { "speaker, leak and room", fromHistogram (speaker + leak + room + betweenWithGap), -24.0f, true },
        { "fewer than 100 levels", fromHistogram ({ { 12, 40 }, { 30, 20 }, { 55, 30 } }), -44.25f, false },
        { "no leak: two populations", fromHistogram (speaker + room), -44.5f, false },
        { "valley not deep enough", fromHistogram (speaker + leak + room + filled), -44.0f, false },
        // Two pairs that differ only in the distance between the first two peaks.
        { "peaks 7 dB apart", fromHistogram (room + std::map<int, int> { { 13, 10 }, { 20, 5 }, { 21, 40 } }), -45.25f, false },
        { "peaks 8 dB apart", fromHistogram (room + std::map<int, int> { { 13, 10 }, { 21, 5 }, { 22, 40 } }), -17.0f, true },
        { "a valley at 84 dB is held at -80",
          fromHistogram ({ { 74, 5 }, { 75, 10 }, { 76, 20 }, { 77, 30 }, { 78, 20 }, { 79, 10 }, { 80, 5 }, { 88, 5 }, { 89, 10 }, { 90, 20 }, { 91, 30 }, { 92, 20 }, { 93, 10 }, { 94, 5 }, { 97, 20 } }),
          -80.0f, true },
        { "a valley at 3 dB is held at -6", fromHistogram (room + std::map<int, int> { { 4, 10 }, { 9, 5 }, { 11, 40 } }), -6.0f, true },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (pickAutoThreshold (c.levels), c.expected) << c.name;
        if (! c.fromValley)
        {
            EXPECT_EQ (pickThresholdFromPercentiles (c.levels), c.expected) << c.name;
        }
    }

    EXPECT_EQ (pickAutoThreshold ({}), -45.0f);

    // Levels of +0.5 dB and more, silence and damaged levels stay out of the histogram.
    const auto base = fromHistogram (speaker + leak + room + betweenWithGap);
    const auto noisy = base + repeated (0.5f, 300) + repeated (-100.0f, 300) + repeated (kNaN, 300) + repeated (kInf, 300);
    EXPECT_EQ (pickAutoThreshold (noisy), -24.0f);
}
