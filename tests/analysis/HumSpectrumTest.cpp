/*
 * Tests computeHumSpectrum, which turns a scan's frames into levels in dB over bins reaching about
 * 1300 Hz, floored at -200 dB, and can first subtract a hum track from every frame. scanOf builds
 * a HumScan by hand from a function of sample position, with frames at chosen window starts and an
 * optional lead-in, so expected levels follow from the signal alone. The track path is checked
 * against the untracked path run on the signal with the hum removed by hand.
 */
#include "analysis/HumSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>

using vellora::HumScan;

namespace
{
constexpr double twoPi = 6.283185307179586;

/** A scan at a sample rate holding frames made by `sample` (position -> value). */
HumScan scanOf (double rate, std::vector<std::int64_t> windowStarts, const std::function<float (std::int64_t)>& sample,
                std::int32_t preRoll = 0)
{
    HumScan scan;
    scan.sampleRate = rate;
    scan.fftSize = vellora::humScanFftSize (rate);
    // The bin width is set as rate over FFT size, the same relation the scans use.
    scan.binHz = rate / scan.fftSize;
    for (const auto t : windowStarts)
    {
        HumScan::Frame frame;
        frame.windowOffset = preRoll;
        // The frame begins preRoll samples before its window and holds preRoll + fftSize samples.
        frame.readStart = t - preRoll;
        for (std::int64_t j = 0; j < preRoll + scan.fftSize; ++j)
            frame.samples.push_back (sample (frame.readStart + j));
        scan.frames.push_back (std::move (frame));
    }
    return scan;
}
} // namespace

TEST (HumSpectrum, BinsReachAbout1300Hz)
{
    struct Case { double rate; std::int32_t bins; };
    // At 48 kHz 889 bins of 1.4648 Hz reach about 1302 Hz, at 44.1 kHz 967 bins reach about 1301
    // Hz, and at 8 kHz 1333 bins of 0.9766 Hz reach about 1302 Hz; at 1 kHz the 512 bins are half
    // the 1024-point FFT.
    for (const auto c : { Case { 48000.0, 889 }, Case { 44100.0, 967 }, Case { 8000.0, 1333 }, Case { 1000.0, 512 } })
    {
        HumScan scan;
        scan.sampleRate = c.rate;
        scan.fftSize = vellora::humScanFftSize (c.rate);
        scan.binHz = c.rate / scan.fftSize;
        EXPECT_EQ (vellora::humSpectrumBins (scan), c.bins) << c.rate;
        // A scan without frames gives every bin the floor.
        const auto empty = vellora::computeHumSpectrum (scan, nullptr, 0);
        EXPECT_EQ (empty.size(), (std::size_t) c.bins);
        EXPECT_TRUE (std::all_of (empty.begin(), empty.end(), [] (float v) { return v == -200.0f; }));
    }
}

