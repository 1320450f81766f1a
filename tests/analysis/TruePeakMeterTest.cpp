#include "analysis/TruePeakMeter.h"

#include "analysis/LevelAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

/** Feeds a mono signal through the meter's running-maximum step, then flushes. */
float runningTruePeak (const std::vector<float>& signal, bool flush = true)
{
    TruePeakMeter meter;
    meter.prepare (1);
    float peak = 0.0f;
    for (float x : signal)
    {
        meter.write (0, x);
        meter.advance();
        meter.stepRunningMax (1, peak);
    }
    if (flush)
        for (int i = 0; i < TruePeakMeter::lookAhead; ++i)
        {
            meter.writeFlushZeros();
            meter.stepRunningMax (1, peak);
        }
    return peak;
}

/** The meter written out plainly: the whole signal in memory, zeros outside it, every
    position summed one at a time. The meter's own interpolation must agree bit for bit. */
struct PlainMeter
{
    float table[8][32] {};

    PlainMeter()
    {
        const auto i0 = [] (double x)
        {
            double term = 1.0, sum = 1.0;
            for (int k = 1; k < 40; ++k)
            {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }
            return sum;
        };
        for (int r = 1; r < 8; ++r)
        {
            double row[32], sum = 0.0;
            for (int m = 0; m < 32; ++m)
            {
                const double t = (m - 15) - r * 0.125;
                const double w = std::abs (t / 16) < 1 ? i0 (8 * std::sqrt (1 - (t / 16) * (t / 16))) / i0 (8) : 0.0;
                const double s = std::abs (t) < 1e-12 ? 1.0 : std::sin (pi * t) / (pi * t);
                row[m] = s * w;
                sum += row[m];
            }
            for (int m = 0; m < 32; ++m)
                table[r][m] = static_cast<float> (row[m] / sum);
        }
    }

    /** What a candidate at d reports with reference 0, or 0 when it is no candidate. */
    float examine (const std::vector<float>& x, std::int64_t d) const
    {
        const auto at = [&] (std::int64_t n) { return n < 0 || n >= (std::int64_t) x.size() ? 0.0f : x[(std::size_t) n]; };
        float e = std::abs (at (d));
        if (e < 1e-4f || std::abs (at (d - 1)) > e || std::abs (at (d + 1)) > e)
            return 0.0f;
        float b = 0.0f;
        for (auto n = d - 16; n <= d + 16; ++n)
            b = std::max (b, std::abs (at (n)));
        if (e < 0.5f * b)
            return e;
        const auto value = [&] (int j)
        {
            const auto base = j < 8 ? d - 16 : d - 15;
            float sum = 0.0f;
            for (int m = 0; m < 32; ++m)
                sum += table[j % 8][m] * at (base + m);
            return std::abs (sum);
        };
        int best = 8;
        for (int j : { 2, 4, 6, 10, 12, 14 })
            if (value (j) > e)
            {
                e = value (j);
                best = j;
            }
        for (int j : { best - 1, best + 1 })
            if (j >= 1 && j <= 15 && j != 8)
                e = std::max (e, value (j));
        return e;
    }
};
} // namespace

TEST (TruePeakMeter, QuarterRateSineBetweenItsCrestsReadsItsFullAmplitude)
{
    // Samples fall 45 degrees away from the crests: each reads amplitude x 0.7071,
    // while the wave itself reaches its amplitude half a sample later.
    const float amplitude = 0.8f;
    std::vector<float> signal (4000);
    for (std::size_t n = 0; n < signal.size(); ++n)
        signal[n] = amplitude * static_cast<float> (std::sin (pi / 2 * n + pi / 4));

    // Away from the abrupt start and end, whose ringing reads higher.
    TruePeakMeter meter;
    meter.prepare (1);
    float samplePeak = 0.0f, truePeak = 0.0f;
    for (std::size_t n = 0; n < signal.size(); ++n)
    {
        meter.write (0, signal[n]);
        meter.advance();
        float peak = 0.0f;
        meter.stepRunningMax (1, peak);
        const auto d = static_cast<std::size_t> (meter.getWritePosition() - TruePeakMeter::lookAhead - 1);
        if (d >= 500 && d < 3500)
        {
            samplePeak = std::max (samplePeak, std::abs (signal[d]));
            truePeak = std::max (truePeak, peak);
        }
    }
    EXPECT_NEAR (samplePeak, amplitude * std::sqrt (0.5f), 1e-6f);
    EXPECT_NEAR (truePeak, amplitude, amplitude * 0.002f); // within 0.02 dB
}

