#include "render/SpectralMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

using namespace vellora::spectral;

// E1 from an independent reference (scipy.special.exp1).
TEST (SpectralMath, ExponentialIntegralMatchesTheReference)
{
    const std::vector<std::pair<double, double>> reference {
        { 1e-06, 1.3238295893e+01 }, { 0.0001, 8.6332247046e+00 }, { 0.003, 5.2349250769e+00 },
        { 0.01, 4.0379295765e+00 },  { 0.1, 1.8229239584e+00 },    { 0.25, 1.0442826344e+00 },
        { 0.5, 5.5977359478e-01 },   { 0.9, 2.6018393933e-01 },    { 1.0, 2.1938393440e-01 },
        { 1.1, 1.8599090454e-01 },   { 2, 4.8900510708e-02 },      { 5, 1.1482955913e-03 },
        { 10, 4.1569689297e-06 },    { 20, 9.8355252906e-11 },     { 40, 1.0367732615e-19 },
    };
    for (const auto& [v, e1] : reference)
        EXPECT_NEAR (exponentialIntegral ((float) v), e1, 3e-6 * e1) << "v = " << v;
}

TEST (SpectralMath, LogarithmAndExponentialHoldFloatPrecision)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<double> exponent (-37.9, 38.0); // normal floats
    for (int i = 0; i < 20000; ++i)
    {
        const auto x = (float) std::pow (10.0, exponent (random));
        EXPECT_NEAR (logOf (x), std::log ((double) x), 2e-7 * std::max (1.0, std::abs (std::log ((double) x)))) << x;
        const auto y = (float) (exponent (random) * 2.0);
        if (std::abs (y) < 87.0f)
        {
            EXPECT_NEAR (expOf (y), std::exp ((double) y), 3e-7 * std::exp ((double) y)) << y;
        }
    }
    // Out of range and not a number: finite, never 0.
    EXPECT_GT (expOf (-1000.0f), 0.0f);
    EXPECT_TRUE (std::isfinite (expOf (1000.0f)));
    EXPECT_GT (expOf (std::nanf ("")), 0.0f);
}

TEST (SpectralMath, NoiseGainAtTheNoiseAndWellAboveIt)
{
    // At the noise's own power the a-priori ratio sits at its least (0.003):
    // the gain is about 0.041, under a 10 dB floor of 0.316, so the floor decides.
    const auto atNoise = logSpectralAmplitudeGain (1.0f, 1.0f, 1.0f);
    EXPECT_NEAR (atNoise, 0.041f, 0.001f);
    EXPECT_LT (atNoise, std::pow (10.0f, -10.0f / 20.0f));

    // 30 dB above the noise the bin passes almost untouched.
    EXPECT_GT (logSpectralAmplitudeGain (1000.0f, 1000.0f, 1.0f), 0.998f);

    // Nothing that is not a number, no zero, never above 1.
    for (const auto& [power, mean, inverse] : std::vector<std::tuple<float, float, float>> {
             { 0.0f, 0.0f, 1.0f }, { std::nanf (""), 1.0f, 1.0f }, { 1e30f, 1e30f, 1e20f }, { 1.0f, 1.0f, 0.0f } })
    {
        const auto g = logSpectralAmplitudeGain (power, mean, inverse);
        EXPECT_TRUE (g > 0.0f && g <= 1.0f) << power << " " << mean << " " << inverse << " gives " << g;
    }
}

TEST (SpectralMath, TheEchoTakenAwayNeverRaisesABin)
{
    std::mt19937 random (5);
    std::normal_distribution<float> value (0.0f, 1.0f);
    std::uniform_real_distribution<float> share (0.0f, 1.0f);
    for (int i = 0; i < 100000; ++i)
    {
        const std::complex<float> x (value (random), value (random)), p (value (random) * 2.0f, value (random) * 2.0f);
        const auto amount = share (random), least = share (random) * 0.5f;
        float yr = 0.0f, yi = 0.0f;
        subtractEcho (x.real(), x.imag(), p.real(), p.imag(), amount, least, yr, yi);
        const auto y = std::abs (std::complex<float> (yr, yi));
        EXPECT_LE (y, std::abs (x) * (1.0f + 1e-6f));
        EXPECT_GE (y, least * std::abs (x) * (1.0f - 1e-5f));
    }

    // Taking away exactly what is there leaves the floor times the bin.
    float yr = 0.0f, yi = 0.0f;
    subtractEcho (0.5f, -0.25f, 0.5f, -0.25f, 1.0f, 0.1f, yr, yi);
    EXPECT_FLOAT_EQ (yr, 0.05f);
    EXPECT_FLOAT_EQ (yi, -0.025f);
}
