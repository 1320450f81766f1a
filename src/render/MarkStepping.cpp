/*
 * Answers the stepping questions by binary search over marks sorted by start, turning the
 * second-based windows below into samples at the given rate.
 */
#include "render/MarkStepping.h"

#include <algorithm>
#include <cmath>

namespace
{
// A mark counts as the one at the playhead from this long before its start, s.
constexpr double nearSeconds = 0.45;
// The mark last stepped to still counts from this long before its start to this long after its end, s.
constexpr double stillAtMarkBefore = 0.05, stillAtMarkAfter = 0.3;
} // namespace

std::vector<Interval> markIntervals (std::span<const MarkStretch> marks)
{
    std::vector<Interval> intervals;
    intervals.reserve (marks.size());
    for (const auto& [start, end] : marks)
        intervals.push_back ({ start, end });
    return intervals;
}

MarkAtPlayhead findMarkAt (std::span<const MarkStretch> marks, std::int64_t playhead, double sampleRate)
{
    // Searching on the end finds the first mark ending after the playhead, so a playhead inside a
    // mark picks that mark; this needs the ends sorted too.
    const auto it = std::upper_bound (marks.begin(), marks.end(), playhead,
                                      [] (std::int64_t p, const MarkStretch& m) { return p < m.second; });
    if (it == marks.end())
        return {};

    const auto nearSamples = (std::int64_t) std::llrint (nearSeconds * sampleRate);
    // At 48 kHz a playhead 21600 samples before the start already counts as near.
    return { (std::int32_t) (it - marks.begin()), playhead + nearSamples >= it->first };
}

std::int32_t chooseMarkToPlay (std::span<const MarkStretch> marks, std::int64_t playhead, std::int32_t stepIndex,
                               std::int32_t step, double sampleRate)
{
    const auto n = (std::int64_t) marks.size();
    std::int64_t target = -1;

    if (stepIndex >= 0 && stepIndex < n)
    {
        const auto& current = marks[(size_t) stepIndex];
        const auto before = (std::int64_t) std::trunc (stillAtMarkBefore * sampleRate);
        const auto after = (std::int64_t) std::trunc (stillAtMarkAfter * sampleRate);
        // Inside the widened window the step counts from the mark last stepped to, so next gives
        // stepIndex + 1 even before the playhead has left it; outside it, the playhead search
        // below decides.
        if (playhead >= current.first - before && playhead < current.second + after)
            target = (std::int64_t) stepIndex + step;
        else
            stepIndex = -1;
    }
    else
    {
        stepIndex = -1;
    }

    if (stepIndex < 0)
    {
        if (step >= 1)
        {
            const auto it = std::upper_bound (marks.begin(), marks.end(), playhead,
                                              [] (std::int64_t p, const MarkStretch& m) { return p < m.first; });
            target = it == marks.end() ? -1 : it - marks.begin();
        }
        else
        {
            const auto it = std::lower_bound (marks.begin(), marks.end(), playhead,
                                              [] (const MarkStretch& m, std::int64_t p) { return m.first < p; });
            // This is the first mark starting at or after the playhead, so the one before it is
            // the last starting strictly before it; -1 when there is none.
            target = (it - marks.begin()) - 1;
        }
    }

    return target >= 0 && target < n ? (std::int32_t) target : -1;
}

bool isMarkShortenedBy (const EditPlan& plan, MarkStretch mark, std::int64_t recordingLength)
{
    const auto start = mark.first;
    const auto end = std::min (mark.second, recordingLength);
    if (end <= start)
        return false;

    // The edited length may fall one sample short without the mark counting as shortened.
    const auto edited = sourceToEdited (plan, end) - sourceToEdited (plan, start);
    return edited < end - start - 1;
}
