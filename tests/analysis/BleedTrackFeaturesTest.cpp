// The band envelopes of a track for the bleed comparison: band levels of
// known signals, the frame grid of another rate, how channels and damaged
// samples are read, stopping, and the two small helpers on the levels.

#include "ClickTestSupport.h"
#include "analysis/BleedTrackFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vellora;
using namespace vellora::test;

namespace
{
constexpr double pi = 3.141592653589793;

/** A tone of the given amplitude on every channel (amplitudes one per channel). */
Audio tone (double rate, double hz, std::vector<float> amplitudes, double seconds)
{
    Audio audio;
    const auto length = (std::size_t) std::llround (seconds * rate);
    for (auto a : amplitudes)
    {
        std::vector<float> x (length);
        for (std::size_t i = 0; i < length; ++i)
            x[i] = a * (float) std::cos (2.0 * pi * hz * (double) i / rate);
        audio.push_back (std::move (x));
    }
    return audio;
}

BleedTrackFeatures featuresOf (const Audio& audio, double rate, double framePeriod, const StopQuery& stop = {})
{
    AudioReader reader { &audio };
    return bleedTrackFeatures (std::ref (reader), (std::int32_t) audio.size(), (std::int64_t) audio[0].size(), rate,
                               framePeriod, stop);
}

/** The band holding most of a frame's power. */
int loudestBand (const BleedTrackFeatures& f, std::int32_t frame)
{
    int best = 0;
    for (int b = 1; b < BleedTrackFeatures::bands; ++b)
        if (f.level (frame, b) > f.level (frame, best))
            best = b;
    return best;
}
} // namespace

TEST (BleedTrackFeatures, AToneReadsItsPowerInItsOwnBand)
{
    // Tones on an exact FFT bin, well inside a band: the band holds the tone's
    // mean power A^2 / 2 and the others next to nothing.
    struct Case
    {
        double rate, hz;
        std::vector<float> channels;
        int band;
        double expectedDb;
    };
    const Case cases[] = {
        { 48000.0, 4500.0, { 1.0f }, 20, 10.0 * std::log10 (0.5) },             // bin 96 of 1024
        { 48000.0, 4500.0, { 0.1f }, 20, 10.0 * std::log10 (0.005) },
        { 48000.0, 4500.0, { 0.6f, 0.2f }, 20, 10.0 * std::log10 (0.16 / 2) },  // the mean of the channels, 0.4
        { 48000.0, 4500.0, { 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, -0.3f }, 20, 10.0 * std::log10 (0.04 / 2) },
        { 96000.0, 4500.0, { 0.5f }, 20, 10.0 * std::log10 (0.125) },            // bin 96 of 2048
        { 44100.0, 44100.0 * 60 / 1024, { 0.5f }, 17, 10.0 * std::log10 (0.125) }, // bin 60: 2584 Hz
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.channels.size() << " channels, " << c.channels[0]);
        const auto f = featuresOf (tone (c.rate, c.hz, c.channels, 1.0), c.rate, 0.01);
        ASSERT_EQ (f.frameCount, 100);
        for (std::int32_t frame : { 10, 50, 89 })
        {
            EXPECT_EQ (loudestBand (f, frame), c.band);
            EXPECT_NEAR (f.level (frame, c.band), c.expectedDb, 0.01);
            EXPECT_LT (f.level (frame, (c.band + 5) % BleedTrackFeatures::bands), c.expectedDb - 80.0);
        }
    }
}

TEST (BleedTrackFeatures, FramesFollowThePeriodOfTheOpenRecording)
{
    // A 44.1 kHz track compared with a 48 kHz recording keeps the recording's
    // 10 ms frames: a click at 1.234 s lands in frame 123 whatever the rate.
    struct Case
    {
        double rate, seconds, period;
        std::int32_t frames;
    };
    const Case cases[] = {
        { 48000.0, 2.0, 480.0 / 48000.0, 200 },
        { 44100.0, 2.0, 480.0 / 48000.0, 200 },
        { 44100.0, 1.999, 480.0 / 48000.0, 199 },
        { 96000.0, 3.005, 441.0 / 44100.0, 300 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.seconds << " s");
        Audio audio (1, std::vector<float> ((std::size_t) std::llround (c.seconds * c.rate)));
        audio[0][(std::size_t) std::llround (1.234 * c.rate)] = 1.0f;
        const auto f = featuresOf (audio, c.rate, c.period);
        EXPECT_EQ (f.frameCount, c.frames);
        EXPECT_EQ (f.bandLevels.size(), (std::size_t) c.frames * BleedTrackFeatures::bands);
        EXPECT_DOUBLE_EQ (f.framePeriod, c.period);

        // The click's frame is the loudest one (its window is centred on the block).
        std::int32_t loudest = 0;
        for (std::int32_t frame = 1; frame < f.frameCount; ++frame)
            if (f.level (frame, 12) > f.level (loudest, 12))
                loudest = frame;
        EXPECT_EQ (loudest, (std::int32_t) std::floor (1.234 / c.period));
    }
}

