/*
 * Tests trackHum, which measures each mains harmonic per channel in hop-spaced frames lying wholly
 * inside the pauses and fills every other frame of the recording by interpolation, along with
 * interpolateHarmonicTrack, which does that filling for one harmonic, and renderHumTrack, which
 * turns a track back into hum samples. Audio lives in memory and is read through memoryReader. The
 * tests compare the rendered model with the known hum sample by sample, or by residual level in
 * the gaps between pauses, and also check which spans get read and when harmonics are left out.
 */
#include "analysis/HumTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using vellora::HarmonicMeasurement;
using vellora::HumTrack;
using Complex = std::complex<double>;

namespace
{
constexpr double twoPi = 6.283185307179586;
const vellora::StopQuery never = [] { return false; };

using Channels = std::vector<std::vector<float>>;

/** Reads from channels held in memory; zeros outside them. */
vellora::RecordingReader memoryReader (const Channels& audio)
{
    // Channels past those held reuse the last one, and positions before 0 or past a channel's end
    // read as zero.
    return [&audio] (std::int64_t start, std::int32_t count, float* const* out, std::int32_t n)
    {
        for (std::int32_t c = 0; c < n; ++c)
            for (std::int32_t j = 0; j < count; ++j)
            {
                const auto p = start + j;
                const auto& channel = audio[(std::size_t) std::min<std::int32_t> (c, (std::int32_t) audio.size() - 1)];
                out[c][j] = p >= 0 && p < (std::int64_t) channel.size() ? channel[(std::size_t) p] : 0.0f;
            }
    };
}

/** The track's hum of one channel (or the average, below 0) over [start, start + count). */
std::vector<float> rendered (const HumTrack& track, std::int32_t channel, std::int32_t harmonics, std::int64_t start,
                             std::int32_t count)
{
    // Starts from zeros and adds the model with gain 1, so the result is the model alone.
    std::vector<float> out ((std::size_t) count, 0.0f);
    vellora::renderHumTrack (track, channel, harmonics, start, count, out.data(), 1.0f);
    return out;
}

/** Pauses of `pauseSeconds` every `everySeconds`, from `firstSeconds` on. */
std::vector<Interval> regularPauses (double rate, double firstSeconds, double pauseSeconds, double everySeconds,
                                     double totalSeconds)
{
    std::vector<Interval> pauses;
    // Sample positions are truncated to whole samples, and a pause is made only if it fits before
    // totalSeconds.
    for (double t = firstSeconds; t + pauseSeconds <= totalSeconds; t += everySeconds)
        pauses.push_back ({ (std::int64_t) (t * rate), (std::int64_t) ((t + pauseSeconds) * rate) });
    return pauses;
}

bool inside (const std::vector<Interval>& pauses, std::int64_t p)
{
    return std::any_of (pauses.begin(), pauses.end(), [p] (const Interval& i) { return p >= i.start && p < i.end; });
}

double rms (const std::vector<double>& x)
{
    double sum = 0.0;
    for (const auto v : x)
        sum += v * v;
    // The max with 1 keeps an empty vector from dividing by zero.
    return std::sqrt (sum / (double) std::max<std::size_t> (x.size(), 1));
}
} // namespace

//==============================================================================
TEST (HumTrack, HopHarmonicsAndFramesFollowRateAndFundamental)
{
    struct Case { double rate, fundamental; std::int64_t length; std::int32_t hop, harmonics; };
    // The hop is a tenth of a second (4800 at 48 kHz, 100 at 1 kHz) except at 100 Hz, where it is
    // 16. Harmonics stop at 16 and short of Nyquist with a margin: at 1 kHz the 8th harmonic of 60
    // Hz (480 Hz) is left out, and a fundamental of 0 gives none.
    for (const auto c : { Case { 48000.0, 60.0, 480000, 4800, 16 }, Case { 44100.0, 50.0, 44100, 4410, 16 },
                          Case { 1000.0, 60.0, 10000, 100, 7 }, Case { 100.0, 10.0, 1000, 16, 4 },
                          Case { 8000.0, 240.0, 8000, 800, 14 }, Case { 48000.0, 0.0, 480000, 4800, 0 } })
    {
        const Channels silence (1, std::vector<float> ((std::size_t) c.length, 0.0f));
        const auto track = vellora::trackHum (memoryReader (silence), 1, c.length, c.rate, c.fundamental, {}, never);
        EXPECT_EQ (track.hop, c.hop) << c.rate;
        EXPECT_EQ (track.harmonics, c.harmonics) << c.rate << " " << c.fundamental;
        // length / hop + 2 frames; for 48000 / 4800 that is 100 + 2.
        EXPECT_EQ (track.frameCount, c.length / c.hop + 2) << c.rate;
        EXPECT_EQ (track.values.size(), c.harmonics == 0 ? 0u : (std::size_t) (c.harmonics * track.frameCount));
        EXPECT_EQ (track.kernel.size(), (std::size_t) (c.harmonics * (c.harmonics == 0 ? 0 : c.hop)));
        EXPECT_EQ (track.fundamentalHz, c.fundamental);
    }
}

