/*
 * Computes every rectangle of the Enhance panel by cutting fixed-height strips, with fixed gaps
 * between them, off the top of the margin-inset bounds through a TopCutter. A strip never gets
 * more than the height still left, so a short panel ends up with empty rectangles at the bottom
 * rather than overflowing. layRow splits one strip into a right-hand headphone column, a left
 * label and the slider in between. The note then gets whatever remains.
 */
#include "panels/EnhancePanelLayout.h"

#include <algorithm>

namespace
{
constexpr int sideMargin = 12, topMargin = 10;
constexpr int titleHeight = 28, statusHeight = 84, buttonRowHeight = 32;
constexpr int putBackWidth = 110, buttonGap = 10;
constexpr int rowHeight = 30, labelWidth = 104, listenColumn = 30, listenSize = 28, rowGap = 2;
constexpr int tracksHeight = 24, musicStateInset = 6;

/** Cuts pieces off the top of an area; a piece gets at most what is left. */
struct TopCutter
{
    juce::Rectangle<int> area;

    juce::Rectangle<int> take (int height)
    {
        // Clamped to what is left: asking for 30 with 12 remaining gives a 12-pixel piece and
        // leaves an empty area.
        return area.removeFromTop (std::min (height, area.getHeight()));
    }
};

EnhancePanelLayout::Row layRow (TopCutter& cut, bool withListen)
{
    auto row = cut.take (rowHeight);
    EnhancePanelLayout::Row r;
    // The headphone column is taken even for rows without headphones, so every slider ends at the
    // same x. In a 300-wide row the column is 30, the label 104 and the slider 166.
    auto column = row.removeFromRight (std::min (listenColumn, row.getWidth()));
    if (withListen)
        r.listen = juce::Rectangle<int> (listenSize, listenSize).withCentre (column.getCentre());
    r.label = row.removeFromLeft (std::min (row.getWidth(), labelWidth));
    r.slider = row;
    return r;
}
} // namespace

EnhancePanelLayout layoutEnhancePanel (juce::Rectangle<int> bounds, bool musicStateShown)
{
    EnhancePanelLayout l;
    // Clamped at zero, so a panel narrower or shorter than its margins gives empty rectangles
    // instead of negative sizes.
    const int w = std::max (bounds.getWidth() - 2 * sideMargin, 0);
    const int h = std::max (bounds.getHeight() - 2 * topMargin, 0);
    TopCutter cut { { bounds.getX() + sideMargin, bounds.getY() + topMargin, w, h } };

    l.title = cut.take (titleHeight);
    cut.take (2);
    l.status = cut.take (statusHeight);
    cut.take (4);

    auto buttons = cut.take (buttonRowHeight);
    l.putBack = buttons.removeFromRight (std::min (w, putBackWidth));
    l.enhance = buttons.withTrimmedRight (std::min (buttonGap, buttons.getWidth()));
    cut.take (8);

    l.strength = layRow (cut, false);
    cut.take (rowGap);
    cut.take (4);
    l.tracks = cut.take (tracksHeight);
    l.voice = layRow (cut, false);
    cut.take (rowGap);
    l.background = layRow (cut, true);
    cut.take (rowGap);
    l.music = layRow (cut, true);

    if (musicStateShown)
    {
        const auto& slider = l.music.slider;
        // The state text starts 6 pixels below the slider's top and is shortened by the same
        // amount, so both end at the same bottom edge.
        l.musicState = { slider.getX(), slider.getY() + musicStateInset, slider.getWidth(),
                         std::max (slider.getHeight() - musicStateInset, 0) };
    }

    cut.take (4);
    l.note = cut.area;
    return l;
}
