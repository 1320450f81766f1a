#include "render/PolyphaseResampler.h"

#include "support/ToneLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

using vellora::test::toneAmplitude;

namespace
{
constexpr double pi = 3.141592653589793;

/** Runs a whole mono signal through a resampler in blocks of blockSize,
    closing with the run of silence, the way the export feeds it. */
std::vector<float> resampleWhole (PolyphaseResampler& resampler, const std::vector<float>& input, int blockSize)
{
    std::vector<float> out;
    const auto take = [&]
    {
        const float* o = resampler.getOutput (0);
        out.insert (out.end(), o, o + resampler.getNumOutputFrames());
    };

    for (std::size_t pos = 0; pos < input.size(); pos += (std::size_t) blockSize)
    {
        const auto n = (std::int32_t) std::min<std::size_t> ((std::size_t) blockSize, input.size() - pos);
        const float* block = input.data() + pos;
        resampler.feed (&block, n);
        resampler.process (resampler.outputLengthFor (resampler.inputFed()));
        take();
    }
    resampler.appendSilence (resampler.tapsPerSide() + 1);
    resampler.process (resampler.outputLengthFor (resampler.inputFed()));
    take();
    return out;
}

std::vector<float> sine (double frequency, double rate, std::size_t length, double amplitude)
{
    std::vector<float> s (length);
    for (std::size_t i = 0; i < length; ++i)
        s[i] = (float) (amplitude * std::sin (2.0 * pi * frequency * (double) i / rate));
    return s;
}

double toDb (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1e-30)); }

/** Where a component at frequency f lands when sampled at `rate`. */
double folded (double f, double rate)
{
    f = std::fmod (f, rate);
    return f > rate / 2 ? rate - f : f;
}
} // namespace

//==============================================================================
TEST (PolyphaseResampler, DesignFollowsTheRatesAndTheKaiserEstimate)
{
    struct Case
    {
        double in, out;
        bool active;
        std::int64_t up, down;
        std::int32_t phases, side;
    };
    const Case cases[] = {
        { 48000.0, 48000.0, false, 1, 1, 1, 0 },
        { 48000.0, 48000.4, false, 1, 1, 1, 0 }, // rounds to the same whole rate
        { 0.0, 44100.0, false, 1, 1, 1, 0 },
        { 44100.0, 48000.0, true, 160, 147, 160, 72 },
        { 48000.0, 44100.0, true, 147, 160, 147, 78 },
        { 96000.0, 44100.0, true, 147, 320, 147, 156 },
        { 44056.0, 48000.0, true, 6000, 5507, 4096, 72 },
        { 8000.0, 8001.0, true, 8001, 8000, 4096, 72 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.in) + " -> " + std::to_string (c.out));
        PolyphaseResampler r (c.in, c.out, 2);
        EXPECT_EQ (r.isActive(), c.active);
        EXPECT_EQ (r.upFactor(), c.up);
        EXPECT_EQ (r.downFactor(), c.down);
        EXPECT_EQ (r.phases(), c.phases);
        EXPECT_EQ (r.tapsPerSide(), c.side);
        EXPECT_EQ (r.tapsPerPhase(), 2 * c.side);
        if (! c.active)
            continue;

        EXPECT_EQ (r.inputBase(), -(c.side - 1));
        for (std::int32_t p : { 0, r.phases() / 2, r.phases() - 1 })
        {
            const float* row = r.coefficients (p);
            const double sum = std::accumulate (row, row + r.tapsPerPhase(), 0.0);
            EXPECT_NEAR (sum, 1.0, 1e-6) << "phase " << p;
        }
    }
}

