#include "panels/BleedPanelLayout.h"

#include "panels/PanelRows.h"

#include <algorithm>

namespace
{
constexpr int sideMargin = 12, topMargin = 10;
constexpr int headerHeight = 30, afterHeader = 4;
constexpr int trackRowHeight = 32, chooseWidth = 100, chooseDrop = 2, chooseShortening = 4, trackGap = 8, afterTrack = 6;
constexpr int reportHeight = 72, afterReport = 6;
constexpr int stepRowHeight = 34, stepCell = 40, stepButtonWidth = 34, stepButtonHeight = 30, afterSteps = 14;
constexpr int playOnlyHeight = 32, playOnlyShortening = 30, afterPlayOnly = 6;
constexpr int sliderRowHeight = 32, sliderLabelWidth = 104;
constexpr int beforeChanges = 12;
} // namespace

BleedPanelLayout layoutBleedPanel (juce::Rectangle<int> bounds)
{
    BleedPanelLayout l;
    const auto w = std::max (0, bounds.getWidth() - 2 * sideMargin);
    const auto x = bounds.getX() + sideMargin;
    const auto top = bounds.getY() + topMargin;
    PanelRows rows { x, w, top, top + std::max (0, bounds.getHeight() - 2 * topMargin) };

    l.header = rows.take (headerHeight);
    rows.take (afterHeader);

    // "Choose..." at the right end, the other track's name before it.
    const auto track = rows.take (trackRowHeight);
    const auto buttonWidth = std::min (w, chooseWidth);
    l.choose = juce::Rectangle<int> (track.getRight() - buttonWidth, track.getY() + chooseDrop, buttonWidth,
                                     std::max (0, track.getHeight() - chooseShortening));
    const auto gap = std::min (trackGap, w - buttonWidth);
    l.trackLabel = track.withRight (l.choose.getX() - gap);
    rows.take (afterTrack);

    l.report = rows.take (reportHeight);
    rows.take (afterReport);

    const auto steps = rows.take (stepRowHeight);
    const auto leftCell = steps.withWidth (std::min (w, stepCell));
    const auto rightWidth = std::min (w - leftCell.getWidth(), stepCell);
    const auto rightCell = steps.withLeft (steps.getRight() - rightWidth);
    l.previous = leftCell.withSizeKeepingCentre (stepButtonWidth, stepButtonHeight);
    l.next = rightCell.withSizeKeepingCentre (stepButtonWidth, stepButtonHeight);
    l.stepLabel = steps.withLeft (leftCell.getRight()).withRight (rightCell.getX());
    rows.take (afterSteps);

    l.playOnly = rows.take (playOnlyHeight).withWidth (std::max (0, w - playOnlyShortening));
    rows.take (afterPlayOnly);

    const auto sliderRow = rows.take (sliderRowHeight);
    l.sliderLabel = sliderRow.withWidth (std::min (w, sliderLabelWidth));
    l.slider = sliderRow.withLeft (l.sliderLabel.getRight());

    rows.take (beforeChanges);
    l.changes = rows.take (std::max (0, rows.bottom - rows.top));
    return l;
}
