#include "model/DisplayText.h"

#include <cmath>
#include <cstdint>

namespace
{
// Far beyond any recording; keeps the rounding below within 64-bit range.
constexpr double longestSeconds = 1.0e12;

// How close a rate must lie to a whole kHz to be written without a decimal.
constexpr double wholeKhzTolerance = 1.0e-6;

constexpr double fallbackHumHz = 60.0;

// How close a hum frequency must lie to a whole number to be written without decimals, Hz.
constexpr double wholeHumHzTolerance = 0.005;

juce::String twoDigits (std::int64_t value)
{
    return juce::String (value).paddedLeft ('0', 2);
}
} // namespace

juce::String formatDuration (double seconds)
{
    if (! std::isfinite (seconds))
        seconds = 0.0;

    // Round to the tenth that is shown before splitting it up, so that the
    // carry reaches the minutes and hours (59.96 s is 1:00.0, not 0:60.0).
    const auto tenths = std::llround (std::min (std::abs (seconds), longestSeconds) * 10.0);
    const auto whole = tenths / 10;
    const auto hours = whole / 3600;
    const auto minutes = whole / 60 - 60 * hours;
    const auto secondsText = twoDigits (whole % 60) + "." + juce::String (tenths % 10);

    juce::String text;
    if (seconds < 0.0 && tenths != 0)
        text << "-";
    if (hours > 0)
        text << juce::String (hours) << ":" << twoDigits (minutes) << ":";
    else
        text << juce::String (minutes) << ":";
    return text + secondsText;
}

juce::String formatSampleRate (double sampleRate)
{
    const auto khz = sampleRate / 1000.0;
    const auto whole = std::round (khz);
    if (std::abs (khz - whole) < wholeKhzTolerance)
        return juce::String ((std::int64_t) whole) + " kHz";
    return juce::String (khz, 1) + " kHz";
}

juce::String describeHumFrequency (int choiceId, std::optional<double> detectedHz)
{
    if (choiceId == 1)
        return "detected (" + juce::String (detectedHz.value_or (fallbackHumHz), 2) + " Hz)";
    if (choiceId == 2)
        return "50 Hz";
    return "60 Hz";
}

juce::String formatHumHz (double hz)
{
    const auto whole = std::round (hz);
    if (std::abs (hz - whole) < wholeHumHzTolerance)
        return juce::String ((std::int64_t) whole);
    return juce::String (hz, 2);
}

juce::String arrowSeparator()
{
    // UTF-8 bytes, so that no compiler misreads the source file.
    return juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));
}


juce::String describePan (float pan)
{
    constexpr float stepsPerSide = 50.0f;

    const auto scaled = pan * stepsPerSide;
    const auto steps = std::isfinite (scaled) ? std::lround (scaled) : 0L;
    if (steps == 0)
        return "centre";
    return (steps < 0 ? "L " : "R ") + juce::String (std::abs (steps));
}
