#include "render/PlaybackRateFilter.h"

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double cutoffShare = 0.86;    // of the lower rate's Nyquist frequency: the pass band ends below it
constexpr double kaiserBeta = 8.0;      // about 80 dB of stop-band attenuation

/** The modified Bessel function of the first kind, order 0. */
double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64; ++k)
    {
        const auto half = x / (2.0 * k);
        term *= half * half;
        sum += term;
        if (term < sum * 1.0e-12)
            break;
    }
    return sum;
}
} // namespace

double PlaybackRateFilter::ratioOf (double sourceRate, double outputRate) noexcept
{
    const auto converts = sourceRate > 0.0 && outputRate > 0.0 && sourceRate != outputRate;
    return converts ? sourceRate / outputRate : 1.0;
}

std::unique_ptr<const PlaybackRateFilter> PlaybackRateFilter::design (double ratio)
{
    if (ratio == 1.0 || ! (ratio > 0.0))
        return nullptr;
    return std::unique_ptr<const PlaybackRateFilter> (new PlaybackRateFilter (ratio));
}

PlaybackRateFilter::PlaybackRateFilter (double r) noexcept : ratio (r)
{
    // Slower output than input: the cut-off follows the output's Nyquist frequency.
    const auto fc = cutoffShare * (ratio > 1.0 ? 1.0 / ratio : 1.0);
    const auto windowNorm = besselI0 (kaiserBeta);

    for (int p = 0; p <= phases; ++p)
    {
        const auto fraction = (double) p / phases;
        double sum = 0.0;
        std::array<double, taps> row {};
        for (int m = 0; m < taps; ++m)
        {
            // Distance from input frame m of the window to the output position.
            const auto d = fraction + tapsPerSide - 1 - m;
            const auto r = d / tapsPerSide;
            if (std::abs (r) >= 1.0)
                continue;
            const auto x = pi * fc * d;
            const auto sinc = x == 0.0 ? 1.0 : std::sin (x) / x;
            row[(std::size_t) m] = fc * sinc * besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / windowNorm;
            sum += row[(std::size_t) m];
        }
        for (int m = 0; m < taps; ++m)
            table[(std::size_t) p][(std::size_t) m] = (float) (row[(std::size_t) m] / sum);
    }
}
