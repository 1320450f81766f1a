#include "analysis/HumFinding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using vellora::HumFinding;
using vellora::HumScan;

namespace
{
constexpr double twoPi = 6.283185307179586;

/** One harmonic of the test hum: its number, peak amplitude, and whether it
    sounds only in the even-numbered excerpts. */
struct Harmonic
{
    int number;
    double amplitude;
    bool evenExcerptsOnly = false;
};

// The room noise: white noise of this sigma through a one-pole low-pass
// y[n] = a y[n-1] + x[n], dense near the mains harmonics as rumble is.
constexpr double noiseSigma = 1e-4;
constexpr double rumblePole = 0.99;

/** Excerpts of 1 to 2.5 s with gaps of 0.7 to 4.3 s between them (the same
    uneven layout every time), holding the room noise and the hum. */
HumScan hummingScan (double fundamentalHz, const std::vector<Harmonic>& harmonics, double rate = 48000.0,
                     int excerpts = 20, unsigned seed = 1)
{
    HumScan scan;
    scan.sampleRate = rate;
    scan.fftSize = vellora::humScanFftSize (rate);
    scan.binHz = rate / scan.fftSize;
    std::mt19937 layout (77), random (seed);
    std::uniform_real_distribution<double> lengthSec (1.0, 2.5), gapSec (0.7, 4.3);
    std::normal_distribution<double> noise (0.0, noiseSigma);
    double rumble = 0.0, at = 0.5;
    for (int e = 0; e < excerpts; ++e)
    {
        HumScan::Excerpt excerpt;
        excerpt.start = (std::int64_t) (at * rate);
        const auto length = (std::int64_t) (lengthSec (layout) * rate);
        at += (double) length / rate + gapSec (layout);
        for (std::int64_t j = 0; j < length; ++j)
        {
            const auto n = (double) (excerpt.start + j);
            rumble = rumblePole * rumble + noise (random);
            double v = rumble;
            for (const auto& h : harmonics)
                if (! h.evenExcerptsOnly || e % 2 == 0)
                    v += h.amplitude * std::cos (twoPi * h.number * fundamentalHz * n / rate + 0.5 * h.number);
            excerpt.samples.push_back ((float) v);
        }
        scan.excerpts.push_back (std::move (excerpt));
    }
    return scan;
}

/** The amplitude of a sine at `hz` that stands `db` above the noise reference
    of the scan (without hum) that hummingScan makes: the rumble's power
    density there is s^2 / |1 - a exp(-i w)|^2; each 100 ms Blackman-Harris
    value takes it in over an equivalent noise bandwidth of 2.005 / m,
    neighbouring values correlate by 0.0375, and a coherent sum over n values
    has a median power of ln 2 times its mean; a sine of amplitude A sums to
    (n A / 2)^2.
*/
double amplitudeAbove (double db, double hz, double rate = 48000.0, int excerpts = 20)
{
    const auto scan = hummingScan (60.0, {}, rate, excerpts);
    const double m = std::round (0.1 * rate), hop = std::floor (m / 2.0);
    double n = 0.0;
    for (const auto& e : scan.excerpts)
        n += std::floor (((double) e.samples.size() - m) / hop) + 1.0;
    const auto w = twoPi * hz / rate;
    const auto density = noiseSigma * noiseSigma / (1.0 - 2.0 * rumblePole * std::cos (w) + rumblePole * rumblePole);
    const double noise = std::log (2.0) * n * density * 2.0048 / m * (1.0 + 2.0 * 0.0375 * 0.85);
    return std::sqrt (std::pow (10.0, db / 10.0) * noise) * 2.0 / n;
}

double dbOf (double amplitude) { return 20.0 * std::log10 (amplitude); }
} // namespace

