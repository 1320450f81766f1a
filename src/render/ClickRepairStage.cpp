/*
 * Builds, once, a list of marks sorted by start, each with its stretch and a candidate whose
 * replacement covers it. Alongside it keeps a running maximum of ends and a trailing minimum of
 * starts. process pulls the input block. While listened to, it scales each sample by a fade weight
 * around nearby marks; when enabled, it overwrites each mark's stretch with the replacement. Both
 * passes use the two bounds to visit only marks that can touch the block.
 */
#include "render/ClickRepairStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double marginSeconds = 0.03, rampSeconds = 0.005;

std::int64_t samplesAtLeastOne (double seconds, double sampleRate)
{
    // At 48 kHz, 0.03 s gives 1440 samples and 0.005 s gives 240. Both are at least 1, so the fade
    // never divides by zero.
    return std::max<std::int64_t> (std::llround (sampleRate * seconds), 1);
}

/** The candidate behind a mark, when its replacement covers the whole stretch. */
const vellora::ClickCandidate* repairableCandidate (const vellora::CleanupFeatures& features, std::int32_t index,
                                                    std::int64_t length)
{
    if (index < 0 || (std::size_t) index >= features.clickCandidates.size() || length < 0)
        return nullptr;

    const auto& candidate = features.clickCandidates[(std::size_t) index];
    if (candidate.replacement.empty())
        return nullptr;

    // Every channel must cover the stretch, so splice can index any of them by p - mark.start
    // without a bounds check.
    for (const auto& channel : candidate.replacement)
        if ((std::int64_t) channel.size() < length)
            return nullptr;

    return &candidate;
}
} // namespace

ClickRepairStage::ClickRepairStage (BlockReader in, std::shared_ptr<const vellora::ClickMap> clickMap, bool isEnabled,
                                    bool isListened, double sampleRate)
    : input (in),
      map (std::move (clickMap)),
      enabled (isEnabled),
      listen (isListened),
      margin (samplesAtLeastOne (marginSeconds, sampleRate)),
      ramp (samplesAtLeastOne (rampSeconds, sampleRate))
{
    active = (enabled || listen) && map != nullptr && map->features != nullptr && ! map->candidates.empty();
    if (! active)
        return;

    // Only entries present in both lists become marks.
    const auto count = std::min (map->candidates.size(), map->stretches.size());
    marks.reserve (count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto [start, end] = map->stretches[i];
        marks.push_back ({ start, end, repairableCandidate (*map->features, map->candidates[i], end - start) });
    }

    // The marks come sorted by start; these two bounds keep the searches
    // right even where neighbouring stretches overlap.
    endsSoFar.resize (marks.size());
    startsAfter.resize (marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i)
        endsSoFar[i] = i == 0 ? marks[i].end : std::max (endsSoFar[i - 1], marks[i].end);
    for (auto i = marks.size(); i-- > 0;)
        startsAfter[i] = i + 1 == marks.size() ? marks[i].start : std::min (startsAfter[i + 1], marks[i].start);
}

std::size_t ClickRepairStage::firstEndingAfter (std::int64_t position) const noexcept
{
    // Marks before the result all end at or before position, so none of them reaches past it.
    return (std::size_t) (std::upper_bound (endsSoFar.begin(), endsSoFar.end(), position) - endsSoFar.begin());
}

void ClickRepairStage::process (std::int64_t start, std::int32_t count, float* const* output, std::int32_t n) const
{
    if (count <= 0 || n <= 0)
        return;

    input (start, count, output, n);

    if (! active)
    {
        // Listening with no mark to hear gives silence.
        if (listen)
            for (std::int32_t c = 0; c < n; ++c)
                std::memset (output[c], 0, sizeof (float) * (std::size_t) count);
        return;
    }

    if (listen)
    {
        applyListenWindow (start, count, output, n);
        if (! enabled)
            return;
    }

    splice (start, count, output, n);
}

void ClickRepairStage::applyListenWindow (std::int64_t start, std::int32_t count, float* const* output,
                                          std::int32_t n) const noexcept
{
    const auto first = firstEndingAfter (start - margin);
    const auto rampLength = (double) ramp;

    for (std::int32_t i = 0; i < count; ++i)
    {
        const auto p = start + i;
        std::int64_t reach = 0; // the most of the ramp any nearby click gives here

        for (auto m = first; m < marks.size() && startsAfter[m] - margin <= p; ++m)
        {
            const auto& mark = marks[m];
            if (mark.start - margin > p || mark.end + margin <= p)
                continue;
            // The weight climbs one sample per step from the window's start and falls toward its
            // end. With margin 1440 and ramp 240, mark [10000, 10010) opens [8560, 11450). At p
            // 8560 the weight is 1/240, from p 8799 it is 1, and it fades again from p 11210.
            reach = std::max (reach, std::min ({ ramp, p - (mark.start - margin) + 1, (mark.end + margin) - p }));
        }

        const auto w = (float) std::min (1.0, (double) reach / rampLength);
        for (std::int32_t c = 0; c < n; ++c)
            output[c][i] *= w;
    }
}

void ClickRepairStage::splice (std::int64_t start, std::int32_t count, float* const* output, std::int32_t n) const noexcept
{
    const auto end = start + count;

    for (auto m = firstEndingAfter (start); m < marks.size() && startsAfter[m] < end; ++m)
    {
        const auto& mark = marks[m];
        if (mark.candidate == nullptr || mark.start >= end || mark.end <= start)
            continue;

        const auto& replacement = mark.candidate->replacement;
        const auto from = std::max (mark.start, start), to = std::min (mark.end, end);

        for (std::int32_t c = 0; c < n; ++c)
        {
            // A replacement with fewer channels than the output repeats its last channel for the
            // rest.
            const auto& samples = replacement[(std::size_t) std::min<std::int32_t> (c, (std::int32_t) replacement.size() - 1)];
            for (auto p = from; p < to; ++p)
                output[c][p - start] = samples[(std::size_t) (p - mark.start)];
        }
    }
}
