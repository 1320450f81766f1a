#include "panels/SibilancePanelLayout.h"

#include "panels/PanelRows.h"

#include <algorithm>

namespace
{
constexpr int sideMargin = 12, topMargin = 10;
constexpr int headerHeight = 30, afterHeader = 4;
constexpr int statusHeight = 70, afterStatus = 6;
constexpr int stepRowHeight = 34, stepCell = 40, stepButtonWidth = 34, stepButtonHeight = 30, afterSteps = 14;
constexpr int playOnlyHeight = 32, playOnlyShortening = 30, afterPlayOnly = 6;
constexpr int sliderRowHeight = 32, afterSliderRow = 4, sliderLabelWidth = 104;
constexpr int detectRowHeight = 32, detectWidth = 64, detectHeight = 24, detectNoteGap = 10;
constexpr int beforeChanges = 8;
} // namespace

SibilancePanelLayout layoutSibilancePanel (juce::Rectangle<int> bounds)
{
    SibilancePanelLayout l;
    const auto w = std::max (0, bounds.getWidth() - 2 * sideMargin);
    const auto x = bounds.getX() + sideMargin;
    PanelRows rows { x, w, bounds.getY() + topMargin, bounds.getY() + topMargin + std::max (0, bounds.getHeight() - 2 * topMargin) };

    l.header = rows.take (headerHeight);
    rows.take (afterHeader);

    l.status = rows.take (statusHeight);
    rows.take (afterStatus);

    const auto steps = rows.take (stepRowHeight);
    const auto leftCell = steps.withWidth (std::min (w, stepCell));
    const auto rightWidth = std::min (w - leftCell.getWidth(), stepCell);
    const auto rightCell = steps.withLeft (steps.getRight() - rightWidth);
    l.previous = leftCell.withSizeKeepingCentre (stepButtonWidth, std::min (stepButtonHeight, steps.getHeight()));
    l.next = rightCell.withSizeKeepingCentre (stepButtonWidth, std::min (stepButtonHeight, steps.getHeight()));
    l.stepLabel = steps.withLeft (leftCell.getRight()).withRight (rightCell.getX());
    rows.take (afterSteps);

    l.playOnly = rows.take (playOnlyHeight).withWidth (std::max (0, w - playOnlyShortening));
    rows.take (afterPlayOnly);

    for (std::size_t k = 0; k < l.sliders.size(); ++k)
    {
        const auto row = rows.take (sliderRowHeight);
        l.sliderLabels[k] = row.withWidth (std::min (w, sliderLabelWidth));
        l.sliders[k] = row.withLeft (l.sliderLabels[k].getRight());
        rows.take (afterSliderRow);
    }

    const auto detect = rows.take (detectRowHeight);
    const auto buttonWidth = std::min (w, detectWidth);
    const auto shortfall = std::max (0, detectWidth - w);
    l.detect = juce::Rectangle<int> (x - shortfall / 2, detect.getY() + (detect.getHeight() - detectHeight) / 2,
                                     detectWidth, detectHeight);
    const auto noteLeft = x + buttonWidth + std::min (detectNoteGap, w - buttonWidth);
    l.detectNote = detect.withLeft (noteLeft);

    rows.take (beforeChanges);
    l.changes = rows.take (std::max (0, rows.bottom - rows.top));
    return l;
}
