#include "render/PlaybackRateConverter.h"

#include <algorithm>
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

void PlaybackRateConverter::setRates (double sourceRate, double outputRate) noexcept
{
    const auto nowActive = sourceRate > 0.0 && outputRate > 0.0 && sourceRate != outputRate;
    const auto nowRatio = nowActive ? sourceRate / outputRate : 1.0;
    if (nowActive == active && nowRatio == ratio)
        return;

    active = nowActive;
    ratio = nowRatio;
    if (active)
        design();
    reset();
}

void PlaybackRateConverter::design() noexcept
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

void PlaybackRateConverter::reset() noexcept
{
    position = 0;
    fraction = 0.0;
    pushed = 0;
    write = 0;
    for (auto& channel : history)
        channel.fill (0.0f);
    lastFrame.fill (0.0f);
}

void PlaybackRateConverter::push (const float* frame) noexcept
{
    ++pushed;
    if (! active)
    {
        for (int c = 0; c < numChannels; ++c)
            lastFrame[(std::size_t) c] = frame[c];
        return;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto& h = history[(std::size_t) c];
        h[(std::size_t) write] = h[(std::size_t) (write + taps)] = frame[c];
    }
    write = (write + 1) % taps;
}

void PlaybackRateConverter::next (float* frame) noexcept
{
    if (! active)
    {
        for (int c = 0; c < numChannels; ++c)
            frame[c] = lastFrame[(std::size_t) c];
        ++position;
        return;
    }

    const auto scaled = fraction * phases;
    const auto row = std::min ((int) scaled, phases - 1);
    const auto blend = (float) (scaled - row);
    const auto& lower = table[(std::size_t) row];
    const auto& upper = table[(std::size_t) row + 1];

    std::array<float, taps> coefficients;
    for (int m = 0; m < taps; ++m)
        coefficients[(std::size_t) m] = lower[(std::size_t) m] + blend * (upper[(std::size_t) m] - lower[(std::size_t) m]);

    // The last `taps` frames pushed lie in a row from `write` on, oldest first.
    for (int c = 0; c < numChannels; ++c)
    {
        const auto* x = history[(std::size_t) c].data() + write;
        float sum = 0.0f;
        for (int m = 0; m < taps; ++m)
            sum += x[m] * coefficients[(std::size_t) m];
        frame[c] = sum;
    }

    fraction += ratio;
    const auto whole = std::floor (fraction);
    position += (std::int64_t) whole;
    fraction -= whole;
}
