/*
 * Builds the periodic Hann window of n floats, optionally square-rooted.
 */
#include "analysis/HannWindow.h"

#include <algorithm>
#include <cmath>

namespace vellora
{
std::vector<float> makeHannWindow (int n, bool squareRoot)
{
    static constexpr double twoPi = 6.283185307179586;
    if (n <= 0)
        return {};

    std::vector<float> window (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (twoPi * i / n);
        // max clamps any rounding below zero before the square root.
        window[static_cast<std::size_t> (i)] = static_cast<float> (squareRoot ? std::sqrt (std::max (0.0, w)) : w);
    }
    return window;
}

} // namespace vellora