TEST (HumTrack, ReadsOnlyWholeWindowsInsideThePausesFiftyFramesAtATime)
{
    struct Read { std::int64_t start; std::int32_t count; };
    struct Case
    {
        const char* what;
        std::vector<Interval> pauses;
        std::vector<Read> reads;
    };
    // Frame k's window covers k x 4800 - 2400 .. + 4799.
    const std::vector<Case> cases {
        { "0.3 s from 1.0 s: frames 11 and 12", { { 48000, 62400 } }, { { 50400, 9600 } } },
        { "one sample short of frame 12's window", { { 48000, 59999 } }, { { 50400, 4800 } } },
        { "from the very start: frame 0 never", { { 0, 12000 } }, { { 2400, 9600 } } },
        { "to the end of the recording", { { 470000, 480000 } }, { { 472800, 4800 } } },
        { "a minute: chunks of 50 frames",
          { { 0, 600000 } }, { { 2400, 240000 }, { 242400, 240000 }, { 482400, 115200 } } },
    };
    for (const auto& c : cases)
    {
        std::vector<Read> reads;
        const vellora::RecordingReader logging = [&] (std::int64_t start, std::int32_t count, float* const* out, std::int32_t n)
        {
            reads.push_back ({ start, count });
            for (std::int32_t ch = 0; ch < n; ++ch)
                std::fill (out[ch], out[ch] + count, 0.0f);
        };
        // The minute-long case needs a 600000-sample recording; the others use ten seconds.
        const auto length = std::max<std::int64_t> (480000, c.pauses.back().end);
        // Two channels, read through a reader that only logs each span and returns zeros.
        vellora::trackHum (logging, 2, length, 48000.0, 60.0, c.pauses, never);
        ASSERT_EQ (reads.size(), c.reads.size()) << c.what;
        for (std::size_t i = 0; i < reads.size(); ++i)
        {
            EXPECT_EQ (reads[i].start, c.reads[i].start) << c.what;
            EXPECT_EQ (reads[i].count, c.reads[i].count) << c.what;
        }
    }
}

TEST (HumTrack, ASteadyHumIsModelledSampleBySampleAlsoUnderSpeech)
{
    // 60 Hz and its second harmonic in both channels (the right one weaker and
    // shifted), loud noise standing in for speech between 1 s pauses.
    constexpr double rate = 48000.0, seconds = 12.0;
    const auto length = (std::int64_t) (rate * seconds);
    // One-second pauses every 3 s from 0.5 s: at 0.5, 3.5, 6.5 and 9.5 s.
    const auto pauses = regularPauses (rate, 0.5, 1.0, 3.0, seconds);
    struct Tone { double amplitude, phase; };
    // Amplitude and phase per channel (first index) and harmonic (second).
    const Tone tones[2][2] = { { { 0.01, 0.3 }, { 0.004, -1.1 } }, { { 0.007, 1.3 }, { 0.0028, 2.0 } } };
    const auto hum = [&] (int c, std::int64_t n)
    {
        double v = 0.0;
        for (int h = 1; h <= 2; ++h)
            v += tones[c][h - 1].amplitude * std::cos (twoPi * 60.0 * h * (double) n / rate + tones[c][h - 1].phase);
        return v;
    };

    // A fixed seed keeps the noise, and so the result, the same from run to run.
    std::mt19937 random (4);
    std::normal_distribution<float> speech (0.0f, 0.1f);
    Channels audio (2, std::vector<float> ((std::size_t) length));
    for (int c = 0; c < 2; ++c)
        for (std::int64_t n = 0; n < length; ++n)
            audio[(std::size_t) c][(std::size_t) n] = (float) hum (c, n) + (inside (pauses, n) ? 0.0f : speech (random));

    const auto track = vellora::trackHum (memoryReader (audio), 2, length, rate, 60.0, pauses, never);
    ASSERT_EQ (track.channels, 2);
    ASSERT_EQ (track.harmonics, 16);

    // Everywhere, under the noise too, the model is the hum to a small fraction.
    for (int c = 0; c < 2; ++c)
    {
        const auto model = rendered (track, c, 16, 0, (std::int32_t) length);
        double worst = 0.0;
        for (std::int64_t n = 0; n < length; ++n)
            worst = std::max (worst, std::abs ((double) model[(std::size_t) n] - hum (c, n)));
        // The bound is 2e-4 of each channel's fundamental amplitude: 2e-6 on the left and 1.4e-6
        // on the right.
        EXPECT_LT (worst, 2e-4 * tones[c][0].amplitude) << "channel " << c;
    }

}

