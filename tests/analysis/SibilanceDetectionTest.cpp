// Learning where this voice's "s" starts: which frames are read, the band
// walk and the Above step it proposes, on tones and on a synthetic voice.

#include "ClickTestSupport.h"
#include "analysis/Fft.h"
#include "analysis/LevelAnalyzer.h"
#include "analysis/SibilanceDetection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <set>

using namespace vellora;
using namespace vellora::test;

namespace
{
constexpr double pi = 3.141592653589793;
constexpr float threshold = -40.0f;

/** Block levels with `quiet` quiet blocks and then `sibilants` blocks that
    look like sibilants (their band above 4.5 kHz as loud as the whole block).
*/
struct Levels
{
    std::vector<float> high, rms, peak;

    Levels (std::size_t quiet, std::size_t sibilants)
    {
        high.assign (quiet, -75.0f);
        rms.assign (quiet, -60.0f);
        peak.assign (quiet, -55.0f);
        high.resize (quiet + sibilants, -30.0f);
        rms.resize (quiet + sibilants, -30.0f);
        peak.resize (quiet + sibilants, -15.0f);
    }
};

/** A recording of one tone, read where asked; it notes every frame it read. */
struct ToneReader
{
    double rate, hz;
    std::set<std::int64_t>* starts = nullptr;
    bool damaged = false; // a NaN in every frame

    void operator() (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t n) const
    {
        if (starts != nullptr)
            starts->insert (start);
        for (std::int32_t c = 0; c < n; ++c)
            for (std::int32_t i = 0; i < count; ++i)
                channels[c][i] = (float) (0.1 * std::sin (2.0 * pi * hz * (double) (start + i) / rate));
        if (damaged && count > 0 && n > 0)
            channels[0][count / 2] = std::numeric_limits<float>::quiet_NaN();
    }
};

SibilanceDetection detectTone (double rate, double hz, const Levels& levels, std::int64_t length,
                               std::set<std::int64_t>* starts = nullptr)
{
    ToneReader reader { rate, hz, starts };
    return detectSibilanceStart (reader, 1, length, rate, (std::int32_t) std::lround (rate / 100.0), levels.high,
                                 levels.rms, levels.peak, threshold, {});
}

/** The band of sixth octaves from 2 kHz with lower edge 2000 x 2^(k/6): its centre. */
double bandCentre (int k)
{
    return 2000.0 * std::pow (2.0, (k + 0.5) / 6.0);
}
} // namespace

TEST (SibilanceDetection, ATonePlacesTheStartAndAboveSteps)
{
    // All the energy in one band: that band is both the peak and the start.
    struct Case
    {
        double rate;
        int band;               // k of the band the tone sits in
        float startHz, aboveHz;
    };
    const Case cases[] = {
        { 48000.0, 7, 4490.0f, 4000.0f },   // 4490 Hz rounds down to 4000
        { 48000.0, 0, 2000.0f, 3000.0f },   // the lowest band, raised to 3000
        { 48000.0, 14, 10079.0f, 9000.0f }, // 10000 is past the 9000 limit
        { 16000.0, 10, 6350.0f, 6000.0f },  // the highest band at 16 kHz; the limit there is 6400
        { 96000.0, 9, 5657.0f, 5500.0f },
        { 8000.0, 3, 2828.0f, 3000.0f },    // 8 kHz: five bands, the limit 3200
    };
    const Levels levels (100, 300);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, band " << c.band);
        const auto found = detectTone (c.rate, bandCentre (c.band), levels, (std::int64_t) (5.0 * c.rate));
        ASSERT_TRUE (found.found);
        EXPECT_EQ (found.framesUsed, 300);
        EXPECT_NEAR (found.startHz, c.startHz, 1.0f);
        EXPECT_NEAR (found.peakHz, bandCentre (c.band), 1.0);
        EXPECT_EQ (found.suggestedAboveHz, c.aboveHz);
    }
}

TEST (SibilanceDetection, FramesCentreOnTheBlocksAndStayInsideTheRecording)
{
    // At 48 kHz with 10 ms blocks a frame starts at 480 i + 240 - 1024: block 1
    // would start before the recording and is skipped, block 2 starts at 176.
    Levels levels (40, 0);
    for (const auto b : { 1, 2 })
    {
        levels.high[(std::size_t) b] = levels.rms[(std::size_t) b] = -30.0f;
        levels.peak[(std::size_t) b] = -15.0f;
    }
    for (std::size_t b = 20; b < 38; ++b)
    {
        levels.high[b] = levels.rms[b] = -30.0f;
        levels.peak[b] = -15.0f;
    }
    std::set<std::int64_t> starts;
    const auto found = detectTone (48000.0, 5000.0, levels, 48000, &starts);
    EXPECT_EQ (starts.count (176), 1u);
    EXPECT_EQ (*starts.begin(), 176);
    EXPECT_EQ (found.framesUsed, 19); // block 2 and blocks 20 .. 37
    EXPECT_FALSE (found.found);

    // 19 readable frames among 400 candidates (the rest lie past the end): not found.
    const Levels many (100, 400);
    const auto few = detectTone (48000.0, 5000.0, many, (100 + 19) * 480 + 784);
    EXPECT_FALSE (few.found);
    EXPECT_EQ (few.framesUsed, 19);
    EXPECT_EQ (few.suggestedAboveHz, 0.0f);
}

