/*
 * Checks the formant estimator against synthetic all-pole power spectra whose resonances are known
 * in advance, so each estimate can be compared with the formants that built it. allPoleSpectrum
 * maps the band from 0 to 5000 Hz onto 0 to pi, as though the signal were sampled at 10 kHz. The
 * tests cover which first formants are accepted, the spacing value returned with the formants, the
 * spectra that yield nothing, and how the band's top follows a spectrum that ends early.
 */
#include "analysis/FormantEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace vellora;

namespace
{
constexpr double pi = 3.141592653589793;

/** A power spectrum whose pre-emphasised form is an all-pole envelope with
    resonances at the given formants (0 to 5000 Hz as the whole band). */
std::vector<double> allPoleSpectrum (int bins, double binWidth, const std::vector<double>& formantsHz)
{
    // The band's bin count: 48000 / 2048 gives 23.4375 Hz bins and k = 213; a spectrum with fewer
    // bins uses all of them. Bin 0 and every bin from k up stay zero.
    const int k = std::min (bins, static_cast<int> (std::floor (5000.0 / binWidth)));
    std::vector<double> power (static_cast<std::size_t> (bins), 0.0);
    for (int i = 1; i < k; ++i)
    {
        const double w = pi * i / k;
        std::complex<double> a = 1.0;
        for (const double f : formantsHz)
        {
            // Each formant is a pole pair of radius exp(-pi 80 / 10000), about 80 Hz wide at the
            // 10 kHz rate, at angle pi f / 5000.
            const double r = std::exp (-pi * 80.0 / 10000.0), theta = pi * f / 5000.0;
            const auto z = std::polar (1.0, -w);
            a *= 1.0 - 2.0 * r * std::cos (theta) * z + r * r * z * z;
        }
        // This is |1 - 0.94 z^-1|^2, since 1 + 0.94^2 = 1.8836 and 2 * 0.94 = 1.88. Dividing by it
        // means that pre-emphasising the spectrum gives back 1 / |A|^2 exactly.
        const double preEmphasis = 1.8836 - 1.88 * std::cos (w);
        power[static_cast<std::size_t> (i)] = 1.0 / std::norm (a) / preEmphasis;
    }
    return power;
}
} // namespace

TEST (FormantEstimator, FindsResonancesAndRejectsAnImplausibleFirst)
{
    struct Case
    {
        std::vector<double> formants;
        bool found;
    };
    const Case cases[] = {
        { { 500.0, 1500.0, 2500.0, 3500.0 }, true },
        { { 220.0, 1500.0, 2500.0, 3500.0 }, true },
        { { 1080.0, 1700.0, 2500.0, 3500.0 }, true },
        { { 180.0, 1500.0, 2500.0, 3500.0 }, false }, // a first formant below 200 Hz
        { { 1150.0, 1700.0, 2500.0, 3500.0 }, false }, // or above 1100 Hz
    };
    const double binWidth = 48000.0 / 2048.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.formants[0]);
        const auto power = allPoleSpectrum (1025, binWidth, c.formants);
        // The -1 values let the rejected cases show that the array is not written.
        std::array<float, 4> formants { -1.0f, -1.0f, -1.0f, -1.0f };
        const float spacing = estimateFormants (power.data(), 1025, binWidth, formants);
        if (! c.found)
        {
            EXPECT_EQ (spacing, 0.0f);
            EXPECT_EQ (formants[0], -1.0f); // left as they were
            continue;
        }
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_NEAR (formants[k], c.formants[k], 30.0) << "formant " << k + 1;
        // The spacing is the least-squares fit of Fn = (n - 0.5) * spacing, and the squared
        // weights sum to 0.25 + 2.25 + 6.25 + 12.25 = 21. For 500, 1500, 2500 and 3500 Hz this
        // gives 21000 / 21 = 1000.
        EXPECT_FLOAT_EQ (spacing, (0.5f * formants[0] + 1.5f * formants[1] + 2.5f * formants[2] + 3.5f * formants[3]) / 21.0f);
    }
}

TEST (FormantEstimator, TooShortOrEmptySpectraGiveNothing)
{
    std::array<float, 4> formants {};
    const auto power = allPoleSpectrum (40, 200.0, { 500.0, 1500.0, 2500.0, 3500.0 }); // 25 bins below 5 kHz
    EXPECT_EQ (estimateFormants (power.data(), 40, 200.0, formants), 0.0f);
    const std::vector<double> silent (1025, 0.0);
    EXPECT_EQ (estimateFormants (silent.data(), 1025, 48000.0 / 2048.0, formants), 0.0f);
    EXPECT_EQ (estimateFormants (silent.data(), 0, 48000.0 / 2048.0, formants), 0.0f);
}

TEST (FormantEstimator, BandTopFollowsASpectrumThatEndsEarly)
{
    struct Case
    {
        int bins;
        double binWidth, top;
    };
    const Case cases[] = {
        { 1025, 48000.0 / 2048.0, 5000.0 },   // the band is 0 .. 5 kHz
        { 1025, 44100.0 / 2048.0, 5000.0 },
        { 1025, 8000.0 / 2048.0, 1025 * 8000.0 / 2048.0 }, // ends at 4004 Hz
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (FormantEstimator (c.bins, c.binWidth).bandTopHz(), c.top) << c.binWidth;
}