TEST (HumTrack, HarmonicsThatAreOnlyRoomNoiseAreLeftOut)
{
    // A 60 Hz tone in white room noise, 3 s pauses: only harmonic 1 is a
    // steady tone; the noise measured at the others must not be modelled.
    constexpr double rate = 48000.0, seconds = 30.0;
    const auto length = (std::int64_t) (rate * seconds);
    // Three-second pauses every 5 s from 1 s: at 1, 6, 11, 16, 21 and 26 s.
    const auto pauses = regularPauses (rate, 1.0, 3.0, 5.0, seconds);
    std::mt19937 random (6);
    std::normal_distribution<float> room (0.0f, 0.001f);
    Channels audio (1, std::vector<float> ((std::size_t) length));
    for (std::int64_t n = 0; n < length; ++n)
        audio[0][(std::size_t) n] = 0.01f * (float) std::cos (twoPi * 60.0 * (double) n / rate) + room (random);

    const auto track = vellora::trackHum (memoryReader (audio), 1, length, rate, 60.0, pauses, never);
    const auto isZero = [] (std::complex<float> x) { return x == std::complex<float>(); };
    for (std::int32_t h = 1; h <= 16; ++h)
    {
        const auto* v = track.valuesOf (0, h);
        // Harmonics 2 to 16 must hold only zeros in every frame, and harmonic 1 must not.
        EXPECT_EQ (std::all_of (v, v + track.frameCount, isZero), h > 1) << "harmonic " << h;
    }
    // A value is half the cosine's amplitude, so twice its magnitude at frame 100 (10 s) reads
    // 0.01.
    EXPECT_NEAR (2.0 * std::abs (track.valuesOf (0, 1)[100]), 0.01, 1e-4);
}

TEST (HumTrack, ADriftingHumIsFollowedAcrossThreeSecondGaps)
{
    // The fundamental glides from 60.00 to 60.05 Hz over the minute; 1.5 s pauses
    // are 3 s apart, filled with loud noise. Tracked at 60 Hz, the model stays
    // 25 dB under the hum in the gaps.
    constexpr double rate = 48000.0, seconds = 60.0;
    const auto length = (std::int64_t) (rate * seconds);
    std::vector<Interval> pauses;
    // 1.5-second pauses every 4.5 s from 0.2 s, leaving 3-second gaps between them.
    for (double t = 0.2; t + 1.5 <= seconds; t += 4.5)
        pauses.push_back ({ (std::int64_t) (t * rate), (std::int64_t) ((t + 1.5) * rate) });

    std::vector<double> hum ((std::size_t) length);
    double phase = 0.4;
    for (std::int64_t n = 0; n < length; ++n)
    {
        // The frequency rises linearly, and the phase accumulates sample by sample so the tone
        // stays continuous; the third harmonic is half as strong.
        const auto f = 60.0 + 0.05 * (double) n / (double) length;
        hum[(std::size_t) n] = 0.01 * std::cos (phase) + 0.005 * std::cos (3.0 * phase + 0.7);
        phase += twoPi * f / rate;
    }
    std::mt19937 random (8);
    std::normal_distribution<float> speech (0.0f, 0.1f);
    Channels audio (1, std::vector<float> ((std::size_t) length));
    for (std::int64_t n = 0; n < length; ++n)
        audio[0][(std::size_t) n] = (float) hum[(std::size_t) n] + (inside (pauses, n) ? 0.0f : speech (random));

    const auto track = vellora::trackHum (memoryReader (audio), 1, length, rate, 60.0, pauses, never);
    const auto model = rendered (track, 0, 16, 0, (std::int32_t) length);

    // Each gap between two pauses, on its own.
    for (std::size_t g = 0; g + 1 < pauses.size(); ++g)
    {
        std::vector<double> residual, original;
        for (auto n = pauses[g].end; n < pauses[g + 1].start; ++n)
        {
            residual.push_back (hum[(std::size_t) n] - (double) model[(std::size_t) n]);
            original.push_back (hum[(std::size_t) n]);
        }
        // The residual's level in each gap must be over 25 dB below the hum's own.
        EXPECT_LT (20.0 * std::log10 (rms (residual) / rms (original)), -25.0) << "gap " << g;
    }
}

