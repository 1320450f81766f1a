/*
 * Tests the pitch tracker's setup at each sample rate, its autocorrelation pitch choice and its
 * low-frequency spectra. Samples are pushed one at a time; analysePitchFrame then returns a
 * voicing figure, updates currentPitch and appends a PitchPoint only for a confident frame.
 * plainPitch recomputes voicing and pitch lag by lag from a copy of the decimated samples, and the
 * tracker must match it exactly. Low spectra are appended one per frame, then shifted onto their
 * frames with recentreLowSpectrum, using a shift that follows from the rate and hop.
 */
#include "SyntheticVoice.h"
#include "analysis/PitchTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vellora;

namespace
{
constexpr double pi = 3.141592653589793;

/** Pushes samples at the tracker's own rate (at 8 kHz nothing is dropped). */
void pushAll (PitchTracker& tracker, const std::vector<float>& samples)
{
    for (const float x : samples)
        tracker.push (x);
}

// Periods are given in samples; at 8 kHz a period of 40 is 200 Hz.
std::vector<float> sines (int n, std::initializer_list<std::pair<double, double>> periodsAndAmplitudes)
{
    std::vector<float> out (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        double v = 0.0;
        for (const auto& [period, amplitude] : periodsAndAmplitudes)
            v += amplitude * std::sin (2.0 * pi * i / period);
        out[static_cast<std::size_t> (i)] = static_cast<float> (v);
    }
    return out;
}

/** The pitch analysis written out plainly, one lag after the other, from the
    last size samples (newest first). Returns voicing and pitch. */
std::pair<float, float> plainPitch (const std::vector<float>& history, double rate, int length, int minLag, int maxLag)
{
    // g holds the newest length + maxLag samples, with g[0] the newest, so history must hold at
    // least that many.
    const int size = length + maxLag;
    std::vector<double> g (static_cast<std::size_t> (size));
    for (int k = 0; k < size; ++k)
        g[static_cast<std::size_t> (k)] = history[history.size() - 1 - static_cast<std::size_t> (k)];
    // e0 is the energy of the newest window; a window at or near silence gives zero voicing and
    // zero pitch.
    double e0 = 0.0;
    for (int i = 0; i < length; ++i)
        e0 += g[i] * g[i];
    if (e0 <= 1e-12)
        return { 0.0f, 0.0f };
    // e is the energy of the window at lag minLag. Each step adds sample lag + length and drops
    // sample lag, so it becomes the energy of the window at the next lag.
    double e = 0.0;
    for (int i = 0; i < length; ++i)
        e += g[minLag + i] * g[minLag + i];
    float best = 0.0f;
    int bestLag = 0;
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        double c = 0.0;
        for (int i = 0; i < length; ++i)
            c += g[i] * g[i + lag];
        if (e > 1e-12)
        {
            const auto rho = static_cast<float> (c / std::sqrt (e * e0));
            // Only a strictly higher correlation replaces the best, so the shortest lag wins a
            // tie.
            if (rho > best)
            {
                best = rho;
                bestLag = lag;
            }
        }
        if (lag < maxLag)
            e = e + g[lag + length] * g[lag + length] - g[lag] * g[lag];
    }
    // A third of the best lag is tried first, then a half, each rounded; the first whose
    // correlation reaches 0.9 of the best becomes the lag. The best value itself is kept as the
    // voicing. For example, a best lag of 100 whose half, 50, correlates 0.92 as well gives 8000 /
    // 50 = 160 Hz.
    if (bestLag > 0)
        for (int n : { 3, 2 })
        {
            const int cand = static_cast<int> (std::lround (static_cast<double> (bestLag) / n));
            if (cand < minLag)
                continue;
            double c = 0.0, ec = 0.0;
            for (int i = 0; i < length; ++i)
            {
                c += g[i] * g[i + cand];
                ec += g[i + cand] * g[i + cand];
            }
            if (ec > 1e-12 && static_cast<float> (c / std::sqrt (ec * e0)) >= 0.9 * best)
            {
                bestLag = cand;
                break;
            }
        }
    // A pitch is reported only when the best correlation is at least 0.6. best never drops below
    // its start of 0, so the clamp only caps it at 1.
    const float pitch = (best >= 0.6f && bestLag > 0) ? static_cast<float> (rate / bestLag) : 0.0f;
    return { std::clamp (best, 0.0f, 1.0f), pitch };
}
} // namespace

