// The spectral stage on the one-hour 48 kHz stereo 24-bit recording
// (HourRecording.h), side by side in one run with the command-line noise
// reducers a user might reach for instead, on the same file:
//   - the render chain with Noise (10 dB) and Reverb (40 %, 0.5 s) on, and
//     with Noise alone, pulled in blocks of 65,536 frames as the export pulls
//     it, against ffmpeg's afftdn (nf -50) and sox's noisered (its noise
//     profile learned first from the first two seconds, untimed), both
//     writing to nowhere;
//   - a playback rebuild with Noise on: the source and its chain made and
//     prepared, as on the message thread;
//   - the music detection over the hour.
// The chain runs on the calling thread only: run the whole binary under
// `taskset -c 0` for the one-core figures. The clean-up features of the hour
// (noise profile, room echo, levels) are worked out once, untimed.

#include "BenchTools.h"
#include "HourRecording.h"

#include "analysis/CleanupFeaturesPass.h"
#include "analysis/MusicDetection.h"
#include "model/SpeechMask.h"
#include "render/EditedAudioSource.h"
#include "render/RecordingReader.h"
#include "render/RenderChain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace
{
using namespace vellora::bench;

constexpr int pullFrames = 65536;
constexpr float pauseThresholdDb = -45.0f;

std::unique_ptr<juce::AudioFormatReader> openHour()
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (hourRecording().createInputStream().release(), true));
}

/** The hour's clean-up features and speech mask, worked out on first use. */
struct HourAnalysis
{
    std::shared_ptr<const vellora::CleanupFeatures> features;
    SpeechMask speech;

    static const HourAnalysis& get()
    {
        static const HourAnalysis analysis = []
        {
            HourAnalysis a;
            RecordingReader reader (openHour());
            a.features = vellora::computeCleanupFeatures (std::cref (reader), HourRecording::channels, HourRecording::frames,
                                                          HourRecording::sampleRate, 480, [] { return false; }, 1);
            a.speech = std::make_shared<const std::vector<std::uint8_t>> (
                makeSpeechMask (a.features->levelDb, pauseThresholdDb, {}, 480));
            return a;
        }();
        return analysis;
    }
};

RenderSettings noiseSettings (bool reverb)
{
    const auto& hour = HourAnalysis::get();
    RenderSettings s;
    s.cleanupFeatures = hour.features;
    s.speechMask = hour.speech;
    s.clean[cleanNoise].On = true;
    s.clean[cleanNoise].A = 10.0f;
    s.clean[cleanReverb].On = reverb;
    s.clean[cleanReverb].A = 40.0f;
    s.clean[cleanReverb].B = 0.5f;
    return s;
}

// The quickest chain runs, in seconds, for the tools to set theirs against.
double noiseAndReverbSeconds = 0.0, noiseAloneSeconds = 0.0;

void pullHour (benchmark::State& state, bool reverb, double& quickest)
{
    const auto settings = noiseSettings (reverb);
    std::vector<std::vector<float>> buffers (HourRecording::channels, std::vector<float> (pullFrames));
    float* pointers[] = { buffers[0].data(), buffers[1].data() };
    for (auto _ : state)
    {
        RecordingReader reader (openHour());
        const auto start = std::chrono::steady_clock::now();
        RenderChain chain (reader, HourRecording::sampleRate, HourRecording::channels, HourRecording::frames, settings,
                           listenNone);
        chain.prepare (pullFrames);
        for (std::int64_t at = 0; at < HourRecording::frames; at += pullFrames)
            chain.read (at, (std::int32_t) std::min<std::int64_t> (pullFrames, HourRecording::frames - at), pointers,
                        HourRecording::channels);
        noteQuickest (quickest, secondsSince (start));
        benchmark::DoNotOptimize (buffers[0][0]);
        state.counters["instance_MB"] = (double) chain.getNoiseReverbStage().getCacheBytes() / 1.0e6;
    }
    state.counters["seconds"] = quickest;
    state.counters["x_realtime"] = 3600.0 / quickest;
}

void BM_ChainNoiseAndReverbHour (benchmark::State& state) { pullHour (state, true, noiseAndReverbSeconds); }
void BM_ChainNoiseHour (benchmark::State& state) { pullHour (state, false, noiseAloneSeconds); }

/** Times a tool with fixed arguments and sets it against the chain's two runs. */
void timeTool (benchmark::State& state, const char* name, const juce::StringArray& arguments,
               const juce::StringArray& untimedFirst = {})
{
    if (findProgram (name).isEmpty())
    {
        state.SkipWithError ("not installed");
        return;
    }
    if (! untimedFirst.isEmpty() && ! runTool (untimedFirst))
    {
        state.SkipWithError ("its preparation failed");
        return;
    }
    double quickest = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        if (! runTool (arguments))
            state.SkipWithError ("it failed");
        noteQuickest (quickest, secondsSince (start));
    }
    state.counters["seconds"] = quickest;
    if (noiseAndReverbSeconds > 0.0)
        state.counters["noise_reverb_x_faster"] = quickest / noiseAndReverbSeconds;
    if (noiseAloneSeconds > 0.0)
        state.counters["noise_x_faster"] = quickest / noiseAloneSeconds;
}

void BM_FfmpegAfftdnHour (benchmark::State& state)
{
    const auto hour = hourRecording().getFullPathName();
    timeTool (state, "ffmpeg", { "ffmpeg", "-nostdin", "-v", "error", "-i", hour, "-af", "afftdn=nf=-50", "-f", "null", "-" });
}

void BM_SoxNoiseredHour (benchmark::State& state)
{
    const auto hour = hourRecording().getFullPathName();
    const auto profile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vellora-bench-noise.prof");
    timeTool (state, "sox", { "sox", hour, "-n", "noisered", profile.getFullPathName() },
              { "sox", hour, "-n", "trim", "0", "2", "noiseprof", profile.getFullPathName() });
    profile.deleteFile();
}

/** A playback rebuild with Noise on, as the window makes it on its thread:
    a reader, the source with its chain, prepared for the device's blocks.
*/
void BM_PlaybackRebuildWithNoise (benchmark::State& state)
{
    const auto settings = noiseSettings (false);
    const auto plan = buildEditMap ({ { 0, HourRecording::frames } }, HourRecording::frames, 0, cutLayout);
    double worstMs = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto source = std::make_unique<EditedAudioSource> (openHour(), plan, settings, listenNone);
        source->prepareToPlay (512, HourRecording::sampleRate);
        worstMs = std::max (worstMs, secondsSince (start) * 1000.0);
        benchmark::DoNotOptimize (source.get());
    }
    state.counters["worstMs"] = worstMs;
}

void BM_MusicDetectionHour (benchmark::State& state)
{
    const auto& hour = HourAnalysis::get();
    for (auto _ : state)
    {
        RecordingReader reader (openHour());
        const auto start = std::chrono::steady_clock::now();
        const auto map = vellora::detectMusic (std::cref (reader), HourRecording::channels, HourRecording::frames,
                                               HourRecording::sampleRate, *hour.speech, 480, [] { return false; });
        state.counters["seconds"] = secondsSince (start);
        state.counters["found"] = map != nullptr && map->found ? 1.0 : 0.0;
    }
}
} // namespace

BENCHMARK (BM_ChainNoiseAndReverbHour)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_ChainNoiseHour)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_FfmpegAfftdnHour)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_SoxNoiseredHour)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_PlaybackRebuildWithNoise)->Unit (benchmark::kMillisecond)->Iterations (10)->UseRealTime();
BENCHMARK (BM_MusicDetectionHour)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
