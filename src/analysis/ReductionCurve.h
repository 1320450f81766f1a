#pragma once

#include "analysis/CleanupFeatures.h"
#include "analysis/GainEventMap.h"
#include "analysis/SibilanceMap.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vellora
{
/** What the reduction curve is made from: the level blocks of the first
    analysis and the maps of the tools that are switched on (null for a tool
    that is off or has no map).
*/
struct ReductionCurveSources
{
    std::int64_t blocks = 0;       /**< Level blocks of the first analysis. */
    std::int32_t blockSize = 0;    /**< Samples per level block. */

    const SibilanceMap* sibilance = nullptr;  /**< The de-esser's map, while it is on. */
    std::span<const float> blockRmsDb;        /**< Per level block, RMS of the high-passed signal, dB. */
    std::span<const float> sibilanceBandDb;   /**< Per level block, level of the band the de-esser turns down, dB. */

    const CleanupFeatures* features = nullptr; /**< Frame levels and band levels of the clean-up analysis. */
    const GainEventMap* consonants = nullptr;  /**< While Consonants is on. */
    const GainEventMap* plosives = nullptr;    /**< While Plosives is on. */
    const GainEventMap* breaths = nullptr;     /**< While Breaths is on. */
};

/** How far the tools that are on turn each level block down, in dB (0 or
    negative), for the dark bars over the waveform.

    Each tool removes a share of the block's energy: the share of its band in
    the block (the whole block for breaths) times 1 - 10^(-v/10) for its
    reduction v. The shares add up to r, and the block shows
    10 log10(max(1 - r, 1e-4)) (never below -40 dB); a block where nothing is
    turned down shows 0. A frame or block the sources lack adds nothing.

    @returns one value per level block; empty when nothing is turned down anywhere
*/
std::vector<float> reductionCurve (const ReductionCurveSources& sources);

} // namespace vellora
