#pragma once

#include <cstdint>

namespace vellora
{
/** Rows taken together at most by medianAcrossRows(). */
constexpr int medianRowsMost = 10;

/** Per bin, the middle value of a few spectra: the value of rank count / 2
    (counting from 0, the upper one of the two middle values for an even
    count) among the rows' values in that bin, exactly one of them.

    Works eight bins at a time with only comparisons, so the result is the
    same on every processor. Allocates nothing.

    @param rows    `count` rows of at least `bins` values each
    @param count   1 to medianRowsMost rows
    @param bins    values per row
    @param median  receives `bins` values
*/
void medianAcrossRows (const float* const* rows, int count, std::int32_t bins, float* median) noexcept;

} // namespace vellora
