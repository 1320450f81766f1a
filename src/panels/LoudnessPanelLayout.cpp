/*
 * Computes where every loudness panel control goes, from the panel's bounds alone. One area, inset
 * by the margins, is cut from the top in screen order. Each cut is clamped to what remains, so a
 * small panel gets shrunken or empty rectangles, never negative ones. A shared label column lines
 * up every slider's left edge.
 */
#include "panels/LoudnessPanelLayout.h"

#include <algorithm>

namespace
{
constexpr int sideMargin = 12, topMargin = 10;
constexpr int titleRow = 30, presetRow = 28, sliderRow = 30, toggleRow = 28;
constexpr int gapAfterTitle = 6, gapAfterPreset = 8, gapBeforeTable = 8, gapAfterTable = 4;
constexpr int renderWidth = 104, compareWidth = 96, buttonGap = 6;
constexpr int presetLabelWidth = 172, narrowestLabelColumn = 172, labelColumnExtra = 74;
constexpr int tickWidth = 26, capTypeTop = 3, capTypeHeight = 24, capTypeGap = 4;
constexpr int tableHeight = 142, statusHeight = 40, leastStatusRoom = 20;

/** Cuts at most `height` pixels off the top of what is left. */
juce::Rectangle<int> row (juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop (std::min (height, area.getHeight()));
}

/** A label of at most `width` pixels, then its slider with the rest. */
void labelAndSlider (juce::Rectangle<int> r, int width, juce::Rectangle<int>& label, juce::Rectangle<int>& slider)
{
    label = r.removeFromLeft (std::min (width, r.getWidth()));
    slider = r;
}
} // namespace

LoudnessPanelLayout layoutLoudnessPanel (juce::Rectangle<int> bounds, int capTypeTextWidth)
{
    LoudnessPanelLayout l;
    auto area = juce::Rectangle<int> (bounds.getX() + sideMargin, bounds.getY() + topMargin,
                                      std::max (0, bounds.getWidth() - 2 * sideMargin),
                                      std::max (0, bounds.getHeight() - 2 * topMargin));

    auto title = row (area, titleRow);
    const auto buttonBox = [&] (int width)
    {
        auto r = title.removeFromRight (std::min (width, title.getWidth()));
        // Insets the button 1 pixel at the top and the bottom: a 30-pixel title row gives a
        // 28-pixel-high button.
        return r.withTrimmedTop (1).withHeight (std::max (0, r.getHeight() - 2));
    };
    // Render is cut first, so it sits rightmost, with Compare 6 pixels to its left; the title
    // keeps the rest.
    l.render = buttonBox (renderWidth);
    title.removeFromRight (std::min (buttonGap, title.getWidth()));
    l.compare = buttonBox (compareWidth);
    l.title = title;

    row (area, gapAfterTitle);
    auto preset = row (area, presetRow);
    l.presetLabel = preset.removeFromLeft (std::min (presetLabelWidth, preset.getWidth()));
    l.preset = preset;
    row (area, gapAfterPreset);

    // A cap type text width of 120 gives a column of max(172, 194) = 194.
    const auto labelColumn = std::max (narrowestLabelColumn, capTypeTextWidth + labelColumnExtra);
    labelAndSlider (row (area, sliderRow), labelColumn, l.truePeakLabel, l.truePeak);
    labelAndSlider (row (area, sliderRow), labelColumn, l.integratedLabel, l.integrated);

    auto cap = row (area, sliderRow);
    l.capTick = cap.removeFromLeft (std::min (tickWidth, cap.getWidth()));
    // The tick, this box and the gap add up to the label column, so the cap slider lines up with
    // the other sliders: 26 + 164 + 4 = 194 in the example above.
    const auto capTypeWidth = std::max (0, std::min (cap.getWidth(), labelColumn - tickWidth - capTypeGap));
    l.capType = juce::Rectangle<int> (cap.getX(), cap.getY() + capTypeTop, capTypeWidth,
                                      std::max (0, std::min (capTypeHeight, cap.getHeight() - capTypeTop)));
    cap.removeFromLeft (capTypeWidth);
    cap.removeFromLeft (std::min (capTypeGap, cap.getWidth()));
    l.cap = cap;

    auto toggles = row (area, toggleRow);
    // The leveler gets half the row plus 20: a 376-wide row gives it 208 and leaves 168 for the
    // gate.
    l.leveler = toggles.removeFromLeft (std::min (toggles.getWidth(), toggles.getWidth() / 2 + 20));
    l.gate = toggles;

    labelAndSlider (row (area, sliderRow), labelColumn, l.toleranceLabel, l.tolerance);

    auto strays = row (area, sliderRow);
    l.straysTick = strays.removeFromLeft (std::min (tickWidth, strays.getWidth()));
    // The tick has already taken 26 pixels, so the label is 26 narrower and the slider again
    // starts at the label column's edge.
    labelAndSlider (strays, labelColumn - tickWidth, l.straysLabel, l.strays);

    row (area, gapBeforeTable);
    l.table = row (area, tableHeight);
    row (area, gapAfterTable);

    // The rows above take up to 404 pixels, so the status line needs an inner height of 424, which
    // means bounds at least 444 high.
    l.statusVisible = area.getHeight() >= leastStatusRoom;
    if (l.statusVisible)
        l.status = row (area, statusHeight);
    return l;
}
