/*
 * Checks describeExportFormat against a table of options, source rates and source channel counts,
 * each paired with the exact summary text it must produce.
 */
#include "render/ExportFormatText.h"

#include <gtest/gtest.h>

TEST (ExportFormatText, FormatLines)
{
    struct Case
    {
        // Fields in order: export rate (0.0 keeps the source's, as the 48 and 88.2 kHz rows show),
        // bit depth, channel count (0 keeps the source layout) and pan.
        ExportOptions options;
        double rate;
        int sourceChannels;
        const char* text;
    };
    // A mono result shows no pan, a pan of 0.00005 is not shown, and zero source channels leave
    // the layout out.
    const Case cases[] = {
        { { 0.0, 24, 0, 0.0f }, 48000.0, 2, "48 kHz, 24-bit, stereo" },
        { { 44100.0, 16, 1, 0.0f }, 44100.0, 2, "44.1 kHz, 16-bit, mono (mixed from 2 channels)" },
        { { 96000.0, 32, 2, 0.0f }, 96000.0, 1, "96 kHz, 32-bit float, stereo (from mono)" },
        { { 0.0, 24, 0, 0.0f }, 88200.0, 6, "88.2 kHz, 24-bit, 6 channels" },
        { { 0.0, 24, 2, 0.0f }, 48000.0, 6, "48 kHz, 24-bit, stereo" },
        { { 0.0, 16, 0, 0.0f }, 44100.0, 1, "44.1 kHz, 16-bit, mono" },
        { { 0.0, 24, 0, 0.0f }, 48000.0, 0, "48 kHz, 24-bit" },
        { { 0.0, 24, 0, 0.5f }, 48000.0, 2, "48 kHz, 24-bit, stereo, panned R 25" },
        { { 0.0, 24, 2, -0.2f }, 48000.0, 1, "48 kHz, 24-bit, stereo (from mono), panned L 10" },
        { { 0.0, 24, 1, 0.5f }, 48000.0, 2, "48 kHz, 24-bit, mono (mixed from 2 channels)" },
        { { 0.0, 24, 0, 0.5f }, 48000.0, 1, "48 kHz, 24-bit, mono" },
        { { 0.0, 24, 0, 0.00005f }, 48000.0, 2, "48 kHz, 24-bit, stereo" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (describeExportFormat (c.options, c.rate, c.sourceChannels), juce::String (c.text));
}
