#pragma once

#include <vector>

namespace vellora
{
/** A percentile of a list of dB levels, ignoring what measured nothing.

    Levels at or below -99 dB (and NaN values, which have no place in an
    order) are dropped first. Of the n levels left, returns the one that an
    ascending sort would put at index fraction x (n - 1), truncated toward zero
    and clamped to 0 .. n - 1; found by a partial sort, so 0.5 gives the lower
    median of an even count.

    @param values    the levels, taken by value (the copy is reordered)
    @param fraction  0 to 1
    @returns the level, or -100 when no level is left
*/
float levelPercentile (std::vector<float> values, double fraction);

} // namespace vellora
