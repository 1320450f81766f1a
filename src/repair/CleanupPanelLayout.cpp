/*
 * Cuts the panel's rectangle into the places of its controls, top down, inside fixed margins. A
 * local Rows cursor hands out strips from the top, each clipped to what is left, so a panel that
 * is too short gets zero-height strips at the bottom instead of overlap. The shape decides which
 * parts appear: status (left out when there is a view), the step row and play only for tools with
 * marks, then either the view or the slider rows, the option and the changes text. The changes
 * text fills the rest.
 */
#include "repair/CleanupPanelLayout.h"

#include <algorithm>

namespace
{
constexpr int sideMargin = 12, topMargin = 10;
constexpr int headerHeight = 30, afterHeader = 4;
constexpr int statusWithMarks = 70, statusWithoutMarks = 58, afterStatus = 6;
constexpr int stepRowHeight = 34, stepCell = 40, stepButtonWidth = 34, stepButtonHeight = 30, afterSteps = 14;
constexpr int playOnlyHeight = 32, playOnlyShortening = 30, afterPlayOnly = 6;
constexpr int compactViewWidth = 660, compactViewHeight = 342;
constexpr int sliderRowHeight = 32, afterSliderRow = 4, sliderLabelWidth = 104;
constexpr int optionHeight = 32, afterOption = 4;
constexpr int beforeChanges = 8;

/** The rows of a column, cut from its top: each takes at most what is left. */
struct Rows
{
    int x, width, top, bottom;

    // Never negative, even when a strip has already used up the column.
    int remaining() const noexcept { return std::max (0, bottom - top); }

    juce::Rectangle<int> take (int height)
    {
        // For example, with 20 pixels left take (30) returns a strip 20 high, and each later take
        // returns a strip 0 high.
        const auto h = std::min (height, remaining());
        const juce::Rectangle<int> row (x, top, width, h);
        top += h;
        return row;
    }
};
} // namespace

CleanupPanelLayout layoutCleanupPanel (juce::Rectangle<int> bounds, const CleanupPanelShape& shape)
{
    CleanupPanelLayout l;
    // The sides lose 12 pixels each; a panel narrower than 24 gets width 0.
    const auto w = std::max (0, bounds.getWidth() - 2 * sideMargin);
    const auto x = bounds.getX() + sideMargin;
    const auto inner = std::max (0, bounds.getHeight() - 2 * topMargin);
    Rows rows { x, w, bounds.getY() + topMargin, bounds.getY() + topMargin + inner };

    l.header = rows.take (headerHeight);
    rows.take (afterHeader);

    if (! shape.hasView)
    {
        l.status = rows.take (shape.hasMarks ? statusWithMarks : statusWithoutMarks);
        rows.take (afterStatus);
    }

    if (shape.hasMarks)
    {
        const auto steps = rows.take (stepRowHeight);
        const auto leftCell = steps.withWidth (std::min (w, stepCell));
        // With w at 300 the left and right cells are 40 wide each and the step label gets the 220
        // between them; a narrower w shrinks the right cell first.
        const auto rightWidth = std::min (w - leftCell.getWidth(), stepCell);
        const auto rightCell = steps.withLeft (steps.getRight() - rightWidth);
        const auto buttonHeight = std::min (stepButtonHeight, steps.getHeight());
        l.previous = leftCell.withSizeKeepingCentre (stepButtonWidth, buttonHeight);
        l.next = rightCell.withSizeKeepingCentre (stepButtonWidth, buttonHeight);
        l.stepLabel = steps.withLeft (leftCell.getRight()).withRight (rightCell.getX());
        rows.take (afterSteps);

        // Play only is 30 pixels shorter than the column, or 0 wide when the column is narrower.
        l.playOnly = rows.take (playOnlyHeight).withWidth (std::max (0, w - playOnlyShortening));
    }
    // This gap is taken whether or not there are marks.
    rows.take (afterPlayOnly);

    if (shape.hasView)
    {
        if (shape.compactView)
            l.view = { x, rows.top, std::min (w, compactViewWidth), std::min (compactViewHeight, rows.remaining()) };
        else
            l.view = rows.take (rows.remaining());
        return l;
    }

    // The row count is clamped to the fixed arrays, so a larger numRows never writes past them.
    for (int k = 0; k < std::clamp (shape.numRows, 0, (int) l.rowSliders.size()); ++k)
    {
        const auto row = rows.take (sliderRowHeight);
        l.rowLabels[(std::size_t) k] = row.withWidth (std::min (w, sliderLabelWidth));
        l.rowSliders[(std::size_t) k] = row.withLeft (l.rowLabels[(std::size_t) k].getRight());
        rows.take (afterSliderRow);
    }
    if (shape.hasOption)
    {
        l.option = rows.take (optionHeight);
        rows.take (afterOption);
    }

    rows.take (beforeChanges);
    // Whatever height is left goes to the changes text, possibly none.
    l.changes = rows.take (rows.remaining());
    return l;
}
