/*
 * Maps sample stretches to runs of block indices. touching rounds outward and inside rounds
 * inward, and both are clamped to the blocks that exist.
 */
#include "model/BlockSpan.h"

#include <algorithm>

namespace
{
// Divisions that round towards minus and plus infinity also for negative positions.
std::int64_t floorDiv (std::int64_t a, std::int64_t b) noexcept
{
    const auto q = a / b;
    // floorDiv(-150, 100) gives -1, where plain division gives 0; ceilDiv(250, 100) gives 3.
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

std::int64_t ceilDiv (std::int64_t a, std::int64_t b) noexcept
{
    return -floorDiv (-a, b);
}
} // namespace

BlockSpan BlockSpan::touching (Interval stretch, std::int64_t blockSize, std::int64_t blockCount) noexcept
{
    blockSize = std::max<std::int64_t> (1, blockSize);
    if (stretch.end <= stretch.start)
        return {};
    // With a block of 100, the stretch [250, 401) touches blocks [2, 5).
    return { std::max<std::int64_t> (floorDiv (stretch.start, blockSize), 0),
             std::min (ceilDiv (stretch.end, blockSize), blockCount) };
}

BlockSpan BlockSpan::inside (Interval stretch, std::int64_t blockSize, std::int64_t blockCount) noexcept
{
    blockSize = std::max<std::int64_t> (1, blockSize);
    // The same stretch holds only block 3 wholly, [3, 4). An empty or reversed stretch needs no
    // check here, because rounding inward already leaves first >= end.
    return { std::max<std::int64_t> (ceilDiv (stretch.start, blockSize), 0),
             std::min (floorDiv (stretch.end, blockSize), blockCount) };
}