TEST (HumTrack, AStopGivesTheEmptyTrack)
{
    const Channels audio (1, std::vector<float> (480000, 0.01f));
    const vellora::StopQuery always = [] { return true; };
    // The stop comes at once; the result has 48000 and 4800 as rate and hop, not the 44100 passed
    // in, and no channels, harmonics or values.
    const auto track = vellora::trackHum (memoryReader (audio), 1, 480000, 44100.0, 50.0, { { 0, 400000 } }, always);
    EXPECT_EQ (track.sampleRate, 48000.0);
    EXPECT_EQ (track.fundamentalHz, 0.0);
    EXPECT_EQ (track.hop, 4800);
    EXPECT_EQ (track.channels, 0);
    EXPECT_EQ (track.harmonics, 0);
    EXPECT_EQ (track.frameCount, 0);
    EXPECT_TRUE (track.values.empty());
    EXPECT_TRUE (track.kernel.empty());
}

//==============================================================================
TEST (HarmonicTrack, MeasuredRunsAreSmoothedBridgedAndCarriedOn)
{
    // A harmonic turning steadily by `step` per frame with an amplitude that
    // moves straight from 0.2 to 0.3 between two runs: every frame, measured,
    // bridged or carried on, must hold A(k) exp(i (phase + step k)).
    constexpr std::int64_t frames = 120;
    constexpr double step = 0.37, phase = -0.8;
    struct Case
    {
        const char* what;
        // Both frames are inclusive.
        std::vector<std::pair<std::int64_t, std::int64_t>> runs; // [first, last] frames
    };
    const std::vector<Case> cases {
        { "one long run", { { 30, 59 } } },
        { "two runs and a gap of 25 frames", { { 10, 29 }, { 55, 84 } } },
        { "a run of three between two long ones", { { 10, 29 }, { 40, 42 }, { 70, 99 } } },
        { "runs of two frames", { { 20, 21 }, { 50, 51 }, { 80, 81 } } },
        { "from frame 0 to the last", { { 0, 19 }, { 100, 119 } } },
    };
    for (const auto& c : cases)
    {
        const auto firstFrame = c.runs.front().first, lastFrame = c.runs.back().second;
        // With one run the amplitude stays 0.2; otherwise it rises linearly from the end of the
        // first run to the start of the last, held at 0.2 before and 0.3 after.
        const auto amplitudeAt = [&] (std::int64_t k)
        {
            if (c.runs.size() == 1)
                return 0.2;
            const auto u = std::clamp ((double) (k - c.runs.front().second)
                                           / (double) (c.runs.back().first - c.runs.front().second), 0.0, 1.0);
            return 0.2 + 0.1 * u;
        };
        // Amplitude steps from run to run only at run boundaries.
        std::vector<HarmonicMeasurement> measured;
        for (std::size_t r = 0; r < c.runs.size(); ++r)
            for (auto k = c.runs[r].first; k <= c.runs[r].second; ++k)
            {
                // Within a run the amplitude is constant: 0.2 + 0.1 r / (runs - 1), so with three
                // runs 0.2, 0.25 and 0.3.
                const auto a = c.runs.size() == 1 ? 0.2 : 0.2 + 0.1 * (double) r / (double) (c.runs.size() - 1);
                const auto v = std::polar (a, phase + step * (double) k);
                measured.push_back ({ k, v.real(), v.imag() });
            }

        // Filled with 9 + 9i, so any frame left unwritten fails the check.
        std::vector<std::complex<float>> out ((std::size_t) frames, { 9.0f, 9.0f });
        vellora::interpolateHarmonicTrack (measured, out.data(), frames);
        for (std::int64_t k = 0; k < frames; ++k)
        {
            double a = amplitudeAt (k);
            // With more than two runs, each gap moves linearly between its two runs' amplitudes,
            // each run keeps its own, and frames before the first or after the last run hold 0.2
            // or 0.3. The phase keeps turning by step in every case.
            if (c.runs.size() > 2) // amplitude linear within each gap
            {
                for (std::size_t r = 0; r + 1 < c.runs.size(); ++r)
                    if (k > c.runs[r].second && k < c.runs[r + 1].first)
                    {
                        const auto a0 = 0.2 + 0.1 * (double) r / (double) (c.runs.size() - 1);
                        const auto a1 = 0.2 + 0.1 * (double) (r + 1) / (double) (c.runs.size() - 1);
                        a = a0 + (a1 - a0) * (double) (k - c.runs[r].second) / (double) (c.runs[r + 1].first - c.runs[r].second);
                    }
                for (std::size_t r = 0; r < c.runs.size(); ++r)
                    if (k >= c.runs[r].first && k <= c.runs[r].second)
                        a = 0.2 + 0.1 * (double) r / (double) (c.runs.size() - 1);
                if (k < firstFrame)
                    a = 0.2;
                if (k > lastFrame)
                    a = 0.3;
            }
            const auto expected = std::polar (a, phase + step * (double) k);
            EXPECT_NEAR (std::abs (Complex (out[(std::size_t) k]) - expected), 0.0, 2e-6) << c.what << ", frame " << k;
        }
    }
}