TEST (SibilanceDetection, ShortfallsFindNothing)
{
    struct Case
    {
        const char* what;
        Levels levels;
        double rate;
        std::int32_t blockSize;
    };
    const Case cases[] = {
        { "no levels", Levels (0, 0), 48000.0, 480 },
        { "fewer than 20 usable quiet-reference blocks", Levels (0, 19), 48000.0, 480 },
        { "fewer than 20 candidates", Levels (100, 19), 48000.0, 480 },
        { "a block size below 1", Levels (100, 300), 48000.0, 0 },
        { "fewer than four bands", Levels (100, 300), 6000.0, 60 },
    };
    for (const auto& c : cases)
    {
        ToneReader reader { c.rate, 2100.0 };
        const auto found = detectSibilanceStart (reader, 1, (std::int64_t) (5 * c.rate), c.rate, c.blockSize,
                                                 c.levels.high, c.levels.rms, c.levels.peak, threshold, {});
        EXPECT_FALSE (found.found) << c.what;
        EXPECT_EQ (found.suggestedAboveHz, 0.0f) << c.what;
    }

    // A NaN sample reads as 0: the tone is still found.
    {
        ToneReader damaged { 48000.0, bandCentre (7), nullptr, true };
        const Levels levels (100, 300);
        const auto found = detectSibilanceStart (damaged, 1, 5 * 48000, 48000.0, 480, levels.high, levels.rms,
                                                 levels.peak, threshold, {});
        EXPECT_TRUE (found.found);
        EXPECT_NEAR (found.startHz, 4490.0f, 1.0f);
    }

    // A stop request gives the all-zero result.
    int asked = 0;
    ToneReader reader { 48000.0, 5000.0 };
    const Levels levels (100, 300);
    const auto stopped = detectSibilanceStart (reader, 1, 4 * 48000, 48000.0, 480, levels.high, levels.rms, levels.peak,
                                               threshold, [&] { return ++asked > 5; });
    EXPECT_FALSE (stopped.found);
    EXPECT_EQ (stopped.framesUsed, 0);
}

TEST (SibilanceDetection, FindsTheStartOfNoiseBurstsBetweenVoicedSounds)
{
    // 40 bursts of 120 ms of noise band-limited to 5-10 kHz, each after 250 ms
    // of a 150 Hz voice, over a -70 dB noise floor.
    constexpr double rate = 48000.0;
    constexpr int period = 28800, voiced = 12000, burstAt = 14400, burst = 5760, fade = 240;
    const std::int64_t length = 40 * period;

    // The bursts' noise: random phases on the bins from 5 to 10 kHz only.
    constexpr int size = 1 << 18;
    std::mt19937 random (11);
    std::uniform_real_distribution<float> phase (0.0f, 6.2831853f);
    std::vector<std::complex<float>> spectrum ((std::size_t) size);
    for (int k = (int) std::ceil (5000.0 * size / rate); k <= (int) (10000.0 * size / rate); ++k)
    {
        spectrum[(std::size_t) k] = std::polar (1.0f, phase (random));
        spectrum[(std::size_t) (size - k)] = std::conj (spectrum[(std::size_t) k]);
    }
    fft (spectrum);
    double power = 0.0;
    for (const auto& x : spectrum)
        power += (double) x.real() * x.real();
    const auto scale = (float) (0.05 / std::sqrt (power / size));

    Audio audio { gaussianNoise (length, std::pow (10.0f, -70.0f / 20.0f), 12) };
    for (int n = 0; n < 40; ++n)
    {
        const auto at = (std::int64_t) n * period;
        for (int i = 0; i < voiced; ++i)
        {
            double v = 0.0;
            for (int h = 1; h <= 10; ++h)
                v += std::sin (2.0 * pi * 150.0 * h * i / rate) / h;
            audio[0][(std::size_t) (at + i)] += (float) (0.15 * v);
        }
        for (int i = 0; i < burst; ++i)
        {
            const auto ramp = (float) std::min ({ 1.0, (double) i / fade, (double) (burst - i) / fade });
            audio[0][(std::size_t) (at + burstAt + i)] += ramp * scale * spectrum[(std::size_t) (n * burst + i)].real();
        }
    }

    LevelAnalyzer analysis;
    analysis.prepare (rate, 1, 80.0f);
    const float* channel = audio[0].data();
    analysis.process (&channel, 1, (int) length);
    analysis.finish();

    AudioReader reader { &audio };
    const auto found = detectSibilanceStart (std::ref (reader), 1, length, rate, analysis.blockSize, analysis.highRms,
                                             analysis.rms, analysis.levels, -40.0f, {});
    ASSERT_TRUE (found.found);
    EXPECT_EQ (found.framesUsed, 400);
    EXPECT_NEAR (found.startHz, 5040.0f, 1.0f);
    EXPECT_EQ (found.suggestedAboveHz, 5000.0f);
}