//==============================================================================
TEST (HumFinding, FindsTheMainsItsExactFundamentalAndWhichHarmonicsAreThere)
{
    struct Case
    {
        const char* what;
        double fundamental;
        std::vector<Harmonic> harmonics;
        bool found;
        std::vector<std::int32_t> foundHarmonics;
        double strongestAboveDb;   // NaN: not checked
        double tolerance;
        int excerpts = 20;
    };
    const auto nan = std::nan ("");
    const auto strong = 3e-4;
    const std::vector<Case> cases {
        { "60.02 Hz with three harmonics", 60.02, { { 1, 1e-3 }, { 2, 7e-4 }, { 3, 5e-4 } }, true, { 1, 2, 3 }, nan, 0.0 },
        { "49.97 Hz with two harmonics", 49.97, { { 1, 1e-3 }, { 2, 7e-4 } }, true, { 1, 2 }, nan, 0.0 },
        { "50 Hz with only harmonics 2 and 3, each under 15 dB", 50.0,
          { { 2, amplitudeAbove (13.0, 100.0, 48000.0, 4) }, { 3, amplitudeAbove (13.0, 150.0, 48000.0, 4) } },
          true, { 2, 3 }, 12.5, 2.5, 4 },
        { "one harmonic 12 dB up passes but is not enough", 60.0, { { 1, amplitudeAbove (12.5, 60.0, 48000.0, 4) } },
          false, {}, 12.5, 2.5, 4 },
        { "harmonics 1 and 5: 5 lies too far beyond 1", 50.0, { { 1, strong }, { 5, strong } }, true, { 1 }, nan, 0.0 },
        { "harmonic 4 alone lies too far beyond none", 60.0, { { 4, strong } }, false, {}, 0.0, 0.0 },
        { "harmonic 1 only in the even excerpts fails the halves", 60.0,
          { { 1, strong, true }, { 2, strong } }, true, { 2 }, nan, 0.0 },
        { "no hum", 60.0, {}, false, {}, 0.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        const auto finding = vellora::scanHum (hummingScan (c.fundamental, c.harmonics, 48000.0, c.excerpts));
        EXPECT_EQ (finding.found, c.found) << c.what;
        EXPECT_EQ (finding.foundHarmonics, c.foundHarmonics) << c.what;
        EXPECT_EQ (finding.highestHarmonic, c.foundHarmonics.empty() ? 0 : c.foundHarmonics.back()) << c.what;
        if (! std::isnan (c.strongestAboveDb))
        {
            EXPECT_NEAR (finding.strongestAboveNoiseDb, c.strongestAboveDb, c.tolerance) << c.what;
        }
        if (! c.harmonics.empty())
        {
            // Weak hum is placed less exactly: within a coarse step of the search.
            EXPECT_NEAR (finding.fundamentalHz, c.fundamental, std::isnan (c.strongestAboveDb) || c.strongestAboveDb == 0.0 ? 0.005 : 0.05)
                << c.what;
            // The strongest harmonic's level, where it passed alone or with others.
            if (c.foundHarmonics.size() >= 2 && c.foundHarmonics.front() == c.harmonics.front().number
                && std::isnan (c.strongestAboveDb))
            {
                EXPECT_NEAR (finding.strongestLevelDb, dbOf (c.harmonics.front().amplitude), 0.5) << c.what;
            }
        }
        // The level above noise and the level of every harmonic up to 1000 Hz.
        EXPECT_EQ (finding.harmonicAboveNoiseDb.size(), 16u) << c.what;
        EXPECT_EQ (finding.harmonicLevelDb.size(), finding.harmonicAboveNoiseDb.size()) << c.what;
        EXPECT_TRUE (finding.inPauses);
    }
}

TEST (HumFinding, LevelsOfEveryHarmonicAndTheRoomNoise)
{
    const auto finding = vellora::scanHum (hummingScan (60.0, { { 1, 2e-3 }, { 2, 1e-3 }, { 4, 5e-4 } }));
    ASSERT_EQ (finding.harmonicLevelDb.size(), 16u);
    EXPECT_NEAR (finding.harmonicLevelDb[0], dbOf (2e-3), 0.2);
    EXPECT_NEAR (finding.harmonicLevelDb[1], dbOf (1e-3), 0.2);
    EXPECT_NEAR (finding.harmonicLevelDb[3], dbOf (5e-4), 0.3);
    EXPECT_LT (finding.harmonicAboveNoiseDb[2], 8.0f);   // harmonic 3 is not there
    EXPECT_EQ (finding.foundHarmonics, (std::vector<std::int32_t> { 1, 2, 4 }));
    EXPECT_NEAR (finding.strongestLevelDb, dbOf (2e-3), 0.2);

    // The quiet blocks' power: the rumble's plus the hum's (2e-3^2 + 1e-3^2 + 5e-4^2) / 2;
    // their 20th percentile lies a little under that mean.
    const auto power = noiseSigma * noiseSigma / (1.0 - rumblePole * rumblePole) + (4e-6 + 1e-6 + 2.5e-7) / 2.0;
    EXPECT_NEAR (finding.roomNoiseDb, 10.0 * std::log10 (power), 0.6);
}

TEST (HumFinding, TheSampleRateLimitsTheHarmonicsAndAnEmptyScanFindsNothing)
{
    struct Case { double rate; std::size_t harmonics; };
    // 60.03 Hz: harmonic 14 lies at 840 Hz, 15 at 900.45 Hz.
    for (const auto c : { Case { 16000.0, 16 }, Case { 2000.0, 14 } })
    {
        const auto finding = vellora::scanHum (hummingScan (60.03, { { 1, 1e-3 }, { 2, 1e-3 } }, c.rate, 6));
        EXPECT_EQ (finding.harmonicAboveNoiseDb.size(), c.harmonics) << c.rate;
        EXPECT_TRUE (finding.found) << c.rate;
        EXPECT_NEAR (finding.fundamentalHz, 60.03, 0.01) << c.rate;
    }

    HumScan empty;
    empty.sampleRate = 48000.0;
    empty.inPauses = false;
    const auto nothing = vellora::scanHum (empty);
    EXPECT_FALSE (nothing.found);
    EXPECT_EQ (nothing.fundamentalHz, 60.0);
    EXPECT_FALSE (nothing.inPauses);
    EXPECT_TRUE (nothing.harmonicLevelDb.empty());
    EXPECT_EQ (nothing.roomNoiseDb, -100.0f);

    auto noRate = hummingScan (60.0, { { 1, 1e-3 } }, 48000.0, 2);
    noRate.sampleRate = 0.0;
    EXPECT_FALSE (vellora::scanHum (noRate).found);
}

TEST (HarmonicSeries, ASteadySineGivesHalfItsAmplitudeWithItsPhaseInEveryWindow)
{
    // Three excerpts of 1.5 s (29 windows each) at uneven places.
    HumScan scan;
    scan.sampleRate = 48000.0;
    for (const std::int64_t start : { 24000, 200000, 390000 })
    {
        HumScan::Excerpt excerpt;
        excerpt.start = start;
        for (std::int64_t j = 0; j < 72000; ++j)
            excerpt.samples.push_back ((float) (0.01 * std::cos (twoPi * 60.0 * (double) (start + j) / 48000.0 + 0.5)));
        scan.excerpts.push_back (std::move (excerpt));
    }
    const auto series = vellora::buildHarmonicSeries (scan, 60.0);
    ASSERT_EQ (series.values.size(), 3u * 29u);
    for (std::size_t j = 0; j < series.values.size(); ++j)
    {
        EXPECT_NEAR (std::abs (series.values[j] - std::polar (0.005, 0.5)), 0.0, 1e-6) << j;
        EXPECT_EQ (series.continues[j], j % 29 != 0) << j;
    }
    EXPECT_DOUBLE_EQ (series.timesSec[0], (24000.0 + 2400.0) / 48000.0);
    EXPECT_DOUBLE_EQ (series.timesSec[1], (24000.0 + 2400.0 + 2400.0) / 48000.0);

    // Off the frequency by 4/3 Hz (two turns per excerpt), the power is found
    // at +4/3 Hz and not at 0.
    const auto off = vellora::buildHarmonicSeries (scan, 60.0 - 4.0 / 3.0);
    EXPECT_NEAR (std::sqrt (vellora::dftPowerAt (off, 4.0 / 3.0)) / (double) off.values.size(), 0.005, 1.5e-4);
    EXPECT_LT (vellora::dftPowerAt (off, 0.0), 0.01 * vellora::dftPowerAt (off, 4.0 / 3.0));
    EXPECT_EQ (vellora::dftPowerAt (vellora::HarmonicSeries {}, 0.1), 0.0);

    // The noise reference is the median over +-2.5 Hz: far under the peak.
    auto measured = vellora::buildHarmonicSeries (scan, 60.0);
    EXPECT_EQ (measured.noiseRef, 1.0);
    vellora::measureSeriesNoise (measured);
    EXPECT_LT (measured.noiseRef, 0.1 * vellora::dftPowerAt (measured, 0.0));
    EXPECT_GT (measured.noiseRef, 0.0);
}

//==============================================================================
TEST (SteadyTones, ProminentPeaksThatAreNotMainsHarmonics)
{
    // A flat spectrum at -100 dB at 48 kHz with peaks of 3 bins (the
    // neighbours 6 dB under, so the centre is the bin itself).
    const double binHz = 48000.0 / 32768.0;
    struct Peak { double hz; float db; };
    struct Case
    {
        const char* what;
        std::vector<Peak> peaks;
        float floorDb;
        std::vector<double> tones; // by bin: round (hz / binHz) x binHz
        double fundamentalHz = 60.0;
    };
    const auto binned = [=] (double hz) { return std::round (std::round (hz / binHz) * binHz * 100.0) / 100.0; };
    const std::vector<Case> cases {
        { "a 440 Hz whine 20 dB above its neighbourhood", { { 440.0, -80.0f } }, -120.0f, { binned (440.0) } },
        { "near 1300 Hz it is beyond the bins looked at", { { 1290.0, -60.0f } }, -120.0f, {} },
        { "below 70 Hz too", { { 65.0, -60.0f } }, -120.0f, {} },
        { "181 Hz lies within 5 Hz of 180", { { 181.0, -60.0f } }, -120.0f, {} },
        { "under the floor", { { 440.0, -80.0f } }, -79.0f, {} },
        { "only 7 dB above its neighbourhood", { { 440.0, -93.0f } }, -120.0f, {} },
        { "seven tones 50 Hz apart (between 50 Hz harmonics): the six strongest, strongest first",
          { { 325.0, -70.0f }, { 375.0, -75.0f }, { 425.0, -65.0f }, { 475.0, -85.0f }, { 525.0, -60.0f },
            { 575.0, -80.0f }, { 625.0, -90.0f } },
          -120.0f, { binned (525.0), binned (425.0), binned (325.0), binned (375.0), binned (575.0), binned (475.0) },
          50.0 },
        { "two tones 30 Hz apart: the stronger", { { 400.0, -80.0f }, { 430.0, -70.0f } }, -120.0f, { binned (430.0) } },
    };
    for (const auto& c : cases)
    {
        HumScan scan;
        scan.sampleRate = 48000.0;
        scan.fftSize = 32768;
        scan.binHz = binHz;
        scan.spectrum.assign (889, -100.0f);
        for (const auto& p : c.peaks)
        {
            const auto bin = (std::size_t) std::lround (p.hz / binHz);
            if (bin + 1 < scan.spectrum.size())
            {
                scan.spectrum[bin] = p.db;
                scan.spectrum[bin - 1] = scan.spectrum[bin + 1] = p.db - 6.0f;
            }
        }
        HumFinding finding;
        finding.fundamentalHz = c.fundamentalHz;
        vellora::listSteadyTones (scan, finding, c.floorDb);
        EXPECT_EQ (finding.toneHz, c.tones) << c.what;
        ASSERT_EQ (finding.toneLevelDb.size(), c.tones.size()) << c.what;
        ASSERT_EQ (finding.toneProminenceDb.size(), c.tones.size()) << c.what;
        if (! c.tones.empty())
        {
            EXPECT_FLOAT_EQ (finding.toneProminenceDb[0], finding.toneLevelDb[0] + 100.0f) << c.what;
        }
    }

    // A peak between two bins is placed by the parabola through its top.
    HumScan scan;
    scan.sampleRate = 48000.0;
    scan.binHz = binHz;
    scan.spectrum.assign (889, -100.0f);
    scan.spectrum[300] = -70.0f;
    scan.spectrum[301] = -70.0f;
    scan.spectrum[299] = scan.spectrum[302] = -80.0f;
    HumFinding finding;
    vellora::listSteadyTones (scan, finding, -120.0f);
    ASSERT_EQ (finding.toneHz.size(), 1u);
    EXPECT_NEAR (finding.toneHz[0], 300.5 * binHz, 0.01); // the left of two equal bins, moved half a bin right
}
