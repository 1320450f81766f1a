#pragma once

#include <vector>

/** Lowest and highest pause threshold either picker returns, dB. */
inline constexpr float lowestAutoThresholdDb = -80.0f;
inline constexpr float highestAutoThresholdDb = -6.0f;
/** The threshold picked when fewer than ten blocks hold a level to go on, dB. */
inline constexpr float fallbackAutoThresholdDb = -45.0f;

/** The value at index floor((n - 1) x q) of the list as a full ascending sort would
    place it, found by a partial sort: the list is reordered.
    @param q  fraction 0 .. 1 (limited to that range)
    @returns  the value, or -100 for an empty list
*/
float percentileOf (std::vector<float>& values, double q);

/** Picks the pause threshold from the quiet and loud ends of the block levels: a
    quarter of the way up from the 10th percentile, at least 6 dB above it and at
    most 35 dB below the 95th percentile.
    @param levels  block levels, dB; levels at or below -99 dB and non-finite ones are left out
    @returns       dB, -80 .. -6; -45 when fewer than ten levels count
*/
float pickThresholdFromPercentiles (const std::vector<float>& levels);

/** Picks the pause threshold in the valley between the two loudest populations of
    the level histogram (the speaker and the other speaker's leak, above the room).
    Falls back to `pickThresholdFromPercentiles` when there are fewer than 100
    levels, fewer than three populations, or the first two are not clearly apart.
    @param levels  block levels, dB; levels at or below -99 dB and non-finite ones are left out
    @returns       dB, -80 .. -6
*/
float pickAutoThreshold (const std::vector<float>& levels);
