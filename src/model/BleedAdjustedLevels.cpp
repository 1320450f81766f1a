#include "model/BleedAdjustedLevels.h"

#include "model/BlockSpan.h"

std::vector<float> makeBleedAdjustedLevels (const std::vector<float>& levels,
                                            const std::vector<Interval>& bleedMarks,
                                            std::int32_t blockSize)
{
    if (bleedMarks.empty())
        return {};

    // Only blocks wholly inside a mark: a block that also holds some of this
    // speaker's own sound keeps its level.
    auto adjusted = levels;
    for (const auto& mark : bleedMarks)
    {
        const auto blocks = BlockSpan::inside (mark, blockSize, (std::int64_t) adjusted.size());
        for (auto i = blocks.first; i < blocks.end; ++i)
            adjusted[(size_t) i] = bleedOnlyLevelDb;
    }
    return adjusted;
}
