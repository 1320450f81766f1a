#include "analysis/GapInterpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vellora;

TEST (GapInterpolation, LevinsonDurbinOfKnownProcesses)
{
    // r[k] = 0.8^k is the autocorrelation of a first-order process whose
    // predictor is x[t] = 0.8 x[t - 1]: coefficients 1, -0.8, then zeros.
    std::vector<double> r (6);
    for (int k = 0; k < 6; ++k)
        r[(size_t) k] = std::pow (0.8, k);

    const auto a = levinsonDurbin (r, 5);
    ASSERT_EQ (a.size(), 6u);
    EXPECT_DOUBLE_EQ (a[0], 1.0);
    EXPECT_NEAR (a[1], -0.8, 1e-12);
    for (size_t k = 2; k < a.size(); ++k)
        EXPECT_NEAR (a[k], 0.0, 1e-12) << k;

    // No energy: 1 and zeros. A perfectly predictable signal stops the
    // recursion once the error is gone, leaving the rest 0.
    EXPECT_EQ (levinsonDurbin ({ 0.0, 0.5, 0.2 }, 2), (std::vector<double> { 1.0, 0.0, 0.0 }));
    EXPECT_EQ (levinsonDurbin ({ -1.0, 0.5, 0.2 }, 2), (std::vector<double> { 1.0, 0.0, 0.0 }));
    const auto flat = levinsonDurbin ({ 1.0, 1.0, 1.0, 1.0 }, 3);
    EXPECT_EQ (flat, (std::vector<double> { 1.0, -1.0, 0.0, 0.0 }));
}

TEST (GapInterpolation, BandedCholeskyMatchesTheDenseSolve)
{
    // A random symmetric band matrix of half-width 40, made dominant on its
    // diagonal so it is positive definite, solved as a band and as a dense
    // matrix (full-width band holding the same values).
    constexpr int n = 200, h = 40;
    std::mt19937 random (7);
    std::uniform_real_distribution<double> value (-1.0, 1.0);

    std::vector<double> band ((size_t) n * (h + 1), 0.0), dense ((size_t) n * n, 0.0), rhs ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        rhs[(size_t) i] = value (random);
        for (int d = 1; d <= std::min (h, i); ++d)
            band[(size_t) i * (h + 1) + (size_t) d] = value (random);
        band[(size_t) i * (h + 1)] = 2.0 * h + 5.0;
        for (int d = 0; d <= std::min (h, i); ++d)
            dense[(size_t) i * n + (size_t) d] = band[(size_t) i * (h + 1) + (size_t) d];
    }

    // The full matrix, for the residual.
    const auto entry = [&] (int i, int j)
    {
        if (j > i)
            std::swap (i, j);
        return i - j <= h ? band[(size_t) i * (h + 1) + (size_t) (i - j)] : 0.0;
    };
    std::vector<double> full ((size_t) n * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            full[(size_t) i * n + (size_t) j] = entry (i, j);

    auto banded = rhs, plain = rhs;
    ASSERT_TRUE (solveCholesky (band, n, h, banded));
    ASSERT_TRUE (solveCholesky (dense, n, n - 1, plain));

    double worst = 0.0;
    for (int i = 0; i < n; ++i)
    {
        EXPECT_NEAR (banded[(size_t) i], plain[(size_t) i], 1e-14) << i;
        double ax = 0.0;
        for (int j = 0; j < n; ++j)
            ax += full[(size_t) i * n + (size_t) j] * banded[(size_t) j];
        worst = std::max (worst, std::abs (ax - rhs[(size_t) i]));
    }
    EXPECT_LT (worst, 1e-12);

    // Not positive definite: the solve fails.
    std::vector<double> indefinite { 1.0, 0.0, 1.0, 2.0 }; // [[1, 2], [2, 1]] by its lower band
    std::vector<double> b { 1.0, 1.0 };
    EXPECT_FALSE (solveCholesky (indefinite, 2, 1, b));
    std::vector<double> zero { 0.0 }, one { 1.0 };
    EXPECT_FALSE (solveCholesky (zero, 1, 0, one));
}

TEST (GapInterpolation, FillsAGapInThreeSines)
{
    // 50 missing samples in a mix of three sines: the model from both sides
    // predicts them to better than -40 dB of the signal.
    constexpr int n = 2048, g = 1000, m = 50;
    std::vector<float> x (n), truth (n);
    for (int t = 0; t < n; ++t)
        truth[(size_t) t] = (float) (0.5 * std::sin (2 * M_PI * 440.0 * t / 48000.0)
                                     + 0.3 * std::sin (2 * M_PI * 1250.0 * t / 48000.0 + 1.0)
                                     + 0.1 * std::sin (2 * M_PI * 3100.0 * t / 48000.0 + 2.0));
    x = truth;
    for (int t = g; t < g + m; ++t)
        x[(size_t) t] = t % 2 == 0 ? 1.0f : -1.0f; // whatever is there is not used

    const auto u = interpolateGap (x.data(), n, g, m);
    ASSERT_EQ (u.size(), (size_t) m);

    double error = 0.0, signal = 0.0;
    for (int i = 0; i < m; ++i)
    {
        error += std::pow ((double) u[(size_t) i] - truth[(size_t) (g + i)], 2.0);
        signal += std::pow ((double) truth[(size_t) (g + i)], 2.0);
    }
    EXPECT_LT (10.0 * std::log10 (error / signal), -40.0);

    // Every channel is filled on its own.
    std::vector<float> quiet (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        quiet[i] = 0.5f * x[i];
    const auto both = interpolateChannels ({ x.data(), quiet.data() }, n, g, m);
    ASSERT_EQ (both.size(), 2u);
    EXPECT_EQ (both[0], u);
    for (int i = 0; i < m; ++i)
        EXPECT_NEAR (both[1][(size_t) i], 0.5f * u[(size_t) i], 1e-4f);
}

TEST (GapInterpolation, GapsWithoutRoomOrEnergyGiveZeros)
{
    std::vector<float> x (500, 0.25f), silence (500, 0.0f);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) std::sin (0.1 * (double) i);

    struct Case
    {
        const char* name;
        const std::vector<float>* samples;
        std::int64_t n, g;
        std::int32_t m;
    };
    const std::vector<Case> cases {
        { "no gap", &x, 500, 100, 0 },
        { "gap too near the start", &x, 500, 39, 10 },
        { "gap too near the end", &x, 500, 451, 10 },
        { "silent sides", &silence, 500, 100, 20 },
    };

    for (const auto& c : cases)
    {
        const auto u = interpolateGap (c.samples->data(), c.n, c.g, c.m);
        EXPECT_EQ (u, std::vector<float> ((size_t) c.m, 0.0f)) << c.name;
    }

    // Just enough room on both sides: a real fill.
    const auto edge = interpolateGap (x.data(), 500, 40, 20);
    ASSERT_EQ (edge.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR (edge[(size_t) i], x[(size_t) (40 + i)], 1e-3f) << i;
}
