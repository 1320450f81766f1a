/*
 * Table checks for the text the window shows: durations, sample rates, hum frequency choices and
 * hum frequencies in hertz. Each table pairs an input with the exact string expected and prints
 * the input on failure.
 */
#include "model/DisplayText.h"

#include <gtest/gtest.h>

#include <limits>

TEST (DisplayText, Durations)
{
    struct Case
    {
        double seconds;
        const char* text;
    };
    // Durations are rounded to tenths first: 3599.96 becomes 36000 tenths, one hour, before hours,
    // minutes and seconds are split. NaN and infinity print as zero.
    const Case cases[] = {
        { 0.0, "0:00.0" },
        { 5.3, "0:05.3" },
        { 65.3, "1:05.3" },
        { 187.5, "3:07.5" },
        { 59.94, "0:59.9" },
        { 59.96, "1:00.0" },         // rounded before minutes and seconds are split
        { 119.95, "2:00.0" },
        { 3599.9, "59:59.9" },
        { 3599.96, "1:00:00.0" },    // the carry reaches the hours
        { 3727.5, "1:02:07.5" },
        { 36005.04, "10:00:05.0" },
        { -3.25, "-0:03.3" },        // halves away from zero
        { -65.3, "-1:05.3" },
        { -0.04, "0:00.0" },         // nothing left to be negative
        { std::numeric_limits<double>::quiet_NaN(), "0:00.0" },
        { std::numeric_limits<double>::infinity(), "0:00.0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatDuration (c.seconds), juce::String (c.text)) << c.seconds;
}

TEST (DisplayText, SampleRates)
{
    struct Case
    {
        double rate;
        const char* text;
    };
    // A rate within a millionth of a kHz of a whole number prints with no decimals. 47999.9999 is
    // 1e-7 kHz from 48, while 47999.99 is 1e-5 away and keeps one decimal.
    const Case cases[] = {
        { 48000.0, "48 kHz" },
        { 44100.0, "44.1 kHz" },
        { 96000.0, "96 kHz" },
        { 88200.0, "88.2 kHz" },
        { 8000.0, "8 kHz" },
        { 47999.9999, "48 kHz" },  // within a millionth of a kHz
        { 47999.99, "48.0 kHz" },  // not quite whole: one decimal
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatSampleRate (c.rate), juce::String (c.text)) << c.rate;
}

TEST (DisplayText, HumFrequencyChoices)
{
    struct Case
    {
        int choice;
        std::optional<double> detected;
        const char* text;
    };
    // Choice 1 shows the detected frequency to two places, or 60.00 when nothing was detected.
    // Choices 2 and 3 are fixed at 50 and 60, and 0 also reads 60 Hz.
    const Case cases[] = {
        { 1, 50.04, "detected (50.04 Hz)" },
        { 1, 59.996, "detected (60.00 Hz)" },
        { 1, std::nullopt, "detected (60.00 Hz)" },
        { 2, 50.04, "50 Hz" },
        { 3, 50.04, "60 Hz" },
        { 0, std::nullopt, "60 Hz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (describeHumFrequency (c.choice, c.detected), juce::String (c.text)) << c.choice;
}

TEST (DisplayText, HumFrequenciesAreWholeWithinFiveThousandthsOfAHertz)
{
    // A frequency is whole within 0.005 Hz, otherwise it gets two decimals. So 50.0049 prints 50,
    // 50.006 rounds to 50.01, and 59.96, 0.04 from 60, stays 59.96.
    const std::pair<double, const char*> cases[] = {
        { 50.0, "50" },  { 49.997, "50" },  { 50.0049, "50" }, { 50.006, "50.01" }, { 49.97, "49.97" },
        { 59.96, "59.96" }, { 60.02, "60.02" }, { 59.999, "60" },
    };
    for (const auto& [hz, text] : cases)
        EXPECT_EQ (formatHumHz (hz), juce::String (text)) << hz;
}
