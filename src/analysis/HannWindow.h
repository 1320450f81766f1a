#pragma once

#include <vector>

namespace vellora
{
/** The periodic Hann window, w[i] = 0.5 - 0.5 cos(2 pi i / n) for i = 0 .. n - 1,
    computed in double and stored as float.

    @param n           number of values; 0 or less gives an empty window
    @param squareRoot  true for the square root of every value (the window a
                       spectrum is taken with when analysis and resynthesis
                       each apply it once)
*/
std::vector<float> makeHannWindow (int n, bool squareRoot);

} // namespace vellora
