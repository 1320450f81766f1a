#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace vellora::test
{
/** Amplitude of the component at `frequency` in the middle 32,768 samples of
    a signal (which must be at least that long), through a Kaiser window whose
    side lobes lie near -190 dB, so that one component does not leak into the
    measurement of another even 100 dB below it.

    @param rate  the signal's sample rate, Hz
*/
inline double toneAmplitude (const std::vector<float>& signal, double frequency, double rate)
{
    constexpr std::size_t length = 32768;
    constexpr double beta = 20.0;
    constexpr double pi = 3.141592653589793;
    const auto besselI0 = [] (double x)
    {
        double term = 1.0, sum = 1.0;
        for (int k = 1; k < 200 && term > 1e-17 * sum; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    };

    const std::size_t from = (signal.size() - length) / 2;
    std::complex<double> sum;
    double weights = 0.0;
    for (std::size_t i = 0; i < length; ++i)
    {
        const double r = 2.0 * (double) i / (double) (length - 1) - 1.0;
        const double w = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r)));
        sum += w * (double) signal[from + i] * std::polar (1.0, -2.0 * pi * frequency * (double) i / rate);
        weights += w;
    }
    return 2.0 * std::abs (sum) / weights;
}
} // namespace vellora::test
