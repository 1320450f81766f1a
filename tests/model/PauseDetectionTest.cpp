/*
 * Tests findPauses, which turns per-block levels into cut ranges, kept sections, kept pauses and
 * removed stretches, and effectiveFadeMs. The helpers build level runs in blocks of 480 samples,
 * which is 10 ms at 48 kHz. By default the length is the block count times 480. Most cases cut
 * whole pauses, so each cut sits 5040 samples inside its gap. The tables give exact sample bounds
 * that follow from these settings.
 */
#include "model/PauseDetection.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;
constexpr float loud = -20.0f, quiet = -80.0f;

/** Block levels from runs of (count, level). */
std::vector<float> blocks (std::initializer_list<std::pair<int, float>> runs)
{
    // Each (count, level) pair adds count copies of level, so { 100, loud } covers samples 0 to
    // 48000.
    std::vector<float> levels;
    for (auto [count, level] : runs)
        levels.insert (levels.end(), (size_t) count, level);
    return levels;
}

PauseParams cutWholePauses()
{
    PauseParams p;
    p.keepPart = false; // pad 100 ms, fade 10 ms: h = v - h = 5040 samples, minCut 960
    return p;
}

// Passes kept points, kept ranges and removed ranges straight through. A negative length means the
// whole span the blocks cover.
PauseDetection detect (const std::vector<float>& levels, const PauseParams& params,
                       std::vector<std::int64_t> keptPoints = {}, IntervalSet keptRanges = {},
                       IntervalSet removedRanges = {}, std::int64_t length = -1)
{
    if (length < 0)
        length = (std::int64_t) levels.size() * blockSize;
    return findPauses (levels, blockSize, length, rate, params, keptPoints, keptRanges, removedRanges);
}

IntervalSet setOf (std::initializer_list<Interval> list)
{
    return IntervalSet::fromIntervals (list);
}

using Intervals = std::vector<Interval>;
} // namespace

TEST (PauseDetection, WorkedExampleWithDefaults)
{
    const auto levels = blocks ({ { 100, loud }, { 100, quiet }, { 100, loud } });
    // Loud covers 0 to 48000, quiet 48000 to 96000, loud again to 144000. The default cut starts
    // and ends 8640 samples (180 ms) inside the gap. The kept sections are exactly what is left of
    // the 144000 samples.
    const auto found = detect (levels, PauseParams());

    EXPECT_TRUE (found.hasSound);
    EXPECT_EQ (found.cuts, (Intervals { { 56640, 87360 } }));
    EXPECT_EQ (found.keptSections, (Intervals { { 0, 56640 }, { 87360, 144000 } }));
    EXPECT_TRUE (found.keptPauses.empty());
    EXPECT_TRUE (found.removedStretches.empty());
}

TEST (PauseDetection, GapLengthAtTheCutBoundary)
{
    // Cutting whole pauses at 48 kHz: a gap is cut as [X + 5040, Y - 5040) once
    // it is at least K + fade + minCut = 9600 + 480 + 960 = 11040 samples long.
    struct Case
    {
        std::int64_t gap;
        bool cut;
    };
    // Gap 11040 leaves 11040 - 2 × 5040 = 960 samples, exactly minCut, so it is cut. Gap 11039
    // leaves 959, so nothing is cut.
    const Case cases[] = { { 11040, true }, { 11039, false }, { 20000, true }, { 960, false } };

    auto params = cutWholePauses();
    params.minGap = 0; // judge the gap by its length in samples alone
    params.trimEnds = false;

    for (const auto& c : cases)
    {
        // One block per sample, so the second run can start at any sample.
        const std::int64_t x = 48000;
        const std::int64_t y = x + c.gap;
        std::vector<float> levels ((size_t) (y + 48000), quiet);
        std::fill (levels.begin(), levels.begin() + x, loud);
        std::fill (levels.begin() + y, levels.end(), loud);

        // A block size of 1 makes each level one sample long.
        const auto found = findPauses (levels, 1, (std::int64_t) levels.size(), rate, params, {}, {}, {});
        if (c.cut)
            EXPECT_EQ (found.cuts, (Intervals { { x + 5040, y - 5040 } })) << c.gap;
        else
            EXPECT_TRUE (found.cuts.empty()) << c.gap;
    }
}