TEST (TruePeakMeter, WhatCountsAsACandidate)
{
    struct Case
    {
        const char* name;
        std::vector<float> signal;
        float atLeast, atMost;
    };
    const std::vector<float> silence (100, 0.0f);
    const auto with = [&] (std::vector<std::pair<int, float>> samples)
    {
        auto s = silence;
        for (auto [i, v] : samples)
            s[(std::size_t) i] = v;
        return s;
    };
    // Two equal neighbours overshoot between them: sinc(1/2) x 2 x 0.5 = 0.637, windowed.
    const Case cases[] = {
        { "a lone full-scale sample reads 1", with ({ { 50, 1.0f } }), 1.0f, 1.0f },
        { "a lone negative sample reads its magnitude", with ({ { 50, -0.5f } }), 0.5f, 0.5f },
        { "below 1e-4 is never reported", with ({ { 50, 0.9e-4f } }), 0.0f, 0.0f },
        { "an equal neighbour does not disqualify", with ({ { 50, 0.5f }, { 51, 0.5f } }), 0.62f, 0.65f },
        { "a larger neighbour does", with ({ { 50, 0.5f }, { 51, 0.6f } }), 0.6f, 0.75f },
    };
    for (const auto& c : cases)
    {
        const float peak = runningTruePeak (c.signal);
        EXPECT_GE (peak, c.atLeast) << c.name;
        EXPECT_LE (peak, c.atMost) << c.name;
    }
}

TEST (TruePeakMeter, TheLastSamplesAreExaminedOnlyByTheFlush)
{
    std::vector<float> signal (100, 0.0f);
    signal.back() = 0.7f;
    EXPECT_EQ (runningTruePeak (signal, false), 0.0f);
    EXPECT_EQ (runningTruePeak (signal, true), 0.7f);

    // Flushing long past the end examines nothing more and counts no sample.
    TruePeakMeter meter;
    meter.prepare (2);
    float peak = 0.0f;
    for (int i = 0; i < 40; ++i)
    {
        meter.writeFlushZeros();
        meter.stepRunningMax (2, peak);
    }
    EXPECT_EQ (peak, 0.0f);
    EXPECT_EQ (meter.getCount(), 0);
    EXPECT_EQ (meter.getWritePosition(), 40);
}

TEST (TruePeakMeter, APeakAtTheVeryStartReadsAsTheSamePeakLater)
{
    // The first samples look back before the start, which must read as silence and
    // stay inside each channel's own history, on every channel.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int start : { 0, 1, 5, 15, 16, 17 })
    {
        std::vector<float> burst (24);
        for (auto& x : burst)
            x = dist (random);

        const auto measure = [&] (int offset)
        {
            TruePeakMeter meter;
            meter.prepare (2);
            float peak = 0.0f;
            const int length = offset + 200;
            for (int n = 0; n < length; ++n)
            {
                const int k = n - offset;
                const float x = k >= 0 && k < (int) burst.size() ? burst[(std::size_t) k] : 0.0f;
                meter.write (0, x);
                meter.write (1, x * 0.5f);
                meter.advance();
                meter.stepRunningMax (2, peak);
            }
            return peak;
        };
        EXPECT_EQ (measure (start), measure (start + 256)) << "burst at " << start;
    }
}