TEST (PolyphaseResampler, LengthIsExactAndBlockSizeDoesNotChangeABit)
{
    const std::vector<float> input = sine (997.0, 44100.0, 44100 + 37, 0.5);
    for (auto [in, out] : { std::pair { 44100.0, 48000.0 }, { 48000.0, 44100.0 }, { 96000.0, 44100.0 }, { 44056.0, 48000.0 } })
    {
        SCOPED_TRACE (std::to_string (in) + " -> " + std::to_string (out));
        PolyphaseResampler whole (in, out, 1), small (in, out, 1);
        const auto a = resampleWhole (whole, input, 65536);
        const auto b = resampleWhole (small, input, 1000);

        const auto expected = (std::int64_t) std::ceil ((double) input.size() * out / in - 1e-9);
        EXPECT_EQ ((std::int64_t) a.size(), expected);
        EXPECT_EQ (whole.outputLengthFor ((std::int64_t) input.size()), expected);
        ASSERT_EQ (a.size(), b.size());
        EXPECT_EQ (0, std::memcmp (a.data(), b.data(), a.size() * sizeof (float)));
    }
}

TEST (PolyphaseResampler, EveryFrameIsItsRowOfTapsOverTheInputInEveryChannel)
{
    // Three different channels (a pair and one alone), fed in uneven blocks;
    // each output frame is checked against its own row of taps summed over
    // the input around it, in double precision.
    for (auto [in, out] : { std::pair { 48000.0, 44100.0 }, { 44100.0, 48000.0 }, { 8000.0, 48000.0 }, { 44056.0, 48000.0 } })
    {
        SCOPED_TRACE (std::to_string (in) + " -> " + std::to_string (out));
        const std::size_t length = 20011;
        std::vector<std::vector<float>> input (3, std::vector<float> (length));
        for (std::size_t i = 0; i < length; ++i)
        {
            input[0][i] = (float) std::sin (0.01 * (double) i);
            input[1][i] = (float) (0.5 * std::sin (0.37 * (double) i + 1.0));
            input[2][i] = (i % 101 == 0) ? 0.9f : -0.01f;
        }

        PolyphaseResampler r (in, out, 3);
        std::vector<std::vector<float>> y (3);
        const auto take = [&]
        {
            for (int c = 0; c < 3; ++c)
                y[(std::size_t) c].insert (y[(std::size_t) c].end(), r.getOutput (c), r.getOutput (c) + r.getNumOutputFrames());
        };
        const std::size_t blocks[] = { 4999, 1, 7000, 333 };
        for (std::size_t pos = 0, k = 0; pos < length; ++k)
        {
            const auto n = std::min (blocks[k % 4], length - pos);
            const float* channels[] = { input[0].data() + pos, input[1].data() + pos, input[2].data() + pos };
            r.feed (channels, (std::int32_t) n);
            r.process (r.outputLengthFor (r.inputFed()));
            take();
            pos += n;
        }
        r.appendSilence (r.tapsPerSide() + 1);
        r.process (r.outputLengthFor (r.inputFed()));
        take();
        ASSERT_EQ ((std::int64_t) y[0].size(), r.outputLengthFor ((std::int64_t) length));

        const auto up = r.upFactor(), down = r.downFactor();
        const auto side = r.tapsPerSide();
        for (std::int64_t n = 0; n < (std::int64_t) y[0].size(); n += 7)
        {
            const auto a = n * down;
            auto frame = a / up;
            auto phase = (std::int64_t) std::llround ((double) r.phases() * (double) (a % up) / (double) up);
            if (phase == r.phases())
            {
                phase = 0;
                ++frame;
            }
            const float* taps = r.coefficients ((std::int32_t) phase);
            for (int c = 0; c < 3; ++c)
            {
                double expected = 0.0;
                for (std::int32_t k = 0; k < 2 * side; ++k)
                {
                    const auto at = frame - side + 1 + k;
                    if (at >= 0 && at < (std::int64_t) length)
                        expected += (double) taps[k] * input[(std::size_t) c][(std::size_t) at];
                }
                ASSERT_NEAR (y[(std::size_t) c][(std::size_t) n], expected, 2e-6) << "frame " << n << ", channel " << c;
            }
        }
    }
}

