/*
 * Gives change descriptions fixed, test-chosen wording. Pause-mode item texts follow the set
 * output mode, hum choices map to fixed labels, and durations print as minutes and seconds with
 * one decimal, plus hours when there are any.
 */
#pragma once

#include "model/ChangeDescription.h"
#include "model/PauseModeTexts.h"

#include <cmath>

/** The main window's words as a test sets them: the pause-mode choice of an
    output mode, a detected hum frequency and the window's duration text.
*/
struct FakeWording : public ChangeWording
{
    std::int32_t outputMode = outputModeCut;
    double sampleRate = 48000.0;
    double detectedHumHz = 59.94;

    juce::String getPauseModeItemText (std::int32_t itemId) const override
    {
        return getPauseModeTexts (outputMode).itemText (itemId);
    }

    juce::String describeHumFrequency (std::int32_t choiceId) const override
    {
        if (choiceId == 1)
            return "detected (" + juce::String (detectedHumHz, 2) + " Hz)";
        /* Any choice id other than 1 and 2 reads as "60 Hz". */
        return choiceId == 2 ? "50 Hz" : "60 Hz";
    }

    double getSampleRate() const override { return sampleRate; }

    juce::String formatDuration (double seconds) const override
    {
        const auto t = std::abs (seconds);
        const auto whole = (long long) t;
        /* Seconds keep their fraction and pad to four characters. For example, 3725.5 s gives
           whole 3725, seconds 5 + 0.5 shown as "05.5", hours 1, minutes 62 - 60 = 2, so
           "1:02:05.5". A negative input is formatted from its absolute value and then prefixed
           with "-". */
        const auto secondsText = juce::String ((double) (whole % 60) + (t - (double) whole), 1).paddedLeft ('0', 4);
        const auto hours = whole / 3600;
        const auto minutes = whole / 60 - 60 * hours;
        const auto text = hours > 0 ? juce::String (hours) + ":" + juce::String (minutes).paddedLeft ('0', 2) + ":" + secondsText
                                    : juce::String (minutes) + ":" + secondsText;
        return seconds < 0 ? "-" + text : text;
    }
};