TEST (BleedTrackFeatures, DamagedSamplesReadAsSilence)
{
    auto clean = tone (48000.0, 1000.0, { 0.5f }, 1.0);
    auto damaged = clean;
    for (std::size_t i = 0; i < damaged[0].size(); i += 97)
    {
        clean[0][i] = 0.0f;
        damaged[0][i] = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    }
    const auto a = featuresOf (clean, 48000.0, 0.01), b = featuresOf (damaged, 48000.0, 0.01);
    EXPECT_EQ (a.bandLevels, b.bandLevels);
}

TEST (BleedTrackFeatures, StoppingKeepsWhatWasMeasured)
{
    // 30 s of 10 ms frames: the stop query is asked before frames 0, 1024, 2048.
    const auto audio = tone (48000.0, 1000.0, { 0.5f }, 30.0);
    struct Case
    {
        int stopAtQuery;           // the query that says stop (1 = the first)
        std::int32_t measured;     // frames measured before it
    };
    for (const auto c : { Case { 1, 0 }, Case { 2, 1024 }, Case { 3, 2048 }, Case { 99, 3000 } })
    {
        SCOPED_TRACE (c.stopAtQuery);
        int queries = 0;
        const auto f = featuresOf (audio, 48000.0, 0.01, [&] { return ++queries >= c.stopAtQuery; });
        ASSERT_EQ (f.frameCount, 3000);
        for (std::int32_t frame : { 0, 1023, 1024, 2047, 2048, 2999 })
            if (frame < c.measured)
                EXPECT_GT (f.level (frame, 11), -20.0f) << frame;
            else
                EXPECT_EQ (f.level (frame, 11), BleedTrackFeatures::notMeasuredDb) << frame;
    }
}

TEST (BleedTrackFeatures, NothingToMeasureGivesNoFrames)
{
    const Audio empty (1, std::vector<float> (1));
    for (const auto& [length, rate, period] : { std::tuple { 0L, 48000.0, 0.01 }, std::tuple { 1000L, 0.0, 0.01 },
                                                std::tuple { 1000L, 48000.0, 0.0 }, std::tuple { -5L, 48000.0, 0.01 },
                                                std::tuple { 479L, 48000.0, 0.01 } })
    {
        AudioReader reader { &empty };
        const auto f = bleedTrackFeatures (std::ref (reader), 1, length, rate, period, {});
        EXPECT_EQ (f.frameCount, 0);
        EXPECT_TRUE (f.bandLevels.empty());
        EXPECT_EQ (reader.reads, 0);
    }
}

TEST (BleedTrackFeatures, SumsAndPercentiles)
{
    BleedTrackFeatures f;
    f.frameCount = 3;
    f.bandLevels.assign (3 * BleedTrackFeatures::bands, -200.0f);
    for (int b = 0; b < BleedTrackFeatures::bands; ++b)
        f.bandLevels[(std::size_t) (BleedTrackFeatures::bands + b)] = -10.0f;   // frame 1: 24 bands of 0.1
    f.bandLevels[2 * BleedTrackFeatures::bands + 7] = 6.0f;                   // frame 2: one band of 3.98
    const auto sums = sumBandLevels (f);
    ASSERT_EQ (sums.size(), 3u);
    EXPECT_NEAR (sums[0], 10.0 * std::log10 (24e-20 + 1e-20), 1e-3);
    EXPECT_NEAR (sums[1], 10.0 * std::log10 (2.4), 1e-4);
    EXPECT_NEAR (sums[2], 6.0, 1e-4);

    struct Case
    {
        std::vector<float> values;
        double fraction;
        float expected;
    };
    const Case cases[] = {
        { {}, 0.5, -200.0f },
        { { 3.0f }, 0.9, 3.0f },
        { { 5.0f, 1.0f, 4.0f, 2.0f, 3.0f }, 0.5, 3.0f },
        { { 5.0f, 1.0f, 4.0f, 2.0f }, 0.5, 2.0f },          // index 1.5 truncated: the lower middle
        { { 5.0f, 1.0f, 4.0f, 2.0f }, 0.0, 1.0f },
        { { 5.0f, 1.0f, 4.0f, 2.0f }, 1.0, 5.0f },
        { { 5.0f, 1.0f, 4.0f, 2.0f }, 7.0, 5.0f },          // clamped
        { { 5.0f, 1.0f, 4.0f, 2.0f }, -1.0, 1.0f },
        { { -150.0f, -300.0f, -99.5f }, 0.5, -150.0f },     // nothing dropped
        { { 10.0f, 9.0f, 8.0f, 7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.0f }, 0.95, 9.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (framePercentile (c.values, c.fraction), c.expected) << c.values.size() << " values at " << c.fraction;
}
