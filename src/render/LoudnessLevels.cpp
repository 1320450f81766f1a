#include "render/LoudnessLevels.h"

#include "analysis/LevelAnalyzer.h"
#include "analysis/RecordingReader.h"
#include "render/EditRenderer.h"
#include "render/RecordingReader.h"
#include "render/RenderChain.h"

#include <algorithm>

namespace
{
/** The job's reader as a block reader: float samples, silence outside the recording. */
struct ReaderSource
{
    juce::AudioFormatReader* reader;

    void operator() (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t n) const
    {
        readRecordingBlock (*reader, start, count, channels, n);
    }
};

std::int32_t channelsOf (const juce::AudioFormatReader& reader)
{
    return std::max (1, (std::int32_t) reader.numChannels);
}

/** Frames per block: `wanted`, fewer for a wide recording, so that what a
    block holds and the work between two looks at the stop stay small. */
std::int32_t blockFramesFor (std::int32_t wanted, std::int32_t channels)
{
    return (std::int32_t) vellora::readBlockFrames (wanted, channels);
}
} // namespace

std::optional<LoudnessLevels> measureProcessedLevels (juce::AudioFormatReader& reader, const RenderSettings& settings,
                                                      const std::function<bool()>& shouldStop)
{
    const auto channels = channelsOf (reader);
    const auto length = std::max<std::int64_t> (0, reader.lengthInSamples);

    const auto blockFrames = blockFramesFor (processedLevelsBlockFrames, channels);
    ReaderSource source { &reader };
    RenderChain chain (source, reader.sampleRate, channels, length, settings, listenNone);
    chain.prepare (blockFrames);

    vellora::LevelAnalyzer analyser;
    analyser.prepare (reader.sampleRate, channels, loudnessJobCutoffHz);

    juce::AudioBuffer<float> buffer (channels, blockFrames);
    for (std::int64_t position = 0; position < length; position += blockFrames)
    {
        if (shouldStop())
            return std::nullopt;

        const auto n = (std::int32_t) std::min<std::int64_t> (blockFrames, length - position);
        chain.read (position, n, buffer.getArrayOfWritePointers(), channels);
        analyser.process (buffer.getArrayOfReadPointers(), channels, n);
    }

    analyser.finish();
    return LoudnessLevels { std::move (analyser.truePeaks), std::move (analyser.blockLoudness) };
}

std::optional<vellora::LoudnessMeasurement> measureRenderedLoudness (juce::AudioFormatReader& reader,
                                                                     const RenderSettings& settings,
                                                                     const EditPlan& plan,
                                                                     const std::function<bool()>& shouldStop)
{
    const auto channels = channelsOf (reader);
    const auto length = std::max<std::int64_t> (0, reader.lengthInSamples);

    const auto blockFrames = blockFramesFor (renderedCheckBlockFrames, channels);
    ReaderSource source { &reader };
    RenderChain chain (source, reader.sampleRate, channels, length, settings, listenNone);
    chain.prepare (blockFrames);

    vellora::LevelAnalyzer analyser;
    analyser.prepare (reader.sampleRate, channels, loudnessJobCutoffHz);

    juce::AudioBuffer<float> output (channels, blockFrames), scratch (channels, blockFrames);
    for (std::int64_t position = 0; position < plan.outputLength; position += blockFrames)
    {
        if (shouldStop())
            return std::nullopt;

        const auto n = (std::int32_t) std::min<std::int64_t> (blockFrames, plan.outputLength - position);
        renderEdit (plan.sections, position, n, output.getArrayOfWritePointers(), scratch.getArrayOfWritePointers(),
                    channels, chain);
        analyser.process (output.getArrayOfReadPointers(), channels, n);
    }

    analyser.finish();
    return vellora::measureLoudness (analyser.blockLoudness, analyser.truePeaks, {}, settings.loudness.gate);
}