TEST (TruePeakMeter, InterpolatesExactlyAsWrittenOut)
{
    // Noise whose level keeps changing, so that every branch is taken: quiet
    // candidates, candidates far below their neighbourhood, and interpolated ones.
    std::mt19937 random (11);
    std::normal_distribution<float> dist (0.0f, 1.0f);
    std::vector<float> x (20000);
    for (std::size_t n = 0; n < x.size(); ++n)
        x[n] = dist (random) * static_cast<float> (0.3 + 0.29 * std::sin (n * 0.01)) * (n % 3000 < 200 ? 0.0001f : 1.0f);

    const PlainMeter plain;
    TruePeakMeter meter;
    meter.prepare (1);
    int interpolated = 0;
    for (std::int64_t n = 0; n < (std::int64_t) x.size() + TruePeakMeter::lookAhead; ++n)
    {
        if (n < (std::int64_t) x.size())
        {
            meter.write (0, x[(std::size_t) n]);
            meter.advance();
        }
        else
        {
            meter.writeFlushZeros();
        }
        float peak = 0.0f; // a reference of 0: every candidate reports
        meter.stepRunningMax (1, peak);
        const auto d = n - TruePeakMeter::lookAhead;
        if (d < 0)
            continue;
        const float expected = plain.examine (x, d);
        ASSERT_EQ (peak, expected) << "at sample " << d;
        interpolated += expected > std::abs (x[(std::size_t) d]) ? 1 : 0;
    }
    EXPECT_GT (interpolated, 1000);
}

TEST (TruePeakMeter, BlocksOfFramesReportAsFrameByFrame)
{
    // Two channels of bursts over quiet noise, fed whole blocks at a time in uneven
    // pieces and frame by frame: both note the same peak for every level block, and
    // raise a running maximum alike.
    std::mt19937 random (13);
    std::normal_distribution<float> dist (0.0f, 1.0f);
    const std::size_t length = 30000;
    std::vector<float> left (length), right (length);
    for (std::size_t n = 0; n < length; ++n)
    {
        const float envelope = (n / 2000) % 2 == 0 ? 0.4f * (float) (n % 2000) / 2000.0f : 0.002f;
        left[n] = envelope * dist (random);
        right[n] = 0.7f * left[n] + 0.1f * envelope * dist (random);
    }

    for (int piece : { 1, 5, 31, 32, 33, 480, 4096 })
    {
        vellora::LevelAnalyzer blockwise, framewise;
        blockwise.prepare (48000.0, 2, 80.0f);
        framewise.prepare (48000.0, 2, 80.0f);
        TruePeakMeter blockMeter, frameMeter, blockRunning, frameRunning;
        for (auto* m : { &blockMeter, &frameMeter, &blockRunning, &frameRunning })
            m->prepare (2);
        float blockMax = 0.0f, frameMax = 0.0f;

        for (std::size_t pos = 0; pos < length; pos += (std::size_t) piece)
        {
            const int n = (int) std::min<std::size_t> ((std::size_t) piece, length - pos);
            const float* channels[2] = { left.data() + pos, right.data() + pos };
            blockMeter.processPerBlock (channels, 2, n, blockwise);
            blockRunning.processRunningMax (channels, 2, n, blockMax);
            for (int i = 0; i < n; ++i)
            {
                for (auto* m : { &frameMeter, &frameRunning })
                {
                    m->write (0, channels[0][i]);
                    m->write (1, channels[1][i]);
                    m->advance();
                }
                frameMeter.stepPerBlock (2, framewise);
                frameRunning.stepRunningMax (2, frameMax);
            }
            ASSERT_EQ (blockMax, frameMax) << "piece " << piece << " at " << pos;
        }

        ASSERT_EQ (blockMeter.getWritePosition(), frameMeter.getWritePosition());
        int noted = 0;
        for (std::int64_t p = 0; p < (std::int64_t) length; p += 480)
        {
            ASSERT_EQ (blockwise.getNotedTruePeak (p), framewise.getNotedTruePeak (p)) << "piece " << piece << ", block at " << p;
            noted += framewise.getNotedTruePeak (p) > 0.0f ? 1 : 0;
        }
        EXPECT_GT (noted, 50);
    }
}
