#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

/** The largest of a tool's per-block values inside each mark: for a mark
    [start, end) the values from start / hop to (end - 1) / hop, as far as
    there are values; 0 when none is above 0. What the waveform draws as the
    height of each mark's bar.

    @param marks   [start, end) sample pairs
    @param values  one per block of `hop` samples
    @param hop     samples per value; values below 1 count as 1
*/
std::vector<float> peakPerMark (std::span<const std::pair<std::int64_t, std::int64_t>> marks,
                                std::span<const float> values, std::int64_t hop);
