#include "analysis/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
using Complex = std::complex<float>;
constexpr double pi = 3.141592653589793;

/** The transform by its definition, in double. */
std::vector<std::complex<double>> naiveDft (const std::vector<Complex>& x)
{
    const auto n = x.size();
    std::vector<std::complex<double>> out (n);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t t = 0; t < n; ++t)
            out[k] += std::complex<double> (x[t]) * std::polar (1.0, -2.0 * pi * double ((k * t) % n) / double (n));
    return out;
}

/** The transform as a plain running-product radix-2, one butterfly after another. */
void plainFft (std::vector<Complex>& data)
{
    const std::size_t n = data.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const double a = -6.283185307179586 / static_cast<double> (len);
        const auto stepRe = static_cast<float> (std::cos (a)), stepIm = static_cast<float> (std::sin (a));
        for (std::size_t s = 0; s < n; s += len)
        {
            float wRe = 1.0f, wIm = 0.0f;
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const auto b = data[s + k + len / 2], u = data[s + k];
                const float vRe = b.real() * wRe - b.imag() * wIm;
                const float vIm = b.real() * wIm + b.imag() * wRe;
                data[s + k] = { u.real() + vRe, u.imag() + vIm };
                data[s + k + len / 2] = { u.real() - vRe, u.imag() - vIm };
                const float nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
            }
        }
    }
}
} // namespace

TEST (Fft, BitForBitThePlainRunningProductTransform)
{
    // The stages run several butterflies at once from tabled twiddles; every
    // output must still be exactly what the plain transform gives, up to the
    // sizes whose last stages work out their twiddles as they go.
    std::mt19937 random (9);
    std::normal_distribution<float> dist;
    for (std::size_t n = 2; n <= (std::size_t (1) << 17); n <<= 1)
    {
        std::vector<Complex> x (n);
        for (auto& v : x)
            v = { dist (random), dist (random) };
        x[n / 2] = { 0.0f, -0.0f };
        auto expected = x;
        plainFft (expected);
        fft (x);
        ASSERT_EQ (0, std::memcmp (x.data(), expected.data(), n * sizeof (Complex))) << "n = " << n;
    }
}

TEST (Fft, MatchesTheDefinitionOnRandomData)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (std::size_t n : { 2u, 4u, 8u, 64u, 512u, 2048u })
    {
        std::vector<Complex> x (n);
        for (auto& v : x)
            v = { dist (random), dist (random) };
        const auto expected = naiveDft (x);
        fft (x);

        // Single precision with a running twiddle: errors grow with the length, but
        // stay far below the spectrum's own size (about sqrt(n)).
        double worst = 0.0;
        for (std::size_t k = 0; k < n; ++k)
            worst = std::max (worst, std::abs (std::complex<double> (x[k]) - expected[k]));
        EXPECT_LT (worst, 2e-6 * double (n)) << "n = " << n;
    }
}

TEST (Fft, SmallKnownTransforms)
{
    std::vector<Complex> impulse (8);
    impulse[0] = 1.0f;
    fft (impulse);
    for (auto v : impulse)
        EXPECT_EQ (v, Complex (1.0f, 0.0f));

    std::vector<Complex> quarterRateCosine { 1.0f, 0.0f, -1.0f, 0.0f };
    fft (quarterRateCosine);
    const std::vector<Complex> expected { 0.0f, 2.0f, 0.0f, 2.0f };
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR (std::abs (quarterRateCosine[k] - expected[k]), 0.0f, 1e-6f) << k;

    std::vector<Complex> none, one { Complex (3.0f, -2.0f) };
    fft (none);
    fft (one);
    EXPECT_TRUE (none.empty());
    EXPECT_EQ (one[0], Complex (3.0f, -2.0f));
}

TEST (Fft, APositiveFrequencyLandsInItsOwnBin)
{
    // e^(+2 pi i 5 t / 64) turns into 64 at bin 5 and nothing at bin 59.
    const std::size_t n = 64, k0 = 5;
    std::vector<Complex> x (n);
    for (std::size_t t = 0; t < n; ++t)
        x[t] = Complex (std::polar (1.0, 2.0 * pi * double (k0 * t) / double (n)));
    fft (x);
    for (std::size_t k = 0; k < n; ++k)
        EXPECT_NEAR (std::abs (x[k]), k == k0 ? 64.0f : 0.0f, 1e-4f) << "bin " << k;
    EXPECT_NEAR (x[k0].real(), 64.0f, 1e-4f);
}

TEST (Fft, ConjugatingTwiceInverts)
{
    std::mt19937 random (5);
    std::normal_distribution<float> dist;
    std::vector<Complex> x (1024);
    for (auto& v : x)
        v = { dist (random), dist (random) };
    auto y = x;
    fft (y);
    for (auto& v : y)
        v = std::conj (v);
    fft (y);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (std::abs (std::conj (y[i]) / 1024.0f - x[i]), 0.0f, 1e-4f) << i;
}

TEST (FftDouble, MatchesTheDefinitionOnRandomDataInDoublePrecision)
{
    // The reference sums in long double with exactly reduced angles; the
    // transform's errors must stay at double precision's size, far below what
    // the float transform reaches, up to the length the hum chart uses.
    std::mt19937 random (5);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    for (std::size_t n : { 1u, 2u, 4u, 16u, 256u, 2048u })
    {
        std::vector<std::complex<double>> x (n);
        for (auto& v : x)
            v = { dist (random), dist (random) };
        std::vector<std::complex<long double>> expected (n);
        for (std::size_t k = 0; k < n; ++k)
            for (std::size_t t = 0; t < n; ++t)
                expected[k] += std::complex<long double> (x[t])
                               * std::polar (1.0L, -2.0L * 3.14159265358979323846L * (long double) ((k * t) % n) / (long double) n);
        fftDouble (x);
        long double worst = 0.0L;
        for (std::size_t k = 0; k < n; ++k)
            worst = std::max (worst, std::abs (std::complex<long double> (x[k]) - expected[k]));
        EXPECT_LT ((double) worst, 1e-13 * double (n + 1)) << "n = " << n;
    }

    // A tone far under the others still reads at its own level, 200 dB down.
    const std::size_t n = 32768;
    std::vector<std::complex<double>> tones (n);
    for (std::size_t t = 0; t < n; ++t)
        tones[t] = std::cos (2.0 * pi * 100.0 * double (t) / double (n)) + 1e-10 * std::cos (2.0 * pi * 3000.0 * double (t) / double (n));
    fftDouble (tones);
    EXPECT_NEAR (std::abs (tones[100]), 0.5 * double (n), 1e-6);
    EXPECT_NEAR (std::abs (tones[3000]) / (0.5 * double (n)), 1e-10, 1e-11);
}
