#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

//==============================================================================
/** One slider row of a clean tool's panel: its words and its range. */
struct ToolSliderSpec
{
    juce::String label;     /**< Row label, e.g. "Sensitivity". */
    double min = 0.0;       /**< Lowest value of the slider. */
    double max = 100.0;     /**< Highest value of the slider. */
    double step = 1.0;      /**< Slider interval. */
    juce::String suffix;    /**< Unit shown after the value: " %", " dB", " Hz", " s" or empty. */
    std::int32_t decimals = 0; /**< Decimals shown in the value box; a negative value counts as 0. */
    juce::String tooltip;   /**< Tooltip of the slider; empty for the rows the voice tool view drives. */
    bool showAsCut = false; /**< The value is a cut and is shown as a negative dB figure. */
};

//==============================================================================
/**
    The words and slider ranges of one clean tool. The panels, the tool rows,
    the dock tabs and the undo step descriptions all read them from the one
    static table that `getToolInfo` hands out; nothing in it changes at run time.
*/
struct ToolInfo
{
    std::int32_t kind = 0;       /**< The clean tool id, equal to the entry's index. */
    juce::String heading;        /**< Panel heading; first word of the panel's dock status. */
    juce::String name;           /**< Name on the tool row, dock tab and row status (same as heading). */
    juce::String switchText;     /**< Text of the power switch, e.g. "Repair clicks". */
    juce::String switchTooltip;  /**< Middle sentence(s) of the switch's tooltip. */
    juce::String listenTooltip;  /**< Tooltip of the listen (headphones) button. */
    juce::String markSingular;   /**< Word for one mark ("click"); empty when the tool marks nothing. */
    juce::String markPlural;     /**< Word for several marks ("clicks"); empty when the tool marks nothing. */
    std::vector<ToolSliderSpec> sliders; /**< 0 to 3 slider rows, in the order of the numbers A, B, C. */
    juce::String optionText;     /**< Text of an optional extra toggle; empty when there is none. */
    juce::String optionTooltip;  /**< Tooltip of the extra toggle. */
    juce::String changesText;    /**< The paragraph under the controls saying what the tool changes. */
    juce::String description;    /**< One-line description of the tool. */

    /** True when the tool marks events the user can step through. */
    bool hasMarks() const noexcept { return markSingular.isNotEmpty(); }
};

/** Returns the descriptor of a clean tool.

    @param kind  a clean tool id, 0 to 10
    @returns a reference into a table built on the first call (thread-safe) and
             kept until the program ends. An id outside 0 to 10 is a caller's
             mistake: it gets an entry with kind -1 and no words at all.
*/
const ToolInfo& getToolInfo (std::int32_t kind);

/** Fills the eleven descriptors, indexed by clean tool id. Only the first
    `getToolInfo` call uses it; everything else reads that shared table.
*/
std::vector<ToolInfo> buildToolInfoTable();
