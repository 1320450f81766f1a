#pragma once

#include "panels/PanelRows.h"

#include <juce_graphics/juce_graphics.h>

//==============================================================================
/** The two step buttons of a row and the text between them that says which mark is shown. */
struct StepRowLayout
{
    juce::Rectangle<int> previous, label, next;
};

/** A row with a label of fixed width on the left and its control filling the rest. */
struct LabelledRowLayout
{
    juce::Rectangle<int> label, control;
};

//==============================================================================
/** The column of a panel that steps through marks it found (bleed, sibilance):
    a title row, the panel's own rows, the step row, the "play only" switch,
    labelled slider rows and the list of changes at the bottom.

    Rows are cut from the top of the panel less 12 pixels at the sides and 10
    at the top and bottom; each row and gap takes at most its height, less
    when less is left, so a short panel gives its last rows no height and no
    size is ever negative. Each call cuts the next row, so the calls are made
    in the order the rows stand.
*/
class MarkPanelColumn
{
public:
    /** @param bounds  the panel's bounds in its own coordinates */
    explicit MarkPanelColumn (juce::Rectangle<int> bounds);

    /** The title row (heading, switch and headphones) and the gap under it. */
    juce::Rectangle<int> header();

    /** The next row of up to `height` pixels; a gap when its rectangle is not used. */
    juce::Rectangle<int> take (int height) { return rows.take (height); }

    /** The step row: a button cell at each end and the text between; the gap under it is used up too. */
    StepRowLayout steps();

    /** The "play only" switch, a little shorter than the column is wide, and the gap under it. */
    juce::Rectangle<int> playOnly();

    /** A slider row with its label; no gap under it. */
    LabelledRowLayout slider();

    /** All that is left at the bottom after a gap of `gapAbove` pixels. */
    juce::Rectangle<int> rest (int gapAbove);

    /** The column's left edge and width, in the panel's coordinates. */
    int left() const { return rows.x; }
    int width() const { return rows.width; }

private:
    PanelRows rows;
};
