/*
 * Marks each loudness block as playing, or else as silent when pauses are muted and as left out
 * when they are cut. Any block a kept section touches, even in part, plays.
 */
#include "model/LoudnessBlockMask.h"

#include "model/BlockSpan.h"

std::vector<std::uint8_t> loudnessBlockMask (const std::vector<Interval>& keptSections,
                                             std::size_t blockCount,
                                             std::int32_t blockSize,
                                             bool mutePauses)
{
    std::vector<std::uint8_t> mask (blockCount, mutePauses ? blockSilent : blockLeftOut);

    for (const auto& section : keptSections)
    {
        // Overlapping sections may mark the same block more than once, which changes nothing.
        const auto blocks = BlockSpan::touching (section, blockSize, (std::int64_t) blockCount);
        for (auto i = blocks.first; i < blocks.end; ++i)
            mask[(size_t) i] = blockPlays;
    }

    return mask;
}
