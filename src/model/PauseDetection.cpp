/*
 * Turns per-block levels into the edit's cut and kept stretches. findPauses finds runs of loud
 * blocks, drops short blips and joins runs split by short gaps. It then turns the lead-in, each
 * gap between runs and the tail into a candidate cut, shortened by padding or kept room tone. Kept
 * points and ranges turn candidates, or pieces of them, into kept pauses, and removed ranges are
 * cut last. The kept sections are recomputed as the complement of the final cuts.
 */
#include "model/PauseDetection.h"

#include <algorithm>
#include <cmath>

namespace
{
// Shortest stretch worth cutting whatever the fade: 20 ms.
constexpr double minimumCutSeconds = 0.02;

double nonNegativeMs (float ms)
{
    return (std::isnan (ms) || ms < 0.0f) ? 0.0 : (double) ms;
}

std::int64_t durationInBlocks (float ms, double sampleRate, std::int32_t blockSize)
{
    // Rounds to whole blocks: 40 ms at 48000 Hz with 512-sample blocks is 1920 / 512 = 3.75, which
    // gives 4 blocks.
    return std::llround (nonNegativeMs (ms) * 0.001 * sampleRate / (double) blockSize);
}

struct Run
{
    std::int64_t first = 0, end = 0; // blocks
};

// The max keeps an overlapping cut from moving the cursor back: cuts [10,20) and [15,30) in length
// 50 give [0,10) and [30,50).
std::vector<Interval> complementOf (const std::vector<Interval>& cuts, std::int64_t length)
{
    std::vector<Interval> sections;
    std::int64_t cursor = 0;
    for (const auto& cut : cuts)
    {
        if (cut.start > cursor)
            sections.push_back ({ cursor, cut.start });
        cursor = std::max (cursor, cut.end);
    }
    if (cursor < length)
        sections.push_back ({ cursor, length });
    return sections;
}
} // namespace

std::int64_t msToSamples (float ms, double sampleRate)
{
    return std::llround (nonNegativeMs (ms) * 0.001 * sampleRate);
}

float effectiveFadeMs (const PauseParams& p)
{
    const float pad = std::max (p.pad, 0.0f);
    // The longest pause that stays is both paddings, or the kept length if larger. With pad 100
    // and keepPause 350, upper is 250, so a fade of 300 becomes 250.
    float longest = 2.0f * pad;
    if (p.keepPart)
        longest = std::max (longest, p.keepPause);

    const float upper = std::max (1.0f, longest - pad);
    // NaN settings fall to the lower bound rather than travelling on.
    const float fade = std::isnan (p.fade) ? 1.0f : p.fade;
    return std::clamp (fade, 1.0f, std::isnan (upper) ? 1.0f : upper);
}

