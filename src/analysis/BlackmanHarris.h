#pragma once

#include <cstdint>
#include <vector>

namespace vellora
{
/** A 4-term Blackman-Harris window scaled so that its points sum to 1: point k
    is 0.35875 - 0.48829 cos x + 0.14128 cos 2x - 0.01168 cos 3x with
    x = 2 pi (k + offset) / period. A narrow analysis of one frequency sums the
    windowed samples, so a steady sine of amplitude A reads A / 2.

    @param points  window length
    @param offset  0 for a window that starts at its zero, 0.5 for one centred between samples
    @param period  points - 1 for a symmetric window, points for a periodic one
*/
std::vector<double> blackmanHarrisWindow (std::int32_t points, double offset, double period);

/** The sum of a[k] x b[k] for k < n, in four running sums so that the additions
    overlap; the same result on every processor.
*/
template <typename Sample>
double sumOfProducts (const double* a, const Sample* b, std::int32_t n) noexcept
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    std::int32_t k = 0;
    for (; k + 4 <= n; k += 4)
    {
        s0 += a[k] * (double) b[k];
        s1 += a[k + 1] * (double) b[k + 1];
        s2 += a[k + 2] * (double) b[k + 2];
        s3 += a[k + 3] * (double) b[k + 3];
    }
    for (; k < n; ++k)
        s0 += a[k] * (double) b[k];
    return (s0 + s1) + (s2 + s3);
}
} // namespace vellora
