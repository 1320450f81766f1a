#include "model/SpeechMask.h"

#include "model/BlockSpan.h"

std::vector<std::uint8_t> makeSpeechMask (const std::vector<float>& levels,
                                          float threshold,
                                          const std::vector<Interval>& bleedMarks,
                                          std::int32_t blockSize)
{
    std::vector<std::uint8_t> mask (levels.size());
    for (size_t i = 0; i < levels.size(); ++i)
        mask[i] = levels[i] >= threshold ? 1 : 0;

    // Every block a mark touches is silenced, from the one holding its start
    // to the last one starting before its end.
    for (const auto& mark : bleedMarks)
    {
        const auto blocks = BlockSpan::touching (mark, blockSize, (std::int64_t) mask.size());
        for (auto i = blocks.first; i < blocks.end; ++i)
            mask[(size_t) i] = 0;
    }

    return mask;
}
