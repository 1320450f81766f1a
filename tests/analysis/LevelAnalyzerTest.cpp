#include "analysis/LevelAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

using vellora::LevelAnalyzer;

namespace
{
constexpr double pi = 3.141592653589793;
using Signal = std::vector<std::vector<float>>; // channel, then sample

Signal sine (int channels, double sampleRate, double hz, double amplitude, double seconds, double phase = 0.0)
{
    const auto n = static_cast<std::size_t> (seconds * sampleRate);
    Signal s (static_cast<std::size_t> (channels), std::vector<float> (n));
    for (std::size_t i = 0; i < n; ++i)
        for (auto& c : s)
            c[i] = static_cast<float> (amplitude * std::sin (2 * pi * hz * i / sampleRate + phase));
    return s;
}

Signal noise (int channels, std::size_t n, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    Signal s (static_cast<std::size_t> (channels), std::vector<float> (n));
    for (auto& c : s)
        for (auto& x : c)
            x = dist (random);
    return s;
}

/** Feeds the signal in chunks of the given sizes (repeated) and finishes. */
LevelAnalyzer analyse (const Signal& s, double sampleRate, std::vector<int> chunks = { 65536 }, float cutoff = 80.0f)
{
    LevelAnalyzer a;
    a.prepare (sampleRate, static_cast<int> (s.size()), cutoff);
    const std::size_t length = s.empty() ? 0 : s[0].size();
    std::vector<const float*> pointers (s.size());
    for (std::size_t pos = 0, k = 0; pos < length; ++k)
    {
        const auto n = std::min (length - pos, static_cast<std::size_t> (chunks[k % chunks.size()]));
        for (std::size_t c = 0; c < s.size(); ++c)
            pointers[c] = s[c].data() + pos;
        a.process (pointers.data(), static_cast<int> (s.size()), static_cast<int> (n));
        pos += n;
    }
    a.finish();
    return a;
}

/** Every result of two analyses is identical, bit for bit. */
void expectSameResults (const LevelAnalyzer& a, const LevelAnalyzer& b, const char* what)
{
    EXPECT_EQ (a.blockSize, b.blockSize) << what;
    EXPECT_EQ (a.levels, b.levels) << what;
    EXPECT_EQ (a.samplePeaks, b.samplePeaks) << what;
    EXPECT_EQ (a.truePeaks, b.truePeaks) << what;
    EXPECT_EQ (a.rms, b.rms) << what;
    EXPECT_EQ (a.highRms, b.highRms) << what;
    EXPECT_EQ (a.blockLoudness, b.blockLoudness) << what;
}

/** Magnitude in dB of a digital fourth-order Butterworth high-pass (bilinear, corner prewarped). */
double butterworthHighPassDb (double hz, double cutoff, double sampleRate)
{
    const double ratio = std::tan (pi * cutoff / sampleRate) / std::tan (pi * hz / sampleRate);
    return -10.0 * std::log10 (1.0 + std::pow (ratio, 8.0));
}

float mean (const std::vector<float>& v, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += v[i];
    return static_cast<float> (sum / static_cast<double> (to - from));
}
} // namespace

static_assert (std::is_nothrow_move_constructible_v<LevelAnalyzer>);
static_assert (! std::is_copy_constructible_v<LevelAnalyzer>);

TEST (LevelAnalyzer, BlockSizeIsTenMillisecondsRounded)
{
    EXPECT_EQ (LevelAnalyzer().blockSize, 480);
    const std::pair<double, int> cases[] = {
        { 48000.0, 480 }, { 44100.0, 441 }, { 22050.0, 221 }, { 96000.0, 960 }, { 8000.0, 80 },
        { 150.0, 2 },     { 149.0, 1 },     { 100.0, 1 },     { 10.0, 1 },
    };
    for (auto [rate, expected] : cases)
    {
        LevelAnalyzer a;
        a.prepare (rate, 1, 80.0f);
        EXPECT_EQ (a.blockSize, expected) << rate << " Hz";
    }
}

TEST (LevelAnalyzer, AThousandSamplesMakeTwoFullBlocksAndOnePartial)
{
    const auto s = noise (1, 1000, 1);
    LevelAnalyzer a;
    a.prepare (48000.0, 1, 80.0f);
    const float* p = s[0].data();
    a.process (&p, 1, 1000);
    EXPECT_EQ (a.levels.size(), 2u) << "the partial block waits for finish";
    EXPECT_TRUE (a.truePeaks.empty());
    a.finish();
    for (const auto* v : { &a.levels, &a.samplePeaks, &a.truePeaks, &a.rms, &a.highRms, &a.blockLoudness })
        EXPECT_EQ (v->size(), 3u);
}