TEST (HarmonicTrack, MeasurementsThatAreNoiseInLongPausesGiveSilence)
{
    std::mt19937 random (12);
    std::normal_distribution<double> noise (0.0, 0.01);
    struct Case
    {
        const char* what;
        std::int64_t runLength;
        double steadiness; // share of a steady phasor in each measurement
        bool zeroed;
    };
    // Pure noise in runs of 30 frames is judged noise and the whole track zeroed; runs of 15 are
    // too short to judge and are kept; a steady phasor of 0.03 under noise of 0.01 per component
    // is kept.
    for (const auto c : { Case { "noise in runs of 30", 30, 0.0, true }, Case { "noise in runs of 15: not judged", 15, 0.0, false },
                          Case { "a steady tone under some noise", 30, 0.03, false } })
    {
        std::vector<HarmonicMeasurement> measured;
        for (std::int64_t run = 0; run < 3; ++run)
            for (std::int64_t k = 0; k < c.runLength; ++k)
            {
                // Three runs, starting at frames 5, 65 and 125.
                const auto frame = 5 + run * 60 + k;
                const auto v = std::polar (c.steadiness, 0.2 * (double) frame) + Complex (noise (random), noise (random));
                measured.push_back ({ frame, v.real(), v.imag() });
            }
        std::vector<std::complex<float>> out (200, { 1.0f, 1.0f });
        vellora::interpolateHarmonicTrack (measured, out.data(), 200);
        const bool allZero = std::all_of (out.begin(), out.end(), [] (std::complex<float> x) { return x == std::complex<float>(); });
        EXPECT_EQ (allZero, c.zeroed) << c.what;
    }

    std::vector<std::complex<float>> none (10, { 1.0f, 1.0f });
    // With no measurements every frame is zero.
    vellora::interpolateHarmonicTrack ({}, none.data(), 10);
    EXPECT_TRUE (std::all_of (none.begin(), none.end(), [] (std::complex<float> x) { return x == std::complex<float>(); }));
}