TEST (PauseDetection, RunsBlipsAndShortGaps)
{
    const auto params = cutWholePauses(); // minSpeech 40 ms = 4 blocks, minGap 500 ms = 50 blocks

    struct Case
    {
        const char* name;
        std::vector<float> levels;
        Intervals cuts;
    };
    // A 3-block blip is shorter than minSpeech, so the 60 + 3 + 60 blocks form one gap from block
    // 100 to 223. A 4-block sound splits it into gaps 100–160 and 164–224. Each gap is cut as
    // [start + 5040, end - 5040) in samples.
    const Case cases[] = {
        { "a 3-block blip is not speech",
          blocks ({ { 100, loud }, { 60, quiet }, { 3, loud }, { 60, quiet }, { 100, loud } }),
          { { 48000 + 5040, 48000 + 123 * 480 - 5040 } } },
        { "a 4-block sound is speech",
          blocks ({ { 100, loud }, { 60, quiet }, { 4, loud }, { 60, quiet }, { 100, loud } }),
          { { 48000 + 5040, 160 * 480 - 5040 }, { 164 * 480 + 5040, 224 * 480 - 5040 } } },
        { "a gap of 49 blocks joins the runs", blocks ({ { 100, loud }, { 49, quiet }, { 100, loud } }), {} },
        { "a gap of 50 blocks is cut", blocks ({ { 100, loud }, { 50, quiet }, { 100, loud } }),
          { { 48000 + 5040, 150 * 480 - 5040 } } },
        { "NaN levels count as quiet",
          blocks ({ { 100, loud }, { 100, std::numeric_limits<float>::quiet_NaN() }, { 100, loud } }),
          { { 48000 + 5040, 96000 - 5040 } } },
        { "a level equal to the threshold is sound", blocks ({ { 100, loud }, { 100, -45.0f }, { 100, loud } }), {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (detect (c.levels, params).cuts, c.cuts) << c.name;
}

TEST (PauseDetection, EndsAreTrimmedOnlyWhenAsked)
{
    const auto levels = blocks ({ { 100, quiet }, { 100, loud }, { 100, quiet } });
    auto params = cutWholePauses();

    const auto trimmed = detect (levels, params);
    // At the ends, only 4800 samples are kept beside the speech, rather than the 5040 kept inside
    // a gap. The cuts are [0, 43200) and [100800, 144000).
    EXPECT_EQ (trimmed.cuts, (Intervals { { 0, 48000 - 4800 }, { 96000 + 4800, 144000 } }));
    EXPECT_EQ (trimmed.keptSections, (Intervals { { 43200, 100800 } }));

    params.trimEnds = false;
    const auto untrimmed = detect (levels, params);
    EXPECT_TRUE (untrimmed.cuts.empty()) << "a single run has no gap between runs";
    EXPECT_EQ (untrimmed.keptSections, (Intervals { { 0, 144000 } }));
}

TEST (PauseDetection, LastRunEndingInsideAPartialBlock)
{
    // 100.5 blocks long: the last run's end is limited to the length and the
    // tail candidate is empty.
    const auto levels = blocks ({ { 50, quiet }, { 51, loud } });
    const std::int64_t length = 100 * 480 + 240;
    // The last loud run ends at length 48240 rather than at 101 × 480. Only the leading quiet
    // 0–24000 is cut, keeping 4800 samples before the speech.
    const auto found = detect (levels, cutWholePauses(), {}, {}, {}, length);
    EXPECT_EQ (found.cuts, (Intervals { { 0, 24000 - 4800 } }));
    EXPECT_EQ (found.keptSections, (Intervals { { 19200, length } }));
}

TEST (PauseDetection, NoSoundAndEmptyRecordings)
{
    const auto silent = blocks ({ { 300, quiet } });
    for (bool trim : { true, false })
    {
        auto params = cutWholePauses();
        params.trimEnds = trim;
        // With no sound, the kept point and kept range have nothing to act on. No cuts or kept
        // pauses appear, whether ends are trimmed or not.
        const auto found = detect (silent, params, { 1000 }, setOf ({ { 0, 5000 } }));
        EXPECT_FALSE (found.hasSound);
        EXPECT_TRUE (found.cuts.empty());
        EXPECT_TRUE (found.keptPauses.empty());
        EXPECT_EQ (found.keptSections, (Intervals { { 0, 144000 } }));
    }

    const auto removed = detect (silent, cutWholePauses(), {}, {}, setOf ({ { 1000, 2000 } }));
    EXPECT_EQ (removed.cuts, (Intervals { { 1000, 2000 } })) << "removed ranges still cut";
    EXPECT_EQ (removed.keptSections, (Intervals { { 0, 1000 }, { 2000, 144000 } }));

    // No levels and length 0: no sound and no cuts.
    const auto empty = findPauses ({}, blockSize, 0, rate, PauseParams(), {}, {}, {});
    EXPECT_FALSE (empty.hasSound);
    EXPECT_TRUE (empty.cuts.empty());
}

TEST (PauseDetection, KeptPointsKeepTheWholePause)
{
    // Gap [48000, 96000), cut [53040, 90960) when cutting whole pauses.
    const auto levels = blocks ({ { 100, loud }, { 100, quiet }, { 100, loud } });
    struct Case
    {
        std::int64_t point;
        bool kept;
    };
    const Case cases[] = {
        { 48000, true },  // first sample of the gap, inside the padding
        { 70000, true },  // middle
        { 95999, true },  // last sample of the gap
        { 96000, false }, // first sample of the next words
        { 47999, false }, // last sample of the words before
    };
    for (const auto& c : cases)
    {
        // The whole gap 48000–96000 counts, including its padding outside the cut. A point there
        // turns the cut [53040, 90960) into a kept pause. One sample outside the gap on either
        // side does not.
        const auto found = detect (levels, cutWholePauses(), { c.point });
        if (c.kept)
        {
            EXPECT_TRUE (found.cuts.empty()) << c.point;
            EXPECT_EQ (found.keptPauses, (Intervals { { 53040, 90960 } })) << c.point;
        }
        else
        {
            EXPECT_EQ (found.cuts, (Intervals { { 53040, 90960 } })) << c.point;
            EXPECT_TRUE (found.keptPauses.empty()) << c.point;
        }
    }
}

TEST (PauseDetection, KeptRangesSplitACut)
{
    const auto levels = blocks ({ { 100, loud }, { 100, quiet }, { 100, loud } }); // cut [53040, 90960)
    struct Case
    {
        const char* name;
        IntervalSet kept;
        Intervals cuts, keptPauses;
    };
    const Case cases[] = {
        { "middle leaves two cuts", setOf ({ { 60000, 70000 } }),
          { { 53040, 60000 }, { 70000, 90960 } }, { { 60000, 70000 } } },
        { "a short side piece is neither cut nor kept", setOf ({ { 53500, 70000 } }),
          { { 70000, 90960 } }, { { 53500, 70000 } } },
        { "a side piece of exactly minCut is cut", setOf ({ { 54000, 70000 } }),
          { { 53040, 54000 }, { 70000, 90960 } }, { { 54000, 70000 } } },
        { "two ranges", setOf ({ { 60000, 62000 }, { 80000, 85000 } }),
          { { 53040, 60000 }, { 62000, 80000 }, { 85000, 90960 } }, { { 60000, 62000 }, { 80000, 85000 } } },
        { "covering all keeps the candidate only", setOf ({ { 0, 200000 } }), {}, { { 53040, 90960 } } },
        { "outside the cut does nothing", setOf ({ { 0, 40000 } }), { { 53040, 90960 } }, {} },
    };
    for (const auto& c : cases)
    {
        // What is left of the cut on either side of a kept range is cut only if it is at least
        // minCut (960). [53040, 53500) is 460 samples, so it is neither cut nor kept, while
        // [53040, 54000) is exactly 960 and is cut. Kept pauses are the kept ranges clipped to the
        // candidate cut.
        const auto found = detect (levels, cutWholePauses(), {}, c.kept);
        EXPECT_EQ (found.cuts, c.cuts) << c.name;
        EXPECT_EQ (found.keptPauses, c.keptPauses) << c.name;
    }
}

TEST (PauseDetection, RemovedRangesCutAndAreClamped)
{
    const auto levels = blocks ({ { 100, loud }, { 100, quiet }, { 100, loud } }); // cut [53040, 90960)
    const std::int64_t length = 144000;
    struct Case
    {
        const char* name;
        IntervalSet kept;
        IntervalSet removed;
        Intervals cuts, keptPauses, removedStretches;
    };
    const Case cases[] = {
        { "inside the words", {}, setOf ({ { 10000, 20000 } }),
          { { 10000, 20000 }, { 53040, 90960 } }, {}, { { 10000, 20000 } } },
        { "touching a cut merges with it", {}, setOf ({ { 40000, 53040 } }),
          { { 40000, 90960 } }, {}, { { 40000, 53040 } } },
        { "past the end is clamped", {}, setOf ({ { 140000, 200000 } }),
          { { 53040, 90960 }, { 140000, length } }, {}, { { 140000, length } } },
        { "wholly outside does nothing", {}, setOf ({ { -500, -100 }, { 150000, 160000 } }),
          { { 53040, 90960 } }, {}, {} },
        { "inside a kept pause takes it out", setOf ({ { 53040, 90960 } }), setOf ({ { 60000, 70000 } }),
          { { 60000, 70000 } }, { { 53040, 60000 }, { 70000, 90960 } }, { { 60000, 70000 } } },
    };
    for (const auto& c : cases)
    {
        // Removed ranges are cut even inside words, merge with a cut they touch, and are clipped
        // to the length 144000. Ranges wholly outside the recording do nothing. Inside a kept
        // pause, a removed range splits the kept pause around it.
        const auto found = detect (levels, cutWholePauses(), {}, c.kept, c.removed);
        EXPECT_EQ (found.cuts, c.cuts) << c.name;
        EXPECT_EQ (found.keptPauses, c.keptPauses) << c.name;
        EXPECT_EQ (found.removedStretches, c.removedStretches) << c.name;

        // What plays is always the complement of the cuts.
        Intervals complement;
        // Walks the sorted cuts, adding each stretch before a cut and moving the cursor past it.
        // The tail up to the length is then added.
        std::int64_t cursor = 0;
        for (auto cut : found.cuts)
        {
            if (cut.start > cursor)
                complement.push_back ({ cursor, cut.start });
            cursor = std::max (cursor, cut.end);
        }
        if (cursor < length)
            complement.push_back ({ cursor, length });
        EXPECT_EQ (found.keptSections, complement) << c.name;
    }
}

TEST (PauseDetection, EffectiveFade)
{
    struct Case
    {
        float fade, pad;
        bool keepPart;
        float keepPause, expected;
    };
    // Fades below 1 ms, NaN, or no positive padding come out as 1 ms. Otherwise a long fade is
    // held down to the limit the row comments work out from padding, keepPart and keepPause.
    const Case cases[] = {
        { 10, 100, false, 350, 10 },
        { 0, 100, false, 350, 1 },
        { -5, 100, false, 350, 1 },
        { 500, 100, false, 350, 100 },  // at most K' - pad' = 200 - 100
        { 500, 100, true, 350, 250 },   // K' = max(200, 350)
        { 500, 100, true, 100, 100 },   // K' = max(200, 100)
        { 500, 0, false, 350, 1 },      // no padding: max(1, 0)
        { 500, -20, false, 350, 1 },    // negative padding counts as 0
        { std::numeric_limits<float>::quiet_NaN(), 100, false, 350, 1 },
    };
    for (const auto& c : cases)
    {
        PauseParams p;
        p.fade = c.fade;
        p.pad = c.pad;
        p.keepPart = c.keepPart;
        p.keepPause = c.keepPause;
        EXPECT_EQ (effectiveFadeMs (p), c.expected) << c.fade << " " << c.pad << " " << c.keepPart;
    }
}
