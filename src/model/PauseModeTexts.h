#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

//==============================================================================
/**
    The words of the pause-mode choice and of the keep-pause slider, which
    depend on whether the saved file cuts the pauses out or mutes them.
*/
struct PauseModeTexts
{
    juce::String keepPartItem;     /**< Item 1 of the pause-mode choice. */
    juce::String removeAllItem;    /**< Item 2 of the pause-mode choice. */
    juce::String keepPauseLabel;   /**< Label of the keep-pause slider. */
    juce::String keepPauseTooltip; /**< Tooltip of the keep-pause slider. */
    juce::String choiceTooltip;    /**< Tooltip of the choice and of its label. */

    /** The text of a choice item: item 2 for id 2, item 1 for any other id
        (the choice shows item 1 unless item 2 is selected).
    */
    const juce::String& itemText (std::int32_t itemId) const noexcept
    {
        return itemId == 2 ? removeAllItem : keepPartItem;
    }
};

/** Output mode that cuts the pauses out of the saved file (it gets shorter). */
inline constexpr std::int32_t outputModeCut = 1;
/** Output mode that mutes the pauses (the file keeps its length). */
inline constexpr std::int32_t outputModeMute = 2;

/** The texts for an output mode: the muting ones for `outputModeMute`, the
    cutting ones for any other value.
*/
const PauseModeTexts& getPauseModeTexts (std::int32_t outputMode);
