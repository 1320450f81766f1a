/*
 * Turns the panel's bounds into a VoicePanelLayout by cutting rows off the top of a shrinking
 * area: the title, Auto and type-button row, a gap, the three text lines, another gap, and the
 * chart that keeps what remains. Each cut is clamped to what is left, so no rectangle ever gets a
 * negative size.
 */
#include "panels/VoicePanelLayout.h"

#include <algorithm>

namespace
{
constexpr int sideMargin = 14, topMargin = 10;
constexpr int topRowHeight = 28, titleWidth = 70, autoMaxWidth = 150, autoGap = 8, minTypeSlot = 60;
constexpr int gapAfterTopRow = 8, lineHeight = 20, whyHeight = 40, gapBeforeChart = 6;

/** Cuts up to `height` pixels off the top of an area. */
juce::Rectangle<int> take (juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop (std::min (height, area.getHeight()));
}
} // namespace

VoicePanelLayout layoutVoicePanel (juce::Rectangle<int> bounds)
{
    VoicePanelLayout l;
    // Limiting each margin to half the size keeps a panel narrower than 28 or lower than 20 pixels
    // from shrinking to a negative size.
    auto area = bounds.reduced (std::min (sideMargin, bounds.getWidth() / 2), std::min (topMargin, bounds.getHeight() / 2));

    auto row = take (area, topRowHeight);
    l.title = row.removeFromLeft (std::min (titleWidth, row.getWidth()));
    // Buttons sit 1 pixel inside the row at top and bottom; a row under 2 pixels high gives them
    // zero height.
    const auto buttonTop = row.getY() + std::min (1, row.getHeight());
    const auto buttonHeight = std::max (0, row.getHeight() - 2);
    const auto autoSlot = row.removeFromLeft (std::min (autoMaxWidth, row.getWidth()));
    l.autoButton = { autoSlot.getX(), buttonTop, autoSlot.getWidth(), buttonHeight };
    row.removeFromLeft (std::min (autoGap, row.getWidth()));

    // The slot never falls under 60 pixels, so a narrow row runs out before the sixth button: a
    // 600-wide panel leaves 344 pixels here, slots of 60, and the last button gets a 44-pixel
    // slot.
    const int slotWidth = std::max (minTypeSlot, row.getWidth() / 6);
    for (auto& button : l.typeButtons)
    {
        const auto slot = row.removeFromLeft (std::min (slotWidth, row.getWidth()));
        button = { slot.getX() + std::min (1, slot.getWidth()), buttonTop, std::max (0, slot.getWidth() - 2), buttonHeight };
    }

    take (area, gapAfterTopRow);
    l.pitchLine = take (area, lineHeight);
    l.formantsLine = take (area, lineHeight);
    l.whyLine = take (area, whyHeight);
    take (area, gapBeforeChart);
    l.chart = area;
    return l;
}