TEST (PolyphaseResampler, ConstantStaysConstantAndTheHistoryIsTrimmed)
{
    PolyphaseResampler r (44100.0, 48000.0, 2);
    std::vector<float> ones (4096, 1.0f);
    const float* channels[] = { ones.data(), ones.data() };
    std::vector<float> out;
    for (int block = 0; block < 8; ++block)
    {
        r.feed (channels, (std::int32_t) ones.size());
        r.process (r.outputLengthFor (r.inputFed()));
        out.insert (out.end(), r.getOutput (1), r.getOutput (1) + r.getNumOutputFrames());
        // Only the frames the next outputs reach back to stay.
        EXPECT_LE (r.inputFed() - r.inputBase(), 2 * r.tapsPerSide() + 2);
    }

    // Away from the start (where the silence before it is in the filter) it is 1.
    for (std::size_t i = 200; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 1.0f, 2e-6f) << "frame " << i;
}

TEST (PolyphaseResampler, OutputIsAlignedWithTheInput)
{
    // A slow sine keeps its phase: output frame k lies at input time k / out-rate.
    const double in = 96000.0, out = 44100.0, f = 440.0;
    PolyphaseResampler r (in, out, 1);
    const auto y = resampleWhole (r, sine (f, in, 96000, 0.5), 65536);
    for (std::size_t k = 1000; k < 1010; ++k)
        EXPECT_NEAR (y[k], 0.5 * std::sin (2.0 * pi * f * (double) k / out), 1e-5);
}

//==============================================================================
// The filter's figures: flat to 0.91 of the lower Nyquist frequency, and at
// least 100 dB down from that Nyquist frequency on, where everything would
// fold back into the band (down) or is an image of it (up).

TEST (PolyphaseResampler, PassBandIsFlatToTheBandEdge)
{
    constexpr double amplitude = 0.5;
    for (auto [in, out] : { std::pair { 44100.0, 48000.0 }, { 48000.0, 44100.0 }, { 96000.0, 44100.0 } })
    {
        const double edge = 0.91 * 0.5 * std::min (in, out);
        for (double f : { 100.0, 1000.0, 7000.0, 15000.0, 19000.0, edge })
        {
            SCOPED_TRACE (std::to_string (in) + " -> " + std::to_string (out) + " at " + std::to_string (f) + " Hz");
            PolyphaseResampler r (in, out, 1);
            const auto y = resampleWhole (r, sine (f, in, (std::size_t) in, amplitude), 65536);
            const double gainDb = toDb (toneAmplitude (y, f, out) / amplitude);
            EXPECT_LT (std::abs (gainDb), 0.001);
        }
    }
}

TEST (PolyphaseResampler, StopBandIsAHundredDecibelsDown)
{
    constexpr double amplitude = 0.5;
    constexpr double floorDb = -100.0;

    // Down: a sine above the output's Nyquist frequency folds back; what is
    // left of it is measured where it lands.
    for (auto [in, out] : { std::pair { 48000.0, 44100.0 }, { 96000.0, 44100.0 } })
        for (double f : { 22060.0, 22500.0, 23500.0, 30000.0, 40000.0, 47000.0 })
        {
            if (f >= in / 2)
                continue;
            SCOPED_TRACE (std::to_string (in) + " -> " + std::to_string (out) + " at " + std::to_string (f) + " Hz");
            PolyphaseResampler r (in, out, 1);
            const auto y = resampleWhole (r, sine (f, in, (std::size_t) in, amplitude), 65536);
            EXPECT_LT (toDb (toneAmplitude (y, folded (f, out), out) / amplitude), floorDb);
        }

    // Up: the images of a sine in the pass band lie at in-rate - f and above;
    // each is measured where it lands in the output, beside the sine itself.
    for (double f : { 1000.0, 10000.0, 19000.0, 20000.0 })
    {
        const double in = 44100.0, out = 48000.0;
        SCOPED_TRACE ("44100 -> 48000, images of " + std::to_string (f) + " Hz");
        PolyphaseResampler r (in, out, 1);
        const auto y = resampleWhole (r, sine (f, in, (std::size_t) in, amplitude), 65536);
        EXPECT_NEAR (toneAmplitude (y, f, out), amplitude, amplitude * 1e-4);
        for (double image : { in - f, in + f, 2 * in - f })
            EXPECT_LT (toDb (toneAmplitude (y, folded (image, out), out) / amplitude), floorDb) << "image at " << image;
    }
}