TEST (PitchTracker, SetUpPerSampleRate)
{
    struct Case
    {
        double rate;
        int decimation;
        double pitchRate;
        int window, minLag, maxLag, lowSize, lowBins;
        float lowBinHz;
        std::int64_t shift;
        int hop;
    };
    // pitchRate is rate / decimation, and lowSpectrumBinHz is pitchRate / lowSpectrumSize: for
    // example 8000 / 1024 = 7.8125 and 11025 / 2048 = 5.3833. The low bins reach just over 300 Hz
    // at every rate, for example 40 × 7.8125 = 312.5. Each hop is 10 ms of input samples.
    const Case cases[] = {
        { 48000.0, 6, 8000.0, 256, 20, 115, 1024, 40, 7.8125f, 6, 480 },
        { 44100.0, 6, 7350.0, 235, 18, 105, 1024, 43, 7.1777344f, 7, 441 },
        { 8000.0, 1, 8000.0, 256, 20, 115, 1024, 40, 7.8125f, 6, 80 },
        { 22050.0, 3, 7350.0, 235, 18, 105, 1024, 43, 7.1777344f, 7, 221 },
        { 11025.0, 1, 11025.0, 353, 27, 158, 2048, 57, 5.3833008f, 9, 110 },
        { 96000.0, 12, 8000.0, 256, 20, 115, 1024, 40, 7.8125f, 6, 960 },
        { 192000.0, 24, 8000.0, 256, 20, 115, 1024, 40, 7.8125f, 6, 1920 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz");
        const PitchTracker tracker (c.rate);
        EXPECT_EQ (tracker.decimation(), c.decimation);
        EXPECT_EQ (tracker.pitchRate(), c.pitchRate);
        EXPECT_EQ (tracker.windowLength(), c.window);
        EXPECT_EQ (tracker.minLag(), c.minLag);
        EXPECT_EQ (tracker.maxLag(), c.maxLag);
        EXPECT_EQ (tracker.lowSpectrumSize(), c.lowSize);
        EXPECT_EQ (tracker.lowSpectrumBins(), c.lowBins);
        EXPECT_FLOAT_EQ (tracker.lowSpectrumBinHz(), c.lowBinHz);
        EXPECT_EQ (tracker.recentreShift (c.hop), c.shift);
    }
}

TEST (PitchTracker, FindsThePeriodAndPrefersTheShortestGoodLag)
{
    struct Case
    {
        const char* what;
        std::vector<float> signal;
        float voicingAtLeast, voicingBelow;
        float pitchHz;
        bool confident;
    };
    // The expected pitches are 8000 over the chosen lag: 200 Hz for lag 40, 160 Hz for lag 50, 80
    // Hz for lag 100 and 8000 / 30 for lag 30.
    const Case cases[] = {
        { "200 Hz tone: an exact period of 40", sines (2000, { { 40.0, 0.5 } }), 0.99f, 1.01f, 200.0f, true },
        // Period 100, but the half period correlates 0.92 times as well.
        { "weak subharmonic", sines (2000, { { 50.0, 0.5 }, { 100.0, 0.1 } }), 0.99f, 1.01f, 160.0f, true },
        // A strong subharmonic is the period.
        { "strong subharmonic", sines (2000, { { 50.0, 0.5 }, { 100.0, 0.2 } }), 0.99f, 1.01f, 80.0f, true },
        // Period 90: the third of the lag is tried first.
        { "weak third subharmonic", sines (2000, { { 30.0, 0.5 }, { 90.0, 0.1 } }), 0.99f, 1.01f, 8000.0f / 30.0f, true },
        { "silence", std::vector<float> (2000, 0.0f), 0.0f, 1e-9f, 0.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PitchTracker tracker (8000.0);
        pushAll (tracker, c.signal);
        std::vector<PitchPoint> points;
        // The frame number passed in is the one recorded in the point.
        const float voicing = tracker.analysePitchFrame (17, points);
        EXPECT_GE (voicing, c.voicingAtLeast);
        EXPECT_LT (voicing, c.voicingBelow);
        EXPECT_FLOAT_EQ (tracker.currentPitch(), c.pitchHz);
        ASSERT_EQ (points.size(), c.confident ? 1u : 0u);
        if (c.confident)
        {
            EXPECT_EQ (points[0].frame, 17);
            EXPECT_FLOAT_EQ (points[0].pitchHz, c.pitchHz);
        }
    }
}

TEST (PitchTracker, NoPositiveCorrelationMeansNoPitch)
{
    // Only two samples in the window, 30 apart and of opposite sign: every
    // correlation is 0 or below.
    PitchTracker tracker (8000.0);
    std::vector<float> signal (400, 0.0f);
    // Samples 369 and 399 are 30 apart and of opposite sign.
    signal[369] = -1.0f;
    signal[399] = 1.0f;
    pushAll (tracker, signal);
    std::vector<PitchPoint> points;
    EXPECT_EQ (tracker.analysePitchFrame (0, points), 0.0f);
    EXPECT_EQ (tracker.currentPitch(), 0.0f);
    EXPECT_TRUE (points.empty());
}

TEST (PitchTracker, ModerateVoicingGivesAPitchButNoConfidentPoint)
{
    // A tone in noise: correlated enough for a pitch, not enough to be sure.
    auto signal = sines (2000, { { 40.0, 0.5 } });
    const auto noise = test::whiteNoise (signal.size(), 0.45f, 3);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] += noise[i];
    PitchTracker tracker (8000.0);
    pushAll (tracker, signal);
    std::vector<PitchPoint> points;
    const float voicing = tracker.analysePitchFrame (0, points);
    // Voicing between 0.6 and 0.8 passes the pitch threshold but falls short of a confident point.
    ASSERT_GT (voicing, 0.6f);
    ASSERT_LT (voicing, 0.8f);
    EXPECT_GT (tracker.currentPitch(), 0.0f);
    EXPECT_TRUE (points.empty());
}

TEST (PitchTracker, EveryFrameMatchesThePlainAnalysisExactly)
{
    // The lag sums run several at a time; voicing and pitch must still be
    // exactly those of the plain loops, frame after frame, at two rates.
    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        PitchTracker tracker (rate);
        const auto voice = test::syntheticVowel (rate, 131.0, { 700.0, 1220.0, 2600.0, 3500.0 }, 1.0);
        const auto noise = test::whiteNoise (voice.size(), 0.05f, 5);
        std::vector<float> kept;
        std::vector<PitchPoint> points;
        // The hop is 10 ms of input: 480 samples at 48 kHz and 441 at 44.1 kHz.
        const int hop = static_cast<int> (std::lround (rate * 0.01));
        int counter = 0;
        for (std::size_t i = 0; i < voice.size(); ++i)
        {
            const float x = voice[i] + noise[i];
            tracker.push (x);
            // The copy keeps every decimation-th pushed sample, the ones the plain analysis
            // assumes the tracker keeps.
            if (++counter == tracker.decimation())
            {
                kept.push_back (x);
                counter = 0;
            }
            if ((i + 1) % static_cast<std::size_t> (hop) == 0)
            {
                // The copy is padded with window + maxLag zeros, so early frames read zeros where
                // the tracker's buffer is not yet filled.
                std::vector<float> history (static_cast<std::size_t> (tracker.windowLength() + tracker.maxLag()), 0.0f);
                history.insert (history.end(), kept.begin(), kept.end());
                const auto [voicing, pitch] = plainPitch (history, tracker.pitchRate(), tracker.windowLength(),
                                                          tracker.minLag(), tracker.maxLag());
                // The comparison uses exact float equality, so the tracker's grouped lag sums must
                // round exactly as the plain loops do.
                ASSERT_EQ (tracker.analysePitchFrame (0, points), voicing) << "sample " << i;
                ASSERT_EQ (tracker.currentPitch(), pitch) << "sample " << i;
            }
        }
    }
}

