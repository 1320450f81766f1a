/*
 * Builds the window point by point while summing the raw values, then divides each point by that
 * sum.
 */
#include "analysis/BlackmanHarris.h"

#include <algorithm>
#include <cmath>

namespace vellora
{
std::vector<double> blackmanHarrisWindow (std::int32_t points, double offset, double period)
{
    constexpr double twoPi = 6.283185307179586;
    // A negative count is taken as zero, which gives an empty window and nothing to divide.
    std::vector<double> w ((std::size_t) std::max<std::int32_t> (points, 0));
    double sum = 0.0;
    for (std::size_t k = 0; k < w.size(); ++k)
    {
        const double x = twoPi * ((double) k + offset) / period;
        w[k] = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2.0 * x) - 0.01168 * std::cos (3.0 * x);
        sum += w[k];
    }
    for (auto& v : w)
        v /= sum;
    return w;
}
} // namespace vellora
