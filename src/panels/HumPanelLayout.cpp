#include "panels/HumPanelLayout.h"

#include <algorithm>

namespace
{
constexpr int sideMargin = 12, topMargin = 10;
constexpr int headerHeight = 30, afterHeader = 2;
constexpr int reportHeight = 42, reportWithTonesHeight = 62, afterReport = 4;
constexpr int rowHeight = 30, rowGap = 3, labelWidth = 104;
constexpr int detectWidth = 64, detectHeight = 24, beforeDetect = 6;
constexpr int boxInset = 1; // the combo sits 1 px inside the row at the top and bottom

/** A column whose rows are cut from its top and its bottom; each takes at most what is left. */
struct Column
{
    int x, width, top, bottom;

    int take (int height) const { return std::min (height, std::max (0, bottom - top)); }

    juce::Rectangle<int> fromTop (int height)
    {
        const auto h = take (height);
        const juce::Rectangle<int> row (x, top, width, h);
        top += h;
        return row;
    }

    juce::Rectangle<int> fromBottom (int height)
    {
        const auto h = take (height);
        bottom -= h;
        return { x, bottom, width, h };
    }
};
} // namespace

HumPanelLayout layoutHumPanel (juce::Rectangle<int> bounds, bool withTones)
{
    HumPanelLayout l;
    const auto w = std::max (0, bounds.getWidth() - 2 * sideMargin);
    const auto top = bounds.getY() + topMargin;
    Column column { bounds.getX() + sideMargin, w, top, top + std::max (0, bounds.getHeight() - 2 * topMargin) };

    l.header = column.fromTop (headerHeight);
    column.fromTop (afterHeader);
    l.report = column.fromTop (withTones ? reportWithTonesHeight : reportHeight);
    column.fromTop (afterReport);

    const auto harmonics = column.fromBottom (rowHeight);
    l.harmonicsLabel = harmonics.withWidth (std::min (w, labelWidth));
    l.harmonicsSlider = harmonics.withLeft (l.harmonicsLabel.getRight());
    column.fromBottom (rowGap);

    const auto frequency = column.fromBottom (rowHeight);
    l.frequencyLabel = frequency.withWidth (std::min (w, labelWidth));
    const auto buttonWidth = std::min (detectWidth, std::max (0, w - l.frequencyLabel.getWidth()));
    const auto buttonHeight = std::min (detectHeight, frequency.getHeight());
    l.detect = juce::Rectangle<int> (frequency.getRight() - buttonWidth,
                                     frequency.getY() + (frequency.getHeight() - buttonHeight) / 2, buttonWidth,
                                     buttonHeight);
    const auto boxRight = std::max (l.frequencyLabel.getRight(), l.detect.getX() - beforeDetect);
    l.frequencyBox = juce::Rectangle<int>::leftTopRightBottom (
        l.frequencyLabel.getRight(), frequency.getY() + std::min (boxInset, frequency.getHeight()), boxRight,
        std::max (frequency.getY() + std::min (boxInset, frequency.getHeight()), frequency.getBottom() - boxInset));
    column.fromBottom (rowGap);

    if (withTones)
    {
        l.tones = column.fromBottom (rowHeight);
        column.fromBottom (rowGap);
    }

    // The chart keeps a further gap above the row under it.
    column.fromBottom (rowGap);
    l.chart = column.fromTop (column.bottom - column.top);
    return l;
}
