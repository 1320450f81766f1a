/*
 * Turns the panel's bounds into a rectangle for each sibilance control by cutting rows from a
 * MarkPanelColumn in the order they stand: title, status and its gap, the step row, the "play
 * only" switch, three slider rows each followed by a small gap, the Detect row, and all that
 * remains for the changes text.
 */
#include "panels/SibilancePanelLayout.h"

#include "panels/MarkPanelColumn.h"

#include <algorithm>

namespace
{
constexpr int statusHeight = 70, afterStatus = 6;
constexpr int afterSliderRow = 4;
constexpr int detectRowHeight = 32, detectWidth = 64, detectHeight = 24, detectNoteGap = 10;
constexpr int beforeChanges = 8;
} // namespace

SibilancePanelLayout layoutSibilancePanel (juce::Rectangle<int> bounds)
{
    SibilancePanelLayout l;
    MarkPanelColumn column (bounds);
    const auto w = column.width();
    const auto x = column.left();

    l.header = column.header();

    l.status = column.take (statusHeight);
    column.take (afterStatus);

    const auto steps = column.steps();
    l.previous = steps.previous;
    l.stepLabel = steps.label;
    l.next = steps.next;

    l.playOnly = column.playOnly();

    for (std::size_t k = 0; k < l.sliders.size(); ++k)
    {
        const auto row = column.slider();
        l.sliderLabels[k] = row.label;
        l.sliders[k] = row.control;
        column.take (afterSliderRow);
    }

    // Detect keeps its size; in a column narrower than it, it sticks out evenly on both sides.
    const auto detect = column.take (detectRowHeight);
    const auto buttonWidth = std::min (w, detectWidth);
    const auto shortfall = std::max (0, detectWidth - w);
    // In a 200-pixel column the button starts at x and is 64 wide; in a 40-pixel column the
    // shortfall is 24, so it starts 12 pixels left of x.
    l.detect = juce::Rectangle<int> (x - shortfall / 2, detect.getY() + (detect.getHeight() - detectHeight) / 2,
                                     detectWidth, detectHeight);
    // The note starts 10 pixels right of the button when there is room: x + 74 in a 200-pixel
    // column, but at the column's right edge with no width in a 40-pixel one.
    const auto noteLeft = x + buttonWidth + std::min (detectNoteGap, w - buttonWidth);
    l.detectNote = detect.withLeft (noteLeft);

    l.changes = column.rest (beforeChanges);
    return l;
}
