#pragma once

#include <juce_core/juce_core.h>

#include <optional>

//==============================================================================
/*  The short texts the window writes for durations, sample rates and the hum
    frequency choice: the details line, the info line, the undo descriptions
    and the export report all use these, so they read the same everywhere.
*/

/** A duration as minutes, seconds and tenths ("1:05.3"), or with hours from
    one hour on ("1:02:07.5"); "-" in front of a negative value.

    The value is first rounded to the nearest tenth of a second (halves away
    from zero), so 59.96 s reads "1:00.0". A value that is not a number, or
    infinite, reads "0:00.0".

    @param seconds  the duration in seconds
*/
juce::String formatDuration (double seconds);

/** A sample rate in kHz: the whole number when the rate is a whole number of
    kHz ("48 kHz"), else one decimal ("44.1 kHz").

    @param sampleRate  the rate in Hz
*/
juce::String formatSampleRate (double sampleRate);

/** The words for a hum frequency choice: "detected (50.02 Hz)" for the
    detected choice (id 1), "50 Hz" for id 2, "60 Hz" for any other id.

    @param choiceId    the hum frequency choice, 1 detected, 2 50 Hz, 3 60 Hz
    @param detectedHz  the fundamental the hum scan found, if any; 60 Hz is shown when none
*/
juce::String describeHumFrequency (int choiceId, std::optional<double> detectedHz);

/** A hum frequency as the window writes it: the whole number when the value
    lies within 0.005 Hz of one ("50"), else two decimals ("49.97"). The hum
    tool's row and its summary use it.

    @param hz  the frequency in Hz
*/
juce::String formatHumHz (double hz);

/** The separator that joins a before and an after: a space, the right arrow
    U+2192 and a space, as in "Threshold -45.0 -> -42.5 dB" with the arrow in
    place of "->". The info line and the undo step descriptions use it.
*/
juce::String arrowSeparator();

/** A pan position as the user reads it: "centre", or "L " or "R " followed by
    how far to that side on a scale of 1 to 50 ("L 20" for -0.4). The value
    times 50 is rounded to the nearest whole number, halves away from zero;
    anything that rounds to 0, or is not finite, reads "centre". The pan
    readout and the export report use it.

    @param pan  -1 full left, 0 centre, +1 full right
*/
juce::String describePan (float pan);
