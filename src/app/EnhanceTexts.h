#pragma once

#include "model/SessionSettings.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

//==============================================================================
/** What the analyses of the open recording found, counted as Enhance's
    summary names it. A plain value filled by the main window.
*/
struct EnhanceFindingCounts
{
    std::int32_t clicks = 0;       /**< Marked clicks. */
    std::int32_t plosives = 0;     /**< Plosive events. */
    std::int32_t consonants = 0;   /**< Harsh consonant events. */
    std::int32_t breaths = 0;      /**< Breath events. */
    std::int32_t sibilants = 0;    /**< Marked loud "s" sounds. */
    std::optional<double> humHz;   /**< The hum's fundamental, Hz; none when no hum was found. */
    bool bleedFound = false;       /**< The bleed map holds at least one stretch. */
    bool musicFound = false;       /**< Music was found under the voice. */
    std::optional<float> roomDb;   /**< How far the voice stands above the room, dB; none without frame levels. */
};

/** The summary of what was found: "Found 2 clicks, hum at 60.0 Hz." or
    "Found nothing to fix.", followed by the hint to give Bleed the other
    speaker's track when no leak has been marked.
*/
juce::String describeEnhanceFindings (const EnhanceFindingCounts& counts);

/** What an application of Enhance left on, in the order the tools work:
    "Turned on: Clicks, Hum, Noise 6.0 dB, ... Open any tool to see or change
    what it does.", or "Enhanced: nothing to turn on at these amounts."
*/
juce::String describeEnhanceMessage (const SessionSettings& settings);
