/*
 * Tests the statistics gathered block by block: which 2048-sample blocks count and in which level
 * bucket, the noise profile taken from the quietest blocks, the speech spectrum from the loudest,
 * and formants measured only on voiced blocks. Most cases feed constant blocks. Through the
 * window, a constant block's power sits in bin 0 as a value that can be worked out exactly, so
 * each expected spectrum is a plain mean of those values. Each block is passed as an array of
 * channel pointers. fillSpectra then writes a noise spectrum per channel and one speech spectrum
 * shared by all channels into a CleanupFeatures record.
 */
#include "SyntheticVoice.h"
#include "analysis/BlockStatistics.h"
#include "analysis/HannWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vellora;

namespace
{
// 2048 samples give 1025 spectrum bins (size / 2 + 1), the length the spectra are checked against.
constexpr int size = 2048;

/** A constant block at a level: its mean square is exactly the level's. */
std::vector<float> constantAt (double levelDb) { return std::vector<float> (size, static_cast<float> (std::pow (10.0, levelDb / 20.0))); }

/** |X[0]|^2 of a constant block of amplitude a through the square-root Hann window. */
double dcPower (float a)
{
    // A constant a through window w gives X[0] = a times the sum of w, so its power is a² times
    // that sum squared.
    double sum = 0.0;
    for (const float w : makeHannWindow (size, true))
        sum += w;
    return double (a) * a * sum * sum;
}

// Pitch 0 and voicing 0 mean the blocks fed here never produce a formant measurement.
void feed (BlockStatistics& statistics, const std::vector<float>& block, int times = 1)
{
    const float* pointer = block.data();
    for (int i = 0; i < times; ++i)
        statistics.processBlock (&pointer, 0.0f, 0.0f);
}

int counted (const BlockStatistics& statistics)
{
    int n = 0;
    for (int q = 0; q < BlockStatistics::bucketCount; ++q)
        n += statistics.countInBucket (q);
    return n;
}
} // namespace

// The expected buckets fit 2 dB steps upward from -120 dB, rounded down, with 59 as the top
// bucket. For example, -59 dB gives (120 - 59) / 2 = 30.5, which is bucket 30, and 0 dB or louder
// stays in 59.
TEST (BlockStatistics, LevelBuckets)
{
    struct Case
    {
        float levelDb;
        int bucket;
    };
    const Case cases[] = { { -100.0f, 10 }, { -101.0f, 9 }, { -119.9f, 0 }, { -60.0f, 30 }, { -59.0f, 30 },
                           { -58.0f, 31 }, { -2.1f, 58 }, { 0.0f, 59 }, { 12.0f, 59 } };
    for (const auto& c : cases)
        EXPECT_EQ (BlockStatistics::bucketFor (c.levelDb), c.bucket) << c.levelDb << " dB";
}

TEST (BlockStatistics, WhichBlocksCount)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        std::vector<float> block;
        int bucket; // -1: counts nowhere
    };
    auto withNan = constantAt (-30.0);
    withNan[100] = nan;
    auto withInfinity = constantAt (-30.0);
    withInfinity[7] = -infinity;
    // Only finite blocks above -120 dB count. A single NaN or infinite sample keeps the whole
    // block out.
    const Case cases[] = {
        { "-100 dB", constantAt (-100.0), 10 },
        { "-101 dB", constantAt (-101.0), 9 },
        { "digital silence", std::vector<float> (size, 0.0f), -1 },
        { "at -120 dB", constantAt (-120.0), -1 },
        { "a NaN sample", withNan, -1 },
        { "an infinite sample", withInfinity, -1 },
    };
    for (const auto& c : cases)
    {
        BlockStatistics statistics (1, 48000.0, size);
        feed (statistics, c.block);
        EXPECT_EQ (counted (statistics), c.bucket < 0 ? 0 : 1) << c.what;
        if (c.bucket >= 0)
        {
            EXPECT_EQ (statistics.countInBucket (c.bucket), 1) << c.what;
        }
    }
}

