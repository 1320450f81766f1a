#pragma once

#include "model/IntervalSet.h"

#include <cstdint>

//==============================================================================
/** A run of level blocks [first, end) by index; block i covers samples
    [i x blockSize, (i + 1) x blockSize).
*/
struct BlockSpan
{
    std::int64_t first = 0; /**< First block index. */
    std::int64_t end = 0;   /**< One past the last block index; first >= end means none. */

    /** The blocks that a stretch of samples touches, even partly, limited to
        the blockCount blocks that exist.
    */
    static BlockSpan touching (Interval stretch, std::int64_t blockSize, std::int64_t blockCount) noexcept;

    /** The blocks lying wholly inside a stretch of samples, limited to the
        blockCount blocks that exist.
    */
    static BlockSpan inside (Interval stretch, std::int64_t blockSize, std::int64_t blockCount) noexcept;
};
