#pragma once

#include "model/PauseModeTexts.h"
#include "model/SessionSettings.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

//==============================================================================
/** What an undo step's description reads of the main window besides the two
    records: which words the pause-mode choice uses, the rate that turns kept
    positions into times, and the hum frequency that was detected.
*/
struct ChangeWording
{
    std::int32_t outputMode = outputModeCut;   /**< outputModeCut or outputModeMute: the pause-mode words. */
    double sampleRate = 48000.0;               /**< The open recording's rate, Hz. */
    std::optional<double> detectedHumHz;       /**< The hum fundamental found, Hz; none when nothing was. */
};

/** Says in a few words what changed between two settings records, for the
    Undo and Redo menu items and the History list, e.g.
    "Threshold -45.0 -> -42.5 dB, Padding 100 -> 120 ms" (with the arrow of
    arrowSeparator in place of "->") or "Repair clicks on".

    @param before   the settings of the step in force
    @param after    the settings after the change
    @param wording  the main window's words for choices and times
    @returns one part per difference found, joined with ", "; "Change" when
             the records differ only where no part applies (or not at all).
*/
juce::String describeChange (const SessionSettings& before,
                             const SessionSettings& after,
                             const ChangeWording& wording);
