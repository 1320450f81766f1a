#include "render/PartStretches.h"

#include <algorithm>
#include <cmath>

std::vector<std::int64_t> partStretches (std::int64_t length, std::int64_t lookBack, int mostParts, double mostExtraWork,
                                         std::int32_t blockFrames)
{
    length = std::max<std::int64_t> (0, length);
    lookBack = std::max<std::int64_t> (0, lookBack);
    const std::int64_t block = std::max<std::int32_t> (1, blockFrames);
    const auto blocks = (length + block - 1) / block;

    auto parts = (std::int64_t) std::clamp<std::int64_t> (mostParts, 1, std::max<std::int64_t> (1, blocks));
    while (parts > 1 && (double) (parts - 1) * (double) lookBack > mostExtraWork * (double) length)
        --parts;

    // The first part renders `lookBack` more than each of the others, which
    // read that much before their stretches: part i > 0 starts at
    // length - (parts - i) x L, each on the nearest block.
    const auto others = std::max<double> ((double) block, ((double) length - (double) lookBack) / (double) parts);
    std::vector<std::int64_t> cuts { 0 };
    for (std::int64_t i = 1; i < parts; ++i)
    {
        const auto at = (double) length - (double) (parts - i) * others;
        const auto cut = (std::int64_t) std::llround (at / (double) block) * block;
        if (cut > cuts.back() && cut < length)
            cuts.push_back (cut);
    }
    cuts.push_back (length);
    return cuts;
}