TEST (LevelAnalyzer, SilenceAndTheQuietestLevel)
{
    auto s = Signal (1, std::vector<float> (1440, 0.0f));
    s[0][500] = 1.0f;                                   // block 1: one full-scale sample
    s[0][1000] = 1e-5f;                                 // block 2: exactly the quietest level
    const auto a = analyse (s, 48000.0);
    ASSERT_EQ (a.levels.size(), 3u);

    for (const auto* v : { &a.levels, &a.samplePeaks, &a.truePeaks, &a.rms, &a.highRms })
        EXPECT_EQ ((*v)[0], -100.0f);
    EXPECT_NEAR (a.blockLoudness[0], -0.691 + 10 * std::log10 (1e-20), 1e-4);
    EXPECT_EQ (a.samplePeaks[1], 0.0f);
    EXPECT_GE (a.truePeaks[1], 0.0f);
    EXPECT_EQ (a.samplePeaks[2], -100.0f) << "a peak of exactly 1e-5 counts as silence";
}

TEST (LevelAnalyzer, SineLevelsFollowTheFilters)
{
    // Whole periods of sin^2 in each 10 ms block, so every settled block reads the
    // same mean square: amplitude^2 / 2 times the filter's power gain. What falls
    // below 1e-5 reads -100 dB.
    struct Case
    {
        double hz, amplitude;
    };
    const Case cases[] = { { 50, 0.5 }, { 1000, 1.0 }, { 4500, 0.25 }, { 10000, 0.5 } };
    const double rate = 48000.0;
    for (auto c : cases)
    {
        const auto a = analyse (sine (1, rate, c.hz, c.amplitude, 1.0), rate);
        const double sineRmsDb = 20 * std::log10 (c.amplitude / std::sqrt (2.0));
        const std::size_t from = 30, to = a.rms.size() - 1; // settled, full blocks
        const auto expected = [&] (double cutoff) { return std::max (-100.0, sineRmsDb + butterworthHighPassDb (c.hz, cutoff, rate)); };
        EXPECT_NEAR (mean (a.rms, from, to), expected (80), 0.02) << c.hz;
        EXPECT_NEAR (mean (a.highRms, from, to), expected (4500), 0.02) << c.hz;
        EXPECT_NEAR (mean (a.samplePeaks, from, to), 20 * std::log10 (c.amplitude), 0.1) << c.hz;
    }
}

TEST (LevelAnalyzer, KWeightedLoudnessAddsChannelsUp)
{
    // A full-scale 1 kHz sine reads -3.01 LUFS on one channel; the same sine on both
    // channels of a stereo file reads 3 dB more, as two loudspeakers would.
    const double rate = 48000.0;
    const auto mono = analyse (sine (1, rate, 1000, 1.0, 1.0), rate);
    const auto stereo = analyse (sine (2, rate, 1000, 1.0, 1.0), rate);
    for (std::size_t i = 20; i + 1 < mono.blockLoudness.size(); ++i)
    {
        ASSERT_NEAR (mono.blockLoudness[i], -3.01, 0.05) << "block " << i;
        ASSERT_NEAR (stereo.blockLoudness[i], 0.0, 0.05) << "block " << i;
    }
    // RMS, unlike loudness, is the mean over the channels.
    for (std::size_t i = 0; i < mono.rms.size(); ++i)
        ASSERT_NEAR (mono.rms[i], stereo.rms[i], 1e-4) << "block " << i;

    // A third, silent channel adds nothing to the loudness, but thins the RMS.
    auto s = sine (2, rate, 1000, 1.0, 0.5);
    s.push_back (std::vector<float> (s[0].size(), 0.0f));
    const auto three = analyse (s, rate);
    EXPECT_NEAR (three.blockLoudness[25], stereo.blockLoudness[25], 1e-4);
    EXPECT_NEAR (three.rms[25], stereo.rms[25] + 10 * std::log10 (2.0 / 3.0), 1e-3);
}

TEST (LevelAnalyzer, TruePeakSeesBetweenTheSamples)
{
    // A quarter-rate sine whose samples sit 45 degrees from its crests: the true
    // peak is its amplitude, the sample peak 3 dB lower.
    const double rate = 48000.0, amplitude = 0.5;
    const auto a = analyse (sine (2, rate, rate / 4, amplitude, 0.5, pi / 4), rate);
    const double amplitudeDb = 20 * std::log10 (amplitude);
    for (std::size_t i = 1; i + 1 < a.truePeaks.size(); ++i)
    {
        ASSERT_NEAR (a.samplePeaks[i], amplitudeDb - 3.0103, 0.001) << "block " << i;
        ASSERT_NEAR (a.truePeaks[i], amplitudeDb, 0.02) << "block " << i;
    }

    // On noise the true peak is never below the sample peak, and often above it.
    const auto n = analyse (noise (2, 48000, 3), rate);
    int above = 0;
    for (std::size_t i = 0; i < n.truePeaks.size(); ++i)
    {
        ASSERT_GE (n.truePeaks[i], n.samplePeaks[i]);
        above += n.truePeaks[i] > n.samplePeaks[i] ? 1 : 0;
    }
    EXPECT_GT (above, 10);
}

