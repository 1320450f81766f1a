/*
 * Builds the one-line format description of an export from its rate, bit depth and channel layout,
 * noting where the channels came from and any pan.
 */
#include "render/ExportFormatText.h"

#include "model/DisplayText.h"


juce::String describeExportFormat (const ExportOptions& options, double sampleRate, std::int32_t sourceChannels)
{
    juce::String text = formatSampleRate (sampleRate);
    text << ", " << (options.bitDepth == 32 ? juce::String ("32-bit float") : juce::String (options.bitDepth) + "-bit");

    if (sourceChannels <= 0)
        return text;

    const auto channels = exportOutputChannels (options, sourceChannels);
    text << ", ";
    if (channels == 1)
        text << "mono";
    else if (channels == 2)
        text << "stereo";
    else
        text << juce::String (channels) << " channels";

    // The source note appears only for a downmix to mono or a mono recording spread to stereo: two
    // source channels exported as mono read "mono (mixed from 2 channels)".
    if (channels == 1 && sourceChannels > 1)
        text << " (mixed from " << juce::String (sourceChannels) << " channels)";
    else if (channels == 2 && sourceChannels == 1)
        text << " (from mono)";

    if (exportIsPanned (options, sourceChannels))
        text << ", panned " << describePan (options.pan);

    return text;
}
