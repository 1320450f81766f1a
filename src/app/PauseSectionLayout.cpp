/*
 * Computes the Pauses section's rectangles top to bottom. The take lambda hands each part its
 * share of the height left. The label column width comes from the measured labels, and the control
 * width is clamped to 130 to 260 pixels. Each control then sits right of the label column, or
 * centred over too little room.
 */
#include "app/PauseSectionLayout.h"

#include <algorithm>

namespace
{
constexpr int sideInset = 12, topInset = 10;
constexpr int titleHeight = 30, titleGap = 14;
constexpr int minLabelColumn = 200, eyeRoom = 28;
constexpr int controlGap = 10, minControlWidth = 130, maxControlWidth = 260;
constexpr int rowHeight = 34, labelInset = 3;
constexpr int sliderHeight = 26, choiceHeight = 28;
constexpr int eyeSize = 26;
constexpr int trimGap = 4, trimInset = 2, trimWidth = 180;
} // namespace

PauseSectionLayout layoutPauseSection (juce::Rectangle<int> bounds, const PauseSectionLabels& labels)
{
    PauseSectionLayout out;

    const int x = bounds.getX() + sideInset;
    const int areaWidth = std::max (0, bounds.getWidth() - 2 * sideInset);
    int y = bounds.getY() + topInset;
    int left = std::max (0, bounds.getHeight() - 2 * topInset);

    // Takes up to `wanted` pixels of what is left of the height.
    const auto take = [&] (int wanted)
    {
        // Never more than is left: with 50 pixels of height the title gets 30, the gap 14, the
        // first row 6 and every later row 0 at the same y.
        const int got = std::min (wanted, left);
        const int at = y;
        y += got;
        left -= got;
        return std::pair { at, got };
    };

    const auto [titleTop, titleRowHeight] = take (titleHeight);
    out.titleRow = { x, titleTop, areaWidth, titleRowHeight };
    take (titleGap);

    // The threshold label needs its text plus 1 plus 28 pixels of room for the eye; no column is
    // narrower than 200.
    out.labelColumn = std::max ({ labels.thresholdText + 1 + eyeRoom, minLabelColumn, labels.longPauses,
                                  labels.minGap, labels.minSpeech, labels.pad, labels.fade });
    out.controlWidth = std::clamp (areaWidth - out.labelColumn - controlGap, minControlWidth, maxControlWidth);

    const int labelWidth = std::min (out.labelColumn, areaWidth);
    const int after = areaWidth - labelWidth;
    const int gap = std::min (after, controlGap);
    // When the control fits, the offset is 0. Example: area 300, labels 200 leaves after 100, gap
    // 10 and room 90. The control is clamp(90, 130, 260) = 130 wide, so the offset is (90 - 130) /
    // 2 = -20 and the control overhangs 20 pixels on each side.
    const int controlX = x + labelWidth + gap + (std::min (after - gap, out.controlWidth) - out.controlWidth) / 2;

    for (int i = 0; i < PauseSectionLayout::numRows; ++i)
    {
        // The pause-mode choice is 28 high and the sliders 26, each centred vertically in its
        // 34-pixel row.
        const int controlHeight = i == PauseSectionLayout::pauseMode ? choiceHeight : sliderHeight;
        const auto [rowTop, height] = take (rowHeight);
        auto& row = out.rows[(size_t) i];
        row.label = { x, rowTop + labelInset, labelWidth, std::max (0, height - 2 * labelInset) };
        row.control = { controlX, rowTop + (height - controlHeight) / 2, out.controlWidth, controlHeight };
    }

    // The threshold label shrinks to its text; the eye follows it.
    auto& threshold = out.rows[PauseSectionLayout::threshold].label;
    // Shrinks the label to text + 1 so the eye sits right after the text, centred on the label's
    // height.
    threshold.setWidth (std::min (threshold.getWidth(), labels.thresholdText + 1));
    out.thresholdLineButton = { threshold.getX() + labels.thresholdText + 1, threshold.getCentreY() - eyeSize / 2,
                                eyeSize, eyeSize };

    take (trimGap);
    const auto [trimTop, trimHeight] = take (rowHeight);
    // The Trim toggle is at most 180 wide and inset 2 pixels at top and bottom of its row.
    out.trim = { x, trimTop + trimInset, std::min (trimWidth, areaWidth), std::max (0, trimHeight - 2 * trimInset) };

    return out;
}
