// Playback renders the edited timeline through the render chain on the
// read-ahead threads, and every change of what is heard builds a new source
// on the message thread. With every tool off the chain must cost next to
// nothing, and a rebuild must fit well inside one display frame.

#include "SyntheticRecording.h"

#include "render/EditRenderer.h"
#include "render/EditedAudioSource.h"
#include "render/RenderChain.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using namespace vellora::bench;

void RenderEditedHourThroughChain (benchmark::State& state)
{
    const auto blockSize = (std::int32_t) state.range (0);
    const auto plan = planWithCuts (oneHour);
    SyntheticRecording recording;
    RenderChain chain (recording, sampleRate, numChannels, oneHour, RenderSettings(), listenNone);
    chain.prepare (blockSize);

    TimelineBuffers buffers (blockSize);
    for (auto _ : state)
        renderTimeline (plan, buffers, blockSize, chain);

    // Seconds of edited audio rendered per second: how many times real time.
    state.counters["xRealTime"] = benchmark::Counter ((double) plan.outputLength / sampleRate,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}

/** A 16-bit stereo WAV of one minute in the temporary folder, for the life of the benchmark. */
struct RecordingFile
{
    juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("vellora-bench", ".wav");

    RecordingFile()
    {
        constexpr int seconds = 60;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, numChannels, 16, {}, 0));
        SyntheticRecording noise;
        juce::AudioBuffer<float> buffer (numChannels, 48000);
        for (int s = 0; s < seconds; ++s)
        {
            noise (s * 48000, 48000, buffer.getArrayOfWritePointers(), numChannels);
            writer->writeFromAudioSampleBuffer (buffer, 0, 48000);
        }
    }

    ~RecordingFile() { file.deleteFile(); }
};

void RebuildPlayback (benchmark::State& state)
{
    RecordingFile recording;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // An edit of the size an hour of talk makes, over the minute on disk.
    const auto plan = planWithCuts (60 * 48000, 600);
    RenderSettings settings;
    settings.clean[cleanClicks].On = true;
    std::int64_t seekTo = 0;

    for (auto _ : state)
    {
        auto source = std::make_unique<EditedAudioSource> (
            std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (recording.file)), plan, settings,
            listenNone);
        if (source->getSampleRate() != sampleRate)
        {
            state.SkipWithError ("the recording did not open");
            break;
        }
        source->prepareToPlay (512, sampleRate);
        source->setNextReadPosition (seekTo);
        seekTo = (seekTo + 100003) % plan.outputLength;
        benchmark::DoNotOptimize (source.get());
    }
}
} // namespace

BENCHMARK (RenderEditedHourThroughChain)->Arg (2048)->Arg (32768)->Unit (benchmark::kMillisecond);
BENCHMARK (RebuildPlayback)->Unit (benchmark::kMillisecond);