PauseDetection findPauses (const std::vector<float>& levels,
                           std::int32_t blockSize,
                           std::int64_t length,
                           double sampleRate,
                           const PauseParams& params,
                           const std::vector<std::int64_t>& keptPoints,
                           const IntervalSet& keptRanges,
                           const IntervalSet& removedRanges)
{
    PauseDetection result;
    // A block size below 1 counts as 1 so the block arithmetic never divides by zero, and a
    // negative length counts as 0.
    blockSize = std::max<std::int32_t> (1, blockSize);
    length = std::max<std::int64_t> (0, length);

    // 1. Runs of blocks at or above the threshold (NaN compares as below).
    std::vector<Run> runs;
    const auto numBlocks = (std::int64_t) levels.size();
    for (std::int64_t b = 0; b < numBlocks;)
    {
        if (! (levels[(size_t) b] >= params.threshold))
        {
            ++b;
            continue;
        }
        const auto first = b;
        while (b < numBlocks && levels[(size_t) b] >= params.threshold)
            ++b;
        runs.push_back ({ first, b });
    }

    // 2. Blips shorter than the shortest speech are dropped.
    const auto minSpeechBlocks = std::max<std::int64_t> (1, durationInBlocks (params.minSpeech, sampleRate, blockSize));
    // Runs are half-open in blocks, so a run of 3 blocks is dropped when the shortest speech
    // rounds to 4.
    std::erase_if (runs, [&] (const Run& r) { return r.end - r.first < minSpeechBlocks; });

    // 3. Runs closer than the shortest cut pause join into one.
    const auto gapBlocks = durationInBlocks (params.minGap, sampleRate, blockSize);
    std::vector<Run> joined;
    for (const auto& run : runs)
    {
        // With gapBlocks 47, a run ending at block 100 and one starting at 140 leave a gap of 40
        // and merge into one run.
        if (! joined.empty() && run.first - joined.back().end < gapBlocks)
            joined.back().end = run.end;
        else
            joined.push_back (run);
    }

    result.hasSound = ! joined.empty();

    if (result.hasSound)
    {
        // 6. Runs as sample stretches, limited to the recording.
        std::vector<Interval> sound;
        sound.reserve (joined.size());
        for (const auto& run : joined)
            sound.push_back ({ std::min (run.first * blockSize, length), std::min (run.end * blockSize, length) });

        // 7. Lengths in samples.
        const auto padS = msToSamples (params.pad, sampleRate);
        const auto fadeS = msToSamples (effectiveFadeMs (params), sampleRate);
        // The silence kept between words is both paddings, or the kept length if larger. The
        // shortest cut is twice the fade or 20 ms, whichever is longer.
        auto kept = 2 * padS;
        if (params.keepPart)
            kept = std::max (msToSamples (params.keepPause, sampleRate), 2 * padS);
        const auto minCut = std::max<std::int64_t> (2 * fadeS, std::llround (sampleRate * minimumCutSeconds));

        // 8. One candidate cut, judged with the gap it lies in.
        const auto consider = [&] (Interval candidate, Interval gap)
        {
            if (candidate.length() < minCut)
                return;

            for (auto p : keptPoints)
            {
                // A kept point anywhere in the gap, not only inside the candidate, keeps the whole
                // candidate.
                if (gap.start <= p && p < gap.end)
                {
                    result.keptPauses.push_back (candidate);
                    return;
                }
            }

            auto cursor = candidate.start;
            // Each overlapping kept range splits the candidate. With minCut 100, candidate
            // [0,1000) and range [400,600) give cut [0,400), kept pause [400,600) and cut
            // [600,1000). A piece shorter than minCut is neither cut nor kept.
            for (const auto& range : keptRanges)
            {
                const auto b = std::max (range.start, candidate.start);
                const auto d = std::min (candidate.end, range.end);
                if (b >= d)
                    continue;
                if (b - cursor >= minCut)
                    result.cuts.push_back ({ cursor, b });
                result.keptPauses.push_back ({ b, d });
                cursor = d;
            }
            if (candidate.end - cursor >= minCut)
                result.cuts.push_back ({ cursor, candidate.end });
        };

        // 9. Lead-in.
        if (params.trimEnds)
            consider ({ 0, sound.front().start - padS }, { 0, sound.front().start });

        // 10. Between neighbouring runs: h samples stay after the words, v - h before the next.
        const auto v = kept + fadeS;
        // With kept 16800 and fadeS 480, v is 17280 and h is 8640. A gap [1000, 50000) then yields
        // candidate [9640, 41360).
        const auto h = v / 2;
        for (size_t i = 1; i < sound.size(); ++i)
        {
            const auto x = sound[i - 1].end;
            const auto y = sound[i].start;
            consider ({ x + h, y - (v - h) }, { x, y });
        }

        // 11. Tail.
        if (params.trimEnds)
            consider ({ sound.back().end + padS, length }, { sound.back().end, length });
    }

    // 5 and 12. What plays is the complement of the cuts; without sound, the
    // whole recording is one section.
    if (result.hasSound)
        result.keptSections = complementOf (result.cuts, length);
    else
        result.keptSections = { { 0, length } };

    // 13. The user's removed stretches cut whatever they cover.
    if (! removedRanges.empty())
    {
        // Removed ranges are clamped to the recording, taken out of the kept pauses and added to
        // the cuts. The kept sections are then taken again from the new cuts.
        auto cuts = IntervalSet::fromIntervals (result.cuts);
        for (const auto& range : removedRanges)
        {
            const auto s = std::min (std::max<std::int64_t> (range.start, 0), length);
            const auto e = std::min (std::max<std::int64_t> (range.end, 0), length);
            if (s >= e)
                continue;
            subtractInterval (result.keptPauses, { s, e });
            cuts.add ({ s, e });
            result.removedStretches.push_back ({ s, e });
        }
        result.cuts = cuts.intervals();
        result.keptSections = complementOf (result.cuts, length);
    }

    return result;
}
