#pragma once

#include "model/IntervalSet.h"

#include <cstdint>
#include <vector>

/** The level given to a block in which only the other speaker leaks in, dB:
    far below any threshold, so pause detection treats the leak as silence.
*/
inline constexpr float bleedOnlyLevelDb = -200.0f;

/** Makes the bleed-adjusted block levels: a copy of the block levels in which
    every block lying wholly inside a bleed mark is set to bleedOnlyLevelDb.

    @param levels      the analyser's block levels in dB
    @param bleedMarks  stretches [start, end) in samples where only the other speaker is heard
    @param blockSize   samples per level block, at least 1
    @returns the adjusted copy, or an empty vector when there are no marks
             (the edit then works on the analyser's own levels).
*/
std::vector<float> makeBleedAdjustedLevels (const std::vector<float>& levels,
                                            const std::vector<Interval>& bleedMarks,
                                            std::int32_t blockSize);
