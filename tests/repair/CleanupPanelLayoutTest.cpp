// Where a repair tool panel puts its controls, for each shape of panel and
// for sizes too small to hold them all.

#include "repair/CleanupPanelLayout.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;
} // namespace

// Each case lays out a 400 x 600 panel and checks every rectangle. The shape's fields, as these
// cases and the later tests use them, are marks, a view, a compressor view, the number of rows and
// an extra toggle. The header is the same for every shape.
TEST (CleanupPanelLayout, RowsAreCutFromTheTop)
{
    // The expected rectangles for one shape. An empty R() means that shape gives the control no
    // room at all.
    struct Case
    {
        const char* what;
        CleanupPanelShape shape;
        R status, previous, stepLabel, next, playOnly, firstLabel, firstSlider, option, changes;
    };
    // A 400 x 600 panel: content from x 12, 376 wide, from y 10 to 590.
    const Case cases[] = {
        { "clicks: marks and one row", { true, false, false, 1, false },
          R (12, 44, 376, 70), R (15, 122, 34, 30), R (52, 120, 296, 34), R (351, 122, 34, 30), R (12, 168, 346, 32),
          R (12, 206, 104, 32), R (116, 206, 272, 32), R(), R (12, 250, 376, 340) },
        { "noise: no marks, one row", { false, false, false, 1, false },
          R (12, 44, 376, 58), R(), R(), R(), R(), R (12, 114, 104, 32), R (116, 114, 272, 32), R(),
          R (12, 158, 376, 432) },
        { "an extra toggle under the rows", { false, false, false, 1, true },
          R (12, 44, 376, 58), R(), R(), R(), R(), R (12, 114, 104, 32), R (116, 114, 272, 32),
          R (12, 150, 376, 32), R (12, 194, 376, 396) },
    };
    // In the clicks case the parts stack down with gaps between them. The status is at 44 to 114,
    // the step row at 120 to 154, play-only at 168 to 200 and the row at 206 to 238. The changes
    // text then fills from 250 to the content bottom at 590, 340 high. Without marks the status is
    // 58 high, so the row moves up to 114. The extra toggle at 150 to 182 pushes the changes down
    // to 194.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto l = layoutCleanupPanel ({ 0, 0, 400, 600 }, c.shape);
        EXPECT_EQ (l.header, R (12, 10, 376, 30));
        EXPECT_EQ (l.status, c.status);
        EXPECT_EQ (l.previous, c.previous);
        EXPECT_EQ (l.stepLabel, c.stepLabel);
        EXPECT_EQ (l.next, c.next);
        EXPECT_EQ (l.playOnly, c.playOnly);
        EXPECT_EQ (l.rowLabels[0], c.firstLabel);
        EXPECT_EQ (l.rowSliders[0], c.firstSlider);
        EXPECT_EQ (l.option, c.option);
        EXPECT_EQ (l.changes, c.changes);
        // None of these shapes has a view, so the view rectangle must stay empty.
        EXPECT_TRUE (l.view.isEmpty());
    }
}

// Rows are 32 high and start 36 apart: 206, 242, 278. The last row ends at 310, and the changes
// start 12 below it at 322, the same gap as 238 to 250 in the one-row layout.
TEST (CleanupPanelLayout, ThreeRowsFollowEachOther)
{
    const auto l = layoutCleanupPanel ({ 0, 0, 400, 600 }, { true, false, false, 3, false });
    EXPECT_EQ (l.rowSliders[0].getY(), 206);
    EXPECT_EQ (l.rowSliders[1].getY(), 242);
    EXPECT_EQ (l.rowSliders[2].getY(), 278);
    EXPECT_EQ (l.changes.getY(), 322);
}

// A view takes the whole content below the header, from y 50 to 590 and the full 376 wide. Status,
// rows and changes then get no room.
TEST (CleanupPanelLayout, AViewTakesThePlaceOfStatusRowsAndChanges)
{
    const auto filling = layoutCleanupPanel ({ 0, 0, 400, 600 }, { false, true, false, 3, false });
    EXPECT_EQ (filling.view, R (12, 50, 376, 540));
    EXPECT_TRUE (filling.status.isEmpty());
    EXPECT_TRUE (filling.rowSliders[0].isEmpty());
    EXPECT_TRUE (filling.changes.isEmpty());

    // The compressor's view keeps its size in a large panel and shrinks in a small one.
    EXPECT_EQ (layoutCleanupPanel ({ 0, 0, 900, 700 }, { false, true, true, 1, false }).view, R (12, 50, 660, 342));
    // In the 300 x 200 panel the compressor's view is the content width (300 - 24 = 276) and runs
    // from y 50 down to 190, which gives 140.
    EXPECT_EQ (layoutCleanupPanel ({ 0, 0, 300, 200 }, { false, true, true, 1, false }).view, R (12, 50, 276, 140));
}

// Panels from zero size up to narrow or short ones, with and without marks, three rows and the
// toggle. Every rectangle must have non-negative sides.
TEST (CleanupPanelLayout, ATinyPanelGetsNoNegativeSizes)
{
    for (const auto& size : { R (0, 0, 0, 0), R (0, 0, 10, 15), R (0, 0, 60, 90), R (0, 0, 30, 400) })
        for (const bool marks : { false, true })
        {
            const auto l = layoutCleanupPanel (size, { marks, false, false, 3, true });
            for (const auto& r : { l.header, l.status, l.previous, l.stepLabel, l.next, l.playOnly, l.rowLabels[0],
                                   l.rowSliders[0], l.rowSliders[2], l.option, l.changes })
            {
                EXPECT_GE (r.getWidth(), 0) << size.toString();
                EXPECT_GE (r.getHeight(), 0) << size.toString();
                // A rectangle may reach y 10, the top of the content, even when the panel itself
                // is smaller than that.
                EXPECT_LE (r.getBottom(), std::max (size.getBottom(), 10)) << size.toString();
            }
        }
}
