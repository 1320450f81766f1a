#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

//==============================================================================
/** What shapes a repair tool panel's layout besides its size. */
struct CleanupPanelShape
{
    bool hasMarks = false;   /**< The tool marks events: step row and "Play only these". */
    bool hasView = false;    /**< A detail view replaces the status, the slider rows and the changes text. */
    bool compactView = false; /**< The view has a fixed size (the compressor's) instead of filling the rest. */
    int numRows = 0;         /**< Slider rows shown, 0 to 3. */
    bool hasOption = false;  /**< The tool has an extra toggle under its rows. */
};

/** Where a repair tool panel puts each of its controls. A rectangle the
    shape does not use is left empty.
*/
struct CleanupPanelLayout
{
    juce::Rectangle<int> header;                      /**< Heading, switch, headphones and the view's button. */
    juce::Rectangle<int> status;                      /**< The status paragraph (tools without a view). */
    juce::Rectangle<int> previous, stepLabel, next;   /**< The step row (tools with marks). */
    juce::Rectangle<int> playOnly;                    /**< "Play only these" (tools with marks). */
    juce::Rectangle<int> view;                        /**< The detail view (tools with one). */
    std::array<juce::Rectangle<int>, 3> rowLabels;    /**< The slider rows' labels, in row order. */
    std::array<juce::Rectangle<int>, 3> rowSliders;   /**< The slider rows' sliders, in row order. */
    juce::Rectangle<int> option;                      /**< The extra toggle, when there is one. */
    juce::Rectangle<int> changes;                     /**< All that is left at the bottom (tools without a view). */
};

/** Lays out a repair tool panel from its size and shape.

    Rows are cut from the top of the panel less 12 pixels at the sides and 10
    at the top and bottom; each row and gap takes at most its height, less
    when less is left, so a short panel gives its last rows no height and no
    size is ever negative.

    @param bounds  the panel's bounds in its own coordinates
    @param shape   which parts the panel has
*/
CleanupPanelLayout layoutCleanupPanel (juce::Rectangle<int> bounds, const CleanupPanelShape& shape);
