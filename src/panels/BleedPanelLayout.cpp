/*
 * Splits the panel into rows cut from the top by a MarkPanelColumn, in a fixed order: header,
 * track row, report, step buttons, play-only toggle, slider, and whatever is left for the
 * explanation. Each take hands out the next piece of the column, so the order of the calls is the
 * order of the rows on screen.
 */
#include "panels/BleedPanelLayout.h"

#include "panels/MarkPanelColumn.h"

#include <algorithm>

namespace
{
constexpr int trackRowHeight = 32, chooseWidth = 100, chooseDrop = 2, chooseShortening = 4, trackGap = 8, afterTrack = 6;
constexpr int reportHeight = 72, afterReport = 6;
constexpr int beforeChanges = 12;
} // namespace

BleedPanelLayout layoutBleedPanel (juce::Rectangle<int> bounds)
{
    BleedPanelLayout l;
    MarkPanelColumn column (bounds);
    const auto w = column.width();

    l.header = column.header();

    // "Choose..." at the right end, the other track's name before it.
    const auto track = column.take (trackRowHeight);
    const auto buttonWidth = std::min (w, chooseWidth);
    // The button sits 2 pixels lower than the row and 4 pixels shorter, and its height never drops
    // below zero.
    l.choose = juce::Rectangle<int> (track.getRight() - buttonWidth, track.getY() + chooseDrop, buttonWidth,
                                     std::max (0, track.getHeight() - chooseShortening));
    // On a panel narrower than 100 pixels the button fills the width and the gap becomes 0, so the
    // label gets no width rather than a negative one.
    const auto gap = std::min (trackGap, w - buttonWidth);
    l.trackLabel = track.withRight (l.choose.getX() - gap);
    column.take (afterTrack);

    l.report = column.take (reportHeight);
    column.take (afterReport);

    const auto steps = column.steps();
    l.previous = steps.previous;
    l.stepLabel = steps.label;
    l.next = steps.next;

    l.playOnly = column.playOnly();

    const auto slider = column.slider();
    l.sliderLabel = slider.label;
    l.slider = slider.control;

    l.changes = column.rest (beforeChanges);
    return l;
}
