#include "analysis/LevelPercentile.h"

#include <algorithm>
#include <cmath>

namespace vellora
{
float levelPercentile (std::vector<float> values, double fraction)
{
    static constexpr float nothingMeasuredDb = -99.0f;
    static constexpr float noLevelDb = -100.0f;

    // A NaN compares false both ways and would break the selection's ordering.
    std::erase_if (values, [] (float v) { return ! (v > nothingMeasuredDb); });
    if (values.empty())
        return noLevelDb;

    const auto last = static_cast<double> (values.size() - 1);
    double at = fraction * last;
    if (! (at >= 0.0)) // a NaN fraction lands here too
        at = 0.0;
    at = std::min (at, last);
    const auto index = static_cast<std::ptrdiff_t> (at);

    std::nth_element (values.begin(), values.begin() + index, values.end());
    return values[static_cast<std::size_t> (index)];
}

} // namespace vellora
