// Stepping through marks: the mark at the playhead, the mark a previous or
// next press plays, and whether the edit would cut a mark short.

#include "render/MarkStepping.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

std::int64_t at (double seconds)
{
    return (std::int64_t) std::llrint (seconds * rate);
}

// Marks at 1.0-1.1 s, 1.5-1.6 s and 3.0-3.2 s.
const MarkList marks { { at (1.0), at (1.1) }, { at (1.5), at (1.6) }, { at (3.0), at (3.2) } };
} // namespace

TEST (MarkStepping, TheMarkAtThePlayhead)
{
    const struct
    {
        double playhead;
        MarkAtPlayhead expected;
    } cases[] = {
        { 0.0, { 0, false } },
        { 0.56, { 0, true } },      // 0.44 s before the first mark
        { 0.54, { 0, false } },     // 0.46 s before it
        { 1.05, { 0, true } },      // inside it
        { 1.1, { 1, true } },       // at its end: the next one, 0.4 s ahead
        { 2.0, { 2, false } },
        { 3.19, { 2, true } },
        { 3.2, { -1, false } },     // after the last
    };
    for (const auto& c : cases)
        EXPECT_EQ (findMarkAt (marks, at (c.playhead), rate), c.expected) << c.playhead;

    EXPECT_EQ (findMarkAt ({}, 0, rate), MarkAtPlayhead {});
}

TEST (MarkStepping, TheMarkAStepPlays)
{
    const struct
    {
        double playhead;
        int stepIndex, step, expected;
    } cases[] = {
        // From the mark last stepped to, while the playhead is still about it.
        { 1.3, 0, 1, 1 },       // 0.2 s after its end: it still counts
        { 1.5, 0, 1, 2 },       // 0.4 s after: the first mark starting after the playhead
        { 0.96, 0, 1, 1 },      // 0.04 s before its start
        { 0.94, 0, 1, 0 },      // 0.06 s before: the next from the playhead
        { 1.05, 0, -1, -1 },    // before the first: nothing
        { 3.1, 2, 1, -1 },      // past the last: nothing
        { 1.55, 1, -1, 0 },
        // Without a mark stepped to (or one beyond a list that shrank).
        { 0.0, -1, 1, 0 },
        { 1.05, -1, 1, 1 },
        { 1.05, -1, -1, 0 },    // previous: the last mark starting before the playhead
        { 1.0, -1, -1, -1 },    // one starting at the playhead is not before it
        { 5.0, -1, -1, 2 },
        { 5.0, -1, 1, -1 },
        { 1.05, 7, 1, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (chooseMarkToPlay (marks, at (c.playhead), c.stepIndex, c.step, rate), c.expected)
            << c.playhead << " from " << c.stepIndex << " by " << c.step;

    EXPECT_EQ (chooseMarkToPlay ({}, 0, 0, 1, rate), -1);
}

TEST (MarkStepping, AMarkInACutIsCutShort)
{
    // The edit keeps 0-1 s and 2-4 s of a 4 s recording, cut out as one plays after the other.
    const auto plan = buildEditMap ({ { 0, at (1.0) }, { at (2.0), at (4.0) } }, at (4.0), 0, cutLayout);

    const struct
    {
        MarkStretch mark;
        bool shortened;
    } cases[] = {
        { { at (0.5), at (0.6) }, false },         // kept whole
        { { at (0.95), at (1.05) }, true },        // half in the cut
        { { at (1.2), at (1.3) }, true },          // wholly in it
        { { at (1.0), at (1.0) + 1 }, false },     // one sample: never more than one short
        { { at (3.9), at (4.5) }, false },         // reaches past the end: counted up to it
        { { at (2.5), at (2.4) }, false },         // empty
    };
    for (const auto& c : cases)
        EXPECT_EQ (isMarkShortenedBy (plan, c.mark, at (4.0)), c.shortened) << c.mark.first;

    // Playing the recording straight through cuts nothing short.
    const auto whole = buildEditMap ({ { 0, at (4.0) } }, at (4.0), 0, cutLayout);
    EXPECT_FALSE (isMarkShortenedBy (whole, { at (1.2), at (1.3) }, at (4.0)));
}