TEST (HumSpectrum, ASineReadsItsPeakLevelAndSilenceReadsTheFloor)
{
    constexpr double rate = 48000.0;
    const double binHz = rate / 32768.0;
    struct Case
    {
        const char* what;
        std::function<float (std::int64_t)> sample;
        std::int32_t bin;
        double expectedDb;
        double tolerance;
    };
    const auto sine = [=] (double amplitude, double bin, double dc)
    {
        // A cosine at bin * binHz with phase 0.3, plus a constant offset dc.
        return [=] (std::int64_t n) { return (float) (dc + amplitude * std::cos (twoPi * bin * binHz * (double) n / rate + 0.3)); };
    };
    // Levels read as peak amplitude: 0.1 gives 20 log10 0.1 = -20 dB. Half the amplitude in the
    // neighbour bin is -6.0206 dB, and halfway between bins Hann scalloping costs 1.4243 dB. A 0.4
    // offset under a 0.001 sine still leaves -60 dB at bin 100, and alone reads within 60 dB of
    // the floor at bin 0.
    const std::vector<Case> cases {
        { "0.1 at a bin centre", sine (0.1, 41.0, 0.0), 41, -20.0, 0.01 },
        // The periodic Hann window: a bin's neighbour sees half the amplitude.
        { "its neighbour", sine (0.1, 41.0, 0.0), 42, -20.0 - 6.0206, 0.01 },
        { "halfway between bins: Hann scalloping", sine (0.1, 41.5, 0.0), 41, -20.0 - 1.4243, 0.01 },
        { "with a DC offset", sine (0.001, 100.0, 0.4), 100, -60.0, 0.01 },
        { "a DC offset alone is taken off", [] (std::int64_t) { return 0.4f; }, 0, -200.0, 60.0 },
        { "digital silence", [] (std::int64_t) { return 0.0f; }, 41, -200.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        // Three frames with a one-second lead-in; the first starts at window 0, so its lead-in
        // covers negative positions, which the sample functions accept.
        const auto scan = scanOf (rate, { 0, 100000, 250000 }, c.sample, 48000);
        const auto spectrum = vellora::computeHumSpectrum (scan, nullptr, 0);
        ASSERT_EQ (spectrum.size(), 889u);
        EXPECT_NEAR (spectrum[(std::size_t) c.bin], c.expectedDb, c.tolerance) << c.what;
        // No bin may go below the floor.
        EXPECT_GE (*std::min_element (spectrum.begin(), spectrum.end()), -200.0f) << c.what;
    }
}

TEST (HumSpectrum, AfterRemovalTheModelIsTakenOffExceptInsideDigitalSilence)
{
    // A hand-made track: one 50 Hz harmonic of constant value 0.1 (a cosine
    // of amplitude 0.2) at 1 kHz. The frame holds sound in its first 60
    // samples and exact zeros after: the hum is taken off up to 32 samples
    // into the zeros, and nowhere after.
    vellora::HumTrack track;
    track.sampleRate = 1000.0;
    track.fundamentalHz = 50.0;
    track.hop = 100;
    track.channels = 1;
    track.harmonics = 1;
    track.frameCount = 30;
    track.values.assign (30, { 0.1f, 0.0f });
    for (int n = 0; n < 100; ++n)
        track.kernel.push_back (std::polar (1.0, twoPi * 50.0 * n / 1000.0));
    // The track value 0.1 stands for a cosine of amplitude 0.2, as twice the real part of value
    // times phasor.
    const auto hum = [] (std::int64_t n) { return 0.2 * std::cos (twoPi * 50.0 * (double) n / 1000.0); };

    const auto sound = [] (std::int64_t n) { return n < 60 ? 0.5f : 0.0f; };
    const auto withTrack = vellora::computeHumSpectrum (scanOf (1000.0, { 0 }, sound), &track, 1);

    const auto expectedSignal = [&] (std::int64_t n)
    {
        // Sound plus the negated hum wherever the frame has sound, the negated hum alone for the
        // first 32 zero samples (60 to 91), and untouched zeros after.
        return (float) (n < 60 ? 0.5 - hum (n) : (n < 92 ? -hum (n) : 0.0));
    };
    const auto expected = vellora::computeHumSpectrum (scanOf (1000.0, { 0 }, expectedSignal), nullptr, 0);
    ASSERT_EQ (withTrack.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        ASSERT_NEAR (withTrack[k], expected[k], 1e-3) << "bin " << k;

    // Hum everywhere: taken off everywhere, the 50 Hz bin falls to the floor.
    const auto humOnly = scanOf (1000.0, { 0, 2000 }, [&] (std::int64_t n) { return (float) hum (n); }, 500);
    const auto before = vellora::computeHumSpectrum (humOnly, nullptr, 0);
    const auto after = vellora::computeHumSpectrum (humOnly, &track, 1);
    const auto bin50 = (std::size_t) std::lround (50.0 / humOnly.binHz);
    // 50 Hz lies at 50 / (1000 / 1024) = 51.2 bins, so scalloping lowers the reading slightly,
    // within the 1.5 dB allowed.
    EXPECT_NEAR (before[bin50], 20.0 * std::log10 (0.2), 1.5); // 50 Hz lies 0.2 bin off centre
    // The bin must fall by more than 100 dB once the hum is subtracted.
    EXPECT_LT (after[bin50], before[bin50] - 100.0f);

    // No harmonics asked, or a stop: the spectrum as recorded, or nothing.
    EXPECT_EQ (vellora::computeHumSpectrum (humOnly, &track, 0), before);
    EXPECT_TRUE (vellora::computeHumSpectrum (humOnly, &track, 1, [] { return true; }).empty());
}
