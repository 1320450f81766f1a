#pragma once

#include "model/SessionSettings.h"

#include <juce_core/juce_core.h>

#include <cstdint>

//==============================================================================
/**
    The few words of the main window that an undo step's description borrows:
    the pause-mode choice as it reads now, the hum frequency choice, and the
    time text of a position. The main component implements it.
*/
class ChangeWording
{
public:
    virtual ~ChangeWording() = default;

    /** The text of an item of the pause-mode choice as it reads now.
        @param itemId  1 (keep part of each pause) or 2 (remove all but the padding)
    */
    virtual juce::String getPauseModeItemText (std::int32_t itemId) const = 0;

    /** The words for a hum frequency choice, e.g. "50 Hz".
        @param choiceId  1 detected, 2 50 Hz, 3 60 Hz
    */
    virtual juce::String describeHumFrequency (std::int32_t choiceId) const = 0;

    /** The open recording's sample rate in Hz, used to turn positions into times. */
    virtual double getSampleRate() const = 0;

    /** A time in seconds as the main window writes durations, e.g. "1:05.3". */
    virtual juce::String formatDuration (double seconds) const = 0;
};

/** Says in a few words what changed between two settings records, for the
    Undo and Redo menu items and the History list, e.g.
    "Threshold -45.0 → -42.5 dB, Padding 100 → 120 ms" or "Repair clicks on".

    @param before   the settings of the step in force
    @param after    the settings after the change
    @param wording  the main window's words for choices and times
    @returns one part per difference found, joined with ", "; "Change" when
             the records differ only where no part applies (or not at all).
*/
juce::String describeChange (const SessionSettings& before,
                             const SessionSettings& after,
                             const ChangeWording& wording);