TEST (LevelAnalyzer, ResultsDoNotDependOnHowTheInputIsCut)
{
    const auto s = noise (2, 30000, 5);
    const auto whole = analyse (s, 44100.0, { 65536 });
    expectSameResults (whole, analyse (s, 44100.0, { 1 }), "one sample at a time");
    expectSameResults (whole, analyse (s, 44100.0, { 7, 441, 1000, 3 }), "uneven pieces");

    // Handing the analyser over half way changes nothing either.
    LevelAnalyzer first;
    first.prepare (44100.0, 2, 80.0f);
    const float* p[2] = { s[0].data(), s[1].data() };
    first.process (p, 2, 12345);
    LevelAnalyzer second (std::move (first));
    const float* q[2] = { s[0].data() + 12345, s[1].data() + 12345 };
    second.process (q, 2, 30000 - 12345);
    second.finish();
    expectSameResults (whole, second, "moved half way");

    // Preparing again starts over.
    second.prepare (44100.0, 2, 80.0f);
    EXPECT_TRUE (second.levels.empty());
    second.process (p, 2, 30000);
    second.finish();
    expectSameResults (whole, second, "prepared again");
}

TEST (LevelAnalyzer, SilentExtraChannelsChangeNoPeakOrLoudness)
{
    // Mono, stereo and three channels take different ways through the analyser; the
    // same channel must measure exactly the same on each, whatever silence is beside it.
    const auto mono = noise (1, 20000, 17, 0.3f);
    auto stereo = mono;
    stereo.push_back (std::vector<float> (20000, 0.0f));
    auto three = stereo;
    three.push_back (std::vector<float> (20000, 0.0f));

    const auto a = analyse (mono, 48000.0), b = analyse (stereo, 48000.0), c = analyse (three, 48000.0);
    for (const auto* other : { &b, &c })
    {
        EXPECT_EQ (a.levels, other->levels);
        EXPECT_EQ (a.samplePeaks, other->samplePeaks);
        EXPECT_EQ (a.truePeaks, other->truePeaks);
        EXPECT_EQ (a.blockLoudness, other->blockLoudness);
    }
}

TEST (LevelAnalyzer, DamagedSamplesCountAsSilence)
{
    // One NaN or infinity must not poison the filters and turn the rest of the
    // recording into silence: it is measured exactly as a zero would be.
    const double rate = 48000.0;
    auto clean = sine (2, rate, 440, 0.5, 0.5);
    clean[0][5000] = clean[1][7000] = clean[0][9000] = 0.0f;
    auto damaged = clean;
    damaged[0][5000] = std::numeric_limits<float>::quiet_NaN();
    damaged[1][7000] = std::numeric_limits<float>::infinity();
    damaged[0][9000] = -std::numeric_limits<float>::infinity();

    const auto a = analyse (damaged, rate);
    expectSameResults (analyse (clean, rate), a, "damaged samples");
    EXPECT_NEAR (a.levels.back(), 20 * std::log10 (0.5), 0.1);
}

TEST (LevelAnalyzer, CutoffIsKeptWithinTheUsableRange)
{
    const auto coefficients = [] (double rate, double cutoff)
    {
        BiquadSection s;
        designButterworthSection (s, rate, cutoff, butterworthQ1);
        return std::vector<float> { s.b0, s.b1, s.b2, s.a1, s.a2 };
    };
    EXPECT_EQ (coefficients (48000, 0), coefficients (48000, 1));
    EXPECT_EQ (coefficients (48000, -5), coefficients (48000, 1));
    EXPECT_EQ (coefficients (48000, 30000), coefficients (48000, 0.45 * 48000));
    EXPECT_NE (coefficients (48000, 80), coefficients (48000, 1));

    // Through the analyser: a 0 Hz cutoff filters as a 1 Hz one.
    const auto s = noise (1, 5000, 9);
    expectSameResults (analyse (s, 48000, { 65536 }, 0.0f), analyse (s, 48000, { 65536 }, 1.0f), "0 Hz cutoff");
}