//==============================================================================
TEST (HumRendering, ChannelsHarmonicsAndPositionsAsAsked)
{
    // A hand-made track: two channels, three harmonics of 50 Hz at 1 kHz (hop
    // 100), each value growing linearly from frame to frame.
    HumTrack track;
    track.sampleRate = 1000.0;
    track.fundamentalHz = 50.0;
    track.hop = 100;
    track.channels = 2;
    track.harmonics = 3;
    track.frameCount = 12;
    const auto valueOf = [] (int c, int h, std::int64_t k)
    {
        // Magnitude 0.05 (c + 1) / h grown by 10 percent of it per frame, phase 0.4 h - c.
        return std::polar (0.05 * (c + 1) / h * (1.0 + 0.1 * (double) k), 0.4 * h - c);
    };
    for (int c = 0; c < 2; ++c)
        for (int h = 1; h <= 3; ++h)
            for (std::int64_t k = 0; k < track.frameCount; ++k)
                track.values.push_back (std::complex<float> (valueOf (c, h, k)));
    // The kernel holds one hop of unit phasors for each harmonic, harmonic 1 first.
    for (int h = 1; h <= 3; ++h)
        for (int n = 0; n < track.hop; ++n)
            track.kernel.push_back (std::polar (1.0, n * twoPi * h * 50.0 / 1000.0));

    // The hum at position n of channel c: 2 Re(V exp(i w_h n)), V moving
    // linearly between the frames around n, held at the first and last frame.
    const auto humAt = [&] (int c, int harmonics, std::int64_t n)
    {
        // Frames lie at multiples of the 100-sample hop; clamping to frames 0 and 11 holds the
        // first value before 0 and the last one past the end.
        const auto q = (std::int64_t) std::floor ((double) n / 100.0);
        const auto a = std::clamp<std::int64_t> (q, 0, 11), b = std::clamp<std::int64_t> (q + 1, 0, 11);
        const auto u = (double) (n - q * 100) / 100.0;
        double sum = 0.0;
        for (int h = 1; h <= harmonics; ++h)
        {
            const auto v = valueOf (c, h, a) + (valueOf (c, h, b) - valueOf (c, h, a)) * u;
            // Each harmonic adds 2 Re(V exp(i w_h n)), w_h being h x 50 Hz.
            sum += 2.0 * (v * std::polar (1.0, twoPi * h * 50.0 * (double) n / 1000.0)).real();
        }
        return sum;
    };

    struct Case
    {
        const char* what;
        std::int32_t channel, harmonics;
        std::int64_t start;
        std::int32_t count;
        std::function<double (std::int64_t)> expected;
    };
    // Channel 5 clamps to channel 1, channel -1 averages both, 16 harmonics asked renders the 3
    // tracked, and positions before 0 or past the last frame hold the end values.
    const std::vector<Case> cases {
        { "channel 0, all harmonics", 0, 3, 0, 1300, [&] (std::int64_t n) { return humAt (0, 3, n); } },
        { "channel 1 from the middle of a frame", 1, 3, 250, 333, [&] (std::int64_t n) { return humAt (1, 3, n); } },
        { "channel 5 is the last", 5, 3, 0, 500, [&] (std::int64_t n) { return humAt (1, 3, n); } },
        { "below 0: the average of both", -1, 3, 0, 500,
          [&] (std::int64_t n) { return 0.5 * (humAt (0, 3, n) + humAt (1, 3, n)); } },
        { "more harmonics asked than tracked", 0, 16, 0, 300, [&] (std::int64_t n) { return humAt (0, 3, n); } },
        { "two harmonics only", 0, 2, 0, 300, [&] (std::int64_t n) { return humAt (0, 2, n); } },
        { "negative positions", 0, 3, -250, 400, [&] (std::int64_t n) { return humAt (0, 3, n); } },
        { "past the last frame", 1, 3, 1150, 200, [&] (std::int64_t n) { return humAt (1, 3, n); } },
        { "no harmonic", 0, 0, 0, 100, [] (std::int64_t) { return 0.0; } },
    };
    for (const auto& c : cases)
    {
        std::vector<float> dest ((std::size_t) c.count, 1.0f);
        // Gain -0.5 added onto ones, so each sample should read 1 - 0.5 times the hum.
        vellora::renderHumTrack (track, c.channel, c.harmonics, c.start, c.count, dest.data(), -0.5f);
        for (std::int32_t j = 0; j < c.count; ++j)
            ASSERT_NEAR (dest[(std::size_t) j], 1.0 - 0.5 * c.expected (c.start + j), 1e-6) << c.what << ", sample " << j;
    }

    // Too few frames: nothing is added.
    auto single = track;
    // With a single frame there is nothing to interpolate between, and dest must stay at 0.25.
    single.frameCount = 1;
    std::vector<float> dest (50, 0.25f);
    vellora::renderHumTrack (single, 0, 3, 0, 50, dest.data(), 1.0f);
    EXPECT_TRUE (std::all_of (dest.begin(), dest.end(), [] (float v) { return v == 0.25f; }));
}
