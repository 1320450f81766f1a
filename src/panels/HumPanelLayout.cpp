/*
 * Computes the rectangles of the hum panel's controls from the panel bounds by cutting rows off a
 * PanelRows column. The header and report come from the top; the harmonics, frequency and optional
 * tones rows come from the bottom; the chart gets whatever height remains between them. Each width
 * and height derived here is clamped at zero, so a panel smaller than its margins yields empty
 * rectangles rather than negative ones.
 */
#include "panels/HumPanelLayout.h"

#include "panels/PanelRows.h"

#include <algorithm>

namespace
{
constexpr int sideMargin = 12, topMargin = 10;
constexpr int headerHeight = 30, afterHeader = 2;
constexpr int reportHeight = 42, reportWithTonesHeight = 62, afterReport = 4;
constexpr int rowHeight = 30, rowGap = 3, labelWidth = 104;
constexpr int detectWidth = 64, detectHeight = 24, beforeDetect = 6;
constexpr int boxInset = 1; // the combo sits 1 px inside the row at the top and bottom
} // namespace

HumPanelLayout layoutHumPanel (juce::Rectangle<int> bounds, bool withTones)
{
    HumPanelLayout l;
    // Content width inside the 12 px side margins; a panel narrower than 24 px gives 0 rather than
    // a negative width.
    const auto w = std::max (0, bounds.getWidth() - 2 * sideMargin);
    const auto top = bounds.getY() + topMargin;
    // The column runs from 10 px below the top to 10 px above the bottom, and its bottom is never
    // placed above its top.
    PanelRows column { bounds.getX() + sideMargin, w, top, top + std::max (0, bounds.getHeight() - 2 * topMargin) };

    l.header = column.take (headerHeight);
    column.take (afterHeader);
    l.report = column.take (withTones ? reportWithTonesHeight : reportHeight);
    column.take (afterReport);

    // Taken from the bottom first, so the harmonics row is the lowest one and the frequency row
    // sits above it.
    const auto harmonics = column.takeFromBottom (rowHeight);
    l.harmonicsLabel = harmonics.withWidth (std::min (w, labelWidth));
    l.harmonicsSlider = harmonics.withLeft (l.harmonicsLabel.getRight());
    column.takeFromBottom (rowGap);

    const auto frequency = column.takeFromBottom (rowHeight);
    l.frequencyLabel = frequency.withWidth (std::min (w, labelWidth));
    // The Detect button is right-aligned in the frequency row. For a 400 px panel, w is 376, the
    // label is 104 and the button is 64, so it starts at x 324.
    const auto buttonWidth = std::min (detectWidth, std::max (0, w - l.frequencyLabel.getWidth()));
    const auto buttonHeight = std::min (detectHeight, frequency.getHeight());
    l.detect = juce::Rectangle<int> (frequency.getRight() - buttonWidth,
                                     frequency.getY() + (frequency.getHeight() - buttonHeight) / 2, buttonWidth,
                                     buttonHeight);
    // The combo ends 6 px left of Detect (318 in the 400 px example), but never left of the
    // label's right edge, so its width is never negative.
    const auto boxRight = std::max (l.frequencyLabel.getRight(), l.detect.getX() - beforeDetect);
    l.frequencyBox = juce::Rectangle<int>::leftTopRightBottom (
        l.frequencyLabel.getRight(), frequency.getY() + std::min (boxInset, frequency.getHeight()), boxRight,
        std::max (frequency.getY() + std::min (boxInset, frequency.getHeight()), frequency.getBottom() - boxInset));
    column.takeFromBottom (rowGap);

    if (withTones)
    {
        l.tones = column.takeFromBottom (rowHeight);
        column.takeFromBottom (rowGap);
    }

    // The chart keeps a further gap above the row under it.
    column.takeFromBottom (rowGap);
    // The chart takes all height left between the report and the rows cut from the bottom.
    l.chart = column.take (column.bottom - column.top);
    return l;
}
