/*
 * For each mark, takes the largest per-block value over the blocks it spans, starting from 0,
 * giving one result per mark in mark order.
 */
#include "model/PeakPerMark.h"

#include <algorithm>

std::vector<float> peakPerMark (std::span<const std::pair<std::int64_t, std::int64_t>> marks,
                                std::span<const float> values, std::int64_t hop)
{
    hop = std::max<std::int64_t> (hop, 1);
    std::vector<float> peaks;
    peaks.reserve (marks.size());
    for (const auto& [start, end] : marks)
    {
        float peak = 0.0f;
        const auto first = std::max<std::int64_t> (0, start / hop);
        // With hop 512, mark [1000, 2048) reads values 1 to 3. A last index past the values is cut
        // back to the final value.
        const auto last = std::min<std::int64_t> ((end - 1) / hop, (std::int64_t) values.size() - 1);
        for (auto i = first; i <= last; ++i)
            peak = std::max (peak, values[(std::size_t) i]);
        peaks.push_back (peak);
    }
    return peaks;
}
