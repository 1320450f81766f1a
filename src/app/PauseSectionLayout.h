#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

//==============================================================================
/** The measured label widths that the Pauses section's layout depends on. A
    label's width is its left and right border + its text's width in its font
    (rounded) + 12.
*/
struct PauseSectionLabels
{
    int thresholdText = 0;  /**< The threshold label's text width + its borders (without the 12). */
    int longPauses = 0;     /**< Width of the "Long pauses" label. */
    int minGap = 0;         /**< Width of the "Cut pauses longer than" label. */
    int minSpeech = 0;      /**< Width of the "Ignore blips under" label. */
    int pad = 0;            /**< Width of the "Keep padding" label. */
    int fade = 0;           /**< Width of the "Fades" label. */
};

/** One row of the section: a name label on the left and its control. */
struct PauseSectionRow
{
    juce::Rectangle<int> label;
    juce::Rectangle<int> control;
};

/** Where everything of the Pauses section goes, in the section's coordinates. */
struct PauseSectionLayout
{
    /** The rows, top to bottom. */
    enum Row
    {
        threshold = 0,
        pauseMode,   /**< "Long pauses" and the pause-mode choice. */
        keepPause,   /**< "Room tone kept" / "Shorten to". */
        minGap,
        minSpeech,
        pad,
        fade,
        numRows
    };

    juce::Rectangle<int> titleRow;              /**< The title, switch and buttons (a panel header row). */
    std::array<PauseSectionRow, numRows> rows;
    juce::Rectangle<int> thresholdLineButton;   /**< The eye, right after the threshold label's text. */
    juce::Rectangle<int> trim;                  /**< The Trim toggle. */
    int labelColumn = 0;                        /**< Width of the label column. */
    int controlWidth = 0;                       /**< Width of every control. */
};

/** Lays out the Pauses section: a title row, one row per control with its
    name label on the left and the control right of it, then the Trim toggle.

    The label column is as wide as the widest label, at least 200 pixels; the
    controls are 130 to 260 pixels wide. A control that does not fit is
    centred on the space left, overhanging it on both sides. In a short
    section the rows take what is left in turn, so the last ones get no
    height; no size is ever negative.

    @param bounds  the section's local bounds
    @param labels  the measured label widths
*/
PauseSectionLayout layoutPauseSection (juce::Rectangle<int> bounds, const PauseSectionLabels& labels);