TEST (BlockStatistics, NoiseProfileFromTheQuietestAndSpeechFromTheLoudest)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<double, int>> blocks; // level dB, count
        bool noise, speech;
        std::vector<double> noiseLevels, speechLevels; // the blocks each one averages
    };
    // Three blocks give neither spectrum and four give both. When -101 dB and -100 dB blocks are
    // mixed, both spectra average only the four -100 dB blocks.
    const Case cases[] = {
        // 100 blocks: the noise profile needs 15 and takes the quietest two buckets
        // whole (20 blocks); the speech spectrum needs 30 and gets the loud bucket's 80.
        { "100 blocks", { { -90.0, 10 }, { -80.0, 10 }, { -20.0, 80 } }, true, true,
          { -90.0, -90.0, -90.0, -90.0, -90.0, -90.0, -90.0, -90.0, -90.0, -90.0,
            -80.0, -80.0, -80.0, -80.0, -80.0, -80.0, -80.0, -80.0, -80.0, -80.0 },
          { -20.0 } },
        { "3 blocks", { { -40.0, 3 } }, false, false, {}, {} },
        { "4 blocks", { { -40.0, 4 } }, true, true, { -40.0 }, { -40.0 } },
        // Blocks below -100 dB count for the speech spectrum, never for the noise profile.
        { "4 blocks at -101 dB", { { -101.0, 4 } }, false, true, {}, { -101.0 } },
        { "3 at -101 dB, 4 at -100 dB", { { -101.0, 3 }, { -100.0, 4 } }, true, true, { -100.0 }, { -100.0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BlockStatistics statistics (1, 48000.0, size);
        for (const auto& [level, count] : c.blocks)
            feed (statistics, constantAt (level), count);
        CleanupFeatures record;
        statistics.fillSpectra (record);

        // noisePower holds one 1025-bin spectrum per channel, while speechPower is a single
        // 1025-bin spectrum.
        ASSERT_EQ (record.noisePower.size(), c.noise ? 1u : 0u);
        ASSERT_EQ (record.speechPower.size(), c.speech ? 1025u : 0u);
        ASSERT_EQ (record.speechDb.size(), c.speech ? 1025u : 0u);
        // Power is averaged in the linear domain, not in dB, as the expected values are built
        // here.
        const auto meanDc = [] (const std::vector<double>& levels)
        {
            double sum = 0.0;
            for (const auto l : levels)
                sum += dcPower (static_cast<float> (std::pow (10.0, l / 20.0)));
            return sum / static_cast<double> (levels.size());
        };
        if (c.noise)
        {
            ASSERT_EQ (record.noisePower[0].size(), 1025u);
            EXPECT_NEAR (record.noisePower[0][0], meanDc (c.noiseLevels), 1e-5 * meanDc (c.noiseLevels));
        }
        if (c.speech)
        {
            EXPECT_NEAR (record.speechPower[0], meanDc (c.speechLevels), 1e-5 * meanDc (c.speechLevels));
            // The 1e-20 keeps the dB value finite for an all-zero power.
            EXPECT_NEAR (record.speechDb[0], 10.0 * std::log10 (meanDc (c.speechLevels) + 1e-20), 1e-3);
        }
    }
}

TEST (BlockStatistics, SameLevelEverywhereGivesTheSameProfileAndSpeech)
{
    BlockStatistics statistics (1, 48000.0, size);
    for (unsigned seed = 0; seed < 20; ++seed)
    {
        auto block = test::whiteNoise (size, 0.00194f, seed); // about -59 dB
        feed (statistics, block);
    }
    // All 20 blocks fall in bucket 30 (-60 to -58 dB). Noise and speech are therefore built from
    // the same blocks and come out equal.
    EXPECT_EQ (statistics.countInBucket (30), 20);
    CleanupFeatures record;
    statistics.fillSpectra (record);
    ASSERT_EQ (record.noisePower.size(), 1u);
    EXPECT_EQ (record.noisePower[0], record.speechPower);
}

TEST (BlockStatistics, StereoGivesTwoNoiseSpectraAndOneSpeechSpectrum)
{
    BlockStatistics statistics (2, 48000.0, size);
    const auto left = constantAt (-30.0), right = constantAt (-40.0);
    const float* pointers[] = { left.data(), right.data() };
    for (int i = 0; i < 4; ++i)
        statistics.processBlock (pointers, 0.0f, 0.0f);
    CleanupFeatures record;
    statistics.fillSpectra (record);
    ASSERT_EQ (record.noisePower.size(), 2u);
    EXPECT_NEAR (record.noisePower[0][0], dcPower (left[0]), 1e-5 * dcPower (left[0]));
    EXPECT_NEAR (record.noisePower[1][0], dcPower (right[0]), 1e-5 * dcPower (right[0]));
    const double mean = 0.5 * (dcPower (left[0]) + dcPower (right[0]));
    // The speech spectrum averages the two channels' powers, (left + right) / 2 at bin 0.
    EXPECT_NEAR (record.speechPower[0], mean, 1e-5 * mean);
}

TEST (BlockStatistics, FormantsOfVoicedBlocksOnly)
{
    const auto vowel = test::syntheticVowel (48000.0, 120.0, { 700.0, 1220.0, 2600.0, 3500.0 }, 0.2);
    const float* block = vowel.data() + 4096;
    struct Case
    {
        float pitch, voicing;
        bool measured;
    };
    // A voicing of 0.9 is measured while 0.7 is not, and pitch 0 is refused even at 0.95 voicing.
    const Case cases[] = { { 120.0f, 0.9f, true }, { 120.0f, 0.7f, false }, { 0.0f, 0.95f, false } };
    for (const auto& c : cases)
    {
        BlockStatistics statistics (1, 48000.0, size);
        statistics.processBlock (&block, c.pitch, c.voicing);
        ASSERT_EQ (statistics.formantMeasurements().size(), c.measured ? 1u : 0u) << c.pitch << " Hz, voicing " << c.voicing;
        if (c.measured)
        {
            const auto& m = statistics.formantMeasurements()[0];
            EXPECT_NEAR (m.formantHz[0], 700.0f, 70.0f);
            double sum = 0.0;
            for (int i = 0; i < size; ++i)
                sum += double (block[i]) * block[i];
            // The level is the mean square of the raw, unwindowed block in dB.
            EXPECT_NEAR (m.levelDb, 10.0 * std::log10 (sum / size), 1e-4);
        }
    }
}