TEST (PitchTracker, LowSpectrumOfAFrame)
{
    // A 100 Hz tone at 48 kHz peaks in bin 13 (12.8 bins of 7.8125 Hz).
    PitchTracker tracker (48000.0);
    std::vector<float> spectrum;
    // 480 samples at 48 kHz are 80 at the 8 kHz pitch rate.
    for (int i = 0; i < 480; ++i)
        tracker.push (static_cast<float> (0.5 * std::sin (2.0 * pi * 100.0 * i / 48000.0)));
    tracker.appendLowSpectrum (spectrum); // the ring holds 80 of its 1024 samples
    const float early = *std::max_element (spectrum.begin(), spectrum.end());

    for (int i = 480; i < 48000; ++i)
        tracker.push (static_cast<float> (0.5 * std::sin (2.0 * pi * 100.0 * i / 48000.0)));
    // Each call appends 40 bins, so the second spectrum starts at index 40. 100 Hz / 7.8125 Hz is
    // 12.8, which peaks in bin 13.
    tracker.appendLowSpectrum (spectrum);
    ASSERT_EQ (spectrum.size(), 80u);
    const auto full = spectrum.begin() + 40;
    EXPECT_EQ (std::max_element (full, spectrum.end()) - full, 13);
    // The first frames see zeros in the ring not yet filled.
    EXPECT_LT (early, 0.1f * *std::max_element (full, spectrum.end()));
}

TEST (PitchTracker, RecentringMovesEachSpectrumToItsFrame)
{
    const PitchTracker tracker (48000.0); // 40 bins, shift 6 at a 480-sample hop
    const int bins = tracker.lowSpectrumBins();
    const std::int64_t frames = 10;
    std::vector<float> spectra (static_cast<std::size_t> (frames * bins));
    // Each frame's spectrum is filled with its own frame number, so after recentring a value shows
    // which frame it came from.
    for (std::int64_t f = 0; f < frames; ++f)
        std::fill_n (spectra.begin() + f * bins, bins, static_cast<float> (f));

    auto recentred = spectra;
    tracker.recentreLowSpectrum (recentred, frames, 480);
    // Frame f takes the spectrum of frame f + 6, and the last six frames all hold frame 9's, the
    // last there is.
    for (std::int64_t f = 0; f < frames; ++f)
        for (int b = 0; b < bins; ++b)
            ASSERT_EQ (recentred[static_cast<std::size_t> (f * bins + b)], static_cast<float> (std::min<std::int64_t> (f + 6, 9)));

    // A vector that does not hold one spectrum per frame is left alone.
    auto wrongSize = spectra;
    wrongSize.pop_back();
    const auto before = wrongSize;
    tracker.recentreLowSpectrum (wrongSize, frames, 480);
    EXPECT_EQ (wrongSize, before);
    std::vector<float> none;
    // With zero frames and an empty vector, nothing is written.
    tracker.recentreLowSpectrum (none, 0, 480);
    EXPECT_TRUE (none.empty());
}
