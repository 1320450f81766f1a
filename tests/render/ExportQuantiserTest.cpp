#include "render/ExportQuantiser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
std::vector<float> quantised (ExportQuantiser& q, std::vector<float> samples)
{
    float* channel = samples.data();
    q.process (&channel, 1, (std::int32_t) samples.size());
    return samples;
}
} // namespace

TEST (ExportQuantiser, FullScaleZeroAndNonFiniteSamplesByDepth)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int depth;
        float in, out;
        std::uint64_t clipped;
    };
    const Case cases[] = {
        { 16, 1.0f, 32767.0f / 32768.0f, 1 },
        { 16, -1.0f, -32767.0f / 32768.0f, 1 },
        { 16, 0.0f, 0.0f, 0 },
        { 16, nan, 0.0f, 0 },
        { 16, -inf, 0.0f, 0 },
        { 24, 1.0f, 8388607.0f / 8388608.0f, 1 },
        { 24, -2.5f, -8388607.0f / 8388608.0f, 1 },
        { 24, 0.1f, (float) (std::round (0.1f * 8388608.0) / 8388608.0), 0 },
        { 24, 2.5f / 8388608.0f, 3.0f / 8388608.0f, 0 },  // halves away from zero
        { 24, -2.5f / 8388608.0f, -3.0f / 8388608.0f, 0 },
        // Just under half a step rounds to nothing (a half added in single
        // precision would round the sum up to a whole step).
        { 24, std::nextafter (0.5f, 0.0f) / 8388608.0f, 0.0f, 0 },
        { 24, -std::nextafter (0.5f, 0.0f) / 8388608.0f, 0.0f, 0 },
        { 24, std::nextafter (1.5f, 0.0f) / 8388608.0f, 1.0f / 8388608.0f, 0 },
        { 24, 8388607.5f / 8388608.0f, 8388607.0f / 8388608.0f, 1 }, // half a step over the largest code
        { 24, -1.0f, -8388607.0f / 8388608.0f, 1 },
        { 24, inf, 0.0f, 0 },
        { 32, 1.0f, 1.0f, 0 },
        { 32, 3.5f, 3.5f, 0 },
        { 32, 0.123456789f, 0.123456789f, 0 },
        { 32, nan, 0.0f, 0 },
        { 32, inf, 0.0f, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.depth) + "-bit, in " + std::to_string (c.in));
        ExportQuantiser q (c.depth, 1);
        const auto out = quantised (q, { c.in });
        EXPECT_EQ (out[0], c.out);
        EXPECT_FALSE (std::signbit (out[0]) && c.out == 0.0f);
        EXPECT_EQ (q.getClippedSamples(), c.clipped);

        // A block of them takes the path that rounds several samples at once.
        ExportQuantiser block (c.depth, 1);
        for (const auto sample : quantised (block, std::vector<float> (11, c.in)))
        {
            EXPECT_EQ (sample, c.out);
            EXPECT_FALSE (std::signbit (sample) && c.out == 0.0f);
        }
        EXPECT_EQ (block.getClippedSamples(), 11 * c.clipped);
    }
}

TEST (ExportQuantiser, SixteenBitDitherIsTriangularAndUnbiasedWhereverTheSampleLies)
{
    // With triangular dither of +-1 step the rounding error has mean 0 and a
    // power of 1/4 step squared (1/6 of the dither, 1/12 of the rounding),
    // however far the sample lies from a step: the noise is half a step RMS,
    // -96.3 dB below full scale, and does not follow the signal. Plain
    // rounding would give an error that depends on the offset.
    constexpr int count = 200000;
    constexpr double step = 1.0 / 32768.0;
    for (double offset : { 0.1, 0.25, 0.5, 0.77, 0.97 })
    {
        SCOPED_TRACE ("offset " + std::to_string (offset));
        ExportQuantiser q (16, 1);
        const double value = (1000.0 + offset) * step;
        const auto out = quantised (q, std::vector<float> (count, (float) value));

        double sum = 0.0, power = 0.0;
        for (float y : out)
        {
            const double e = (y - (float) value) / step;
            ASSERT_LT (std::abs (e), 1.5);
            ASSERT_EQ (std::round (y / step), y / step); // on the 16-bit grid
            sum += e;
            power += e * e;
        }
        const double mean = sum / count;
        EXPECT_NEAR (mean, 0.0, 0.005);
        EXPECT_NEAR (power / count, 0.25, 0.005);
        EXPECT_NEAR (10.0 * std::log10 (power / count * step * step), -96.3, 0.1);
    }
}

TEST (ExportQuantiser, SixteenBitDitherHasATriangularShape)
{
    // A sample a quarter step above code 12 comes out as 11, 12 or 13: with a
    // triangle of +-1 step the shares are 1/32, 22/32 and 9/32 (a flat +-1
    // step would give 4/32, 16/32 and 12/32).
    constexpr int count = 400000;
    constexpr double step = 1.0 / 32768.0;
    ExportQuantiser q (16, 1);
    const auto out = quantised (q, std::vector<float> (count, (float) (12.25 * step)));
    int codes[3] {};
    for (float y : out)
    {
        const auto code = std::lround (y / step);
        ASSERT_TRUE (code >= 11 && code <= 13) << code;
        ++codes[code - 11];
    }
    EXPECT_NEAR ((double) codes[0] / count, 1.0 / 32.0, 0.003);
    EXPECT_NEAR ((double) codes[1] / count, 22.0 / 32.0, 0.003);
    EXPECT_NEAR ((double) codes[2] / count, 9.0 / 32.0, 0.003);
}

TEST (ExportQuantiser, SamplesOnTheStepsGetNoDitherAndDrawNothing)
{
    constexpr double step = 1.0 / 32768.0;
    const float a = (float) (0.3 * step + 100 * step), b = (float) (-0.6 * step - 5000 * step);

    // Zeros and samples that already are 16-bit codes stay as they are and
    // leave the generator where it was: the other samples come out as if
    // they had not been there.
    ExportQuantiser plain (16, 1), mixed (16, 1);
    const auto expected = quantised (plain, { a, b, a, b });
    const float onStep = (float) (-1234 * step);
    const auto got = quantised (mixed, { 0.0f, a, onStep, b, 0.0f, a, onStep, b });
    EXPECT_EQ (got, (std::vector<float> { 0.0f, expected[0], onStep, expected[1], 0.0f, expected[2], onStep, expected[3] }));
}

TEST (ExportQuantiser, ChannelsHaveTheirOwnSeedsAndTwoQuantisersAgree)
{
    EXPECT_EQ (ExportQuantiser::seedOf (0), 0x9E3779B9u);
    EXPECT_EQ (ExportQuantiser::seedOf (1), 0x9E3779B9u + 7919u);

    std::vector<float> left (3000), right (3000);
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = 0.25f * (float) std::sin (0.01 * (double) i);

    const auto run = [&] (int blockSize)
    {
        ExportQuantiser q (16, 2);
        auto l = left, r = right;
        for (std::size_t pos = 0; pos < l.size(); pos += (std::size_t) blockSize)
        {
            float* channels[] = { l.data() + pos, r.data() + pos };
            q.process (channels, 2, (std::int32_t) std::min<std::size_t> ((std::size_t) blockSize, l.size() - pos));
        }
        return std::pair { l, r };
    };

    const auto [l1, r1] = run (3000);
    const auto [l2, r2] = run (7);
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);
    EXPECT_NE (l1, r1); // the same signal gets different dither on each side
}
