/*
 * Cuts the mark panel's controls from one margin-inset column, top to bottom. Each method takes
 * its row, and any gap below it, from the shared rows, so the order of calls sets the order on
 * screen.
 */
#include "panels/MarkPanelColumn.h"

#include <algorithm>

namespace
{
constexpr int sideMargin = 12, topMargin = 10;
constexpr int headerHeight = 30, afterHeader = 4;
constexpr int stepRowHeight = 34, stepCell = 40, stepButtonWidth = 34, stepButtonHeight = 30, afterSteps = 14;
constexpr int playOnlyHeight = 32, playOnlyShortening = 30, afterPlayOnly = 6;
constexpr int sliderRowHeight = 32, sliderLabelWidth = 104;

PanelRows columnOf (juce::Rectangle<int> bounds)
{
    const auto top = bounds.getY() + topMargin;
    return { bounds.getX() + sideMargin, std::max (0, bounds.getWidth() - 2 * sideMargin), top,
             top + std::max (0, bounds.getHeight() - 2 * topMargin) };
}
} // namespace

MarkPanelColumn::MarkPanelColumn (juce::Rectangle<int> bounds) : rows (columnOf (bounds)) {}

juce::Rectangle<int> MarkPanelColumn::header()
{
    const auto row = rows.take (headerHeight);
    rows.take (afterHeader);
    return row;
}

StepRowLayout MarkPanelColumn::steps()
{
    const auto w = rows.width;
    const auto row = rows.take (stepRowHeight);
    // A 300-wide column gives a left cell from 0 to 40, a right cell from 260 to 300 and a middle
    // from 40 to 260. A 60-wide column gives the right cell only 20 and the middle nothing.
    const auto leftCell = row.withWidth (std::min (w, stepCell));
    const auto rightWidth = std::min (w - leftCell.getWidth(), stepCell);
    const auto rightCell = row.withLeft (row.getRight() - rightWidth);
    // A short panel squeezes the buttons into what is left of the row.
    const auto buttonHeight = std::min (stepButtonHeight, row.getHeight());
    rows.take (afterSteps);
    return { leftCell.withSizeKeepingCentre (stepButtonWidth, buttonHeight),
             row.withLeft (leftCell.getRight()).withRight (rightCell.getX()),
             rightCell.withSizeKeepingCentre (stepButtonWidth, buttonHeight) };
}

juce::Rectangle<int> MarkPanelColumn::playOnly()
{
    // The row is shortened by 30 pixels at the right; a column narrower than 30 gets an empty
    // width.
    const auto row = rows.take (playOnlyHeight).withWidth (std::max (0, rows.width - playOnlyShortening));
    rows.take (afterPlayOnly);
    return row;
}

LabelledRowLayout MarkPanelColumn::slider()
{
    const auto row = rows.take (sliderRowHeight);
    // No gap is taken after a slider row, so consecutive sliders sit flush.
    const auto label = row.withWidth (std::min (rows.width, sliderLabelWidth));
    return { label, row.withLeft (label.getRight()) };
}

juce::Rectangle<int> MarkPanelColumn::rest (int gapAbove)
{
    rows.take (gapAbove);
    // Takes everything still left below the gap, or nothing once the column is used up.
    return rows.take (std::max (0, rows.bottom - rows.top));
}
