#pragma once

#include "model/IntervalSet.h"

#include <cstdint>
#include <vector>

/** What each level block is to the loudness measurement and the leveler. */
enum LoudnessBlockRole : std::uint8_t
{
    blockLeftOut = 0, /**< Not part of the result: its pause is cut. */
    blockPlays = 1,   /**< Part of the result as it sounds. */
    blockSilent = 2,  /**< Part of the result as silence: its pause is muted. */
};

/** Tells, for each level block, whether the edited result holds it.

    @param keptSections  the kept sections of the current edit, [start, end) in samples, in order
    @param blockCount    number of blocks (the count of block loudness values)
    @param blockSize     samples per level block, at least 1
    @param mutePauses    true when the output mode keeps the length and mutes the pauses
    @returns one LoudnessBlockRole per block: blockPlays for every block a kept
             section touches; every other block blockSilent when mutePauses,
             else blockLeftOut.
*/
std::vector<std::uint8_t> loudnessBlockMask (const std::vector<Interval>& keptSections,
                                             std::size_t blockCount,
                                             std::int32_t blockSize,
                                             bool mutePauses);
