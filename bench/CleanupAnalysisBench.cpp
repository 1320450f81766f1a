// The clean-up pass on the one-hour 48 kHz stereo 24-bit recording
// (HourRecording.h), on the calling thread alone: what it keeps per frame, the
// memory it works in besides, and the voice it finds; then the room-echo model
// on its own, which reads up to 40 seconds again (the target is 4 s on one
// core). No peer tool does this. CleanupPassBench times the pass with its
// helper thread, side by side with a peer.

#include "HeapCounter.h"
#include "HourRecording.h"

#include "analysis/CleanupFeaturesPass.h"
#include "analysis/RoomEcho.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <memory>

namespace
{
using vellora::bench::HourRecording;

/** A reader over the hour recording through the framework's WAV reader. */
struct HourReader
{
    std::unique_ptr<juce::AudioFormatReader> file;

    HourReader()
    {
        juce::WavAudioFormat wav;
        file.reset (wav.createReaderFor (vellora::bench::hourRecording().createInputStream().release(), true));
    }

    vellora::RecordingReader reader()
    {
        return [this] (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t numChannels)
        {
            juce::AudioBuffer<float> view (channels, numChannels, count);
            file->read (&view, 0, count, start, true, numChannels > 1);
        };
    }
};

double perFrameBytes (const vellora::CleanupFeatures& r)
{
    double bytes = 0.0;
    for (const auto* v : { &r.below90Db, &r.band90To500Db, &r.above2kDb, &r.levelDb, &r.above5kDb,
                           &r.voicing, &r.below50Db, &r.pitchHz, &r.lowSpectrum })
        bytes += static_cast<double> (v->capacity() * sizeof (float));
    return bytes;
}

/** The record of the hour recording, for the room-echo benchmark. */
std::shared_ptr<const vellora::CleanupFeatures> hourFeatures;

std::shared_ptr<const vellora::CleanupFeatures> analyseHour (HourReader& hour)
{
    return vellora::computeCleanupFeatures (hour.reader(), HourRecording::channels, HourRecording::frames,
                                            HourRecording::sampleRate, 480, nullptr);
}

void BM_CleanupPassOneThreadHour (benchmark::State& state)
{
    for (auto _ : state)
    {
        HourReader hour;
        const auto heapBefore = vellora::bench::markHeapPeak();
        const auto start = std::chrono::steady_clock::now();
        auto features = analyseHour (hour);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        const auto& record = *features;
        const double results = perFrameBytes (record);
        state.counters["frames"] = static_cast<double> (record.levelDb.size());
        state.counters["times_real_time"] = static_cast<double> (HourRecording::frames) / HourRecording::sampleRate / seconds;
        state.counters["per_frame_MB"] = results / 1e6;
        state.counters["working_MB"] = static_cast<double> (vellora::bench::heapPeakBytes() - heapBefore - static_cast<long long> (results)) / 1e6;
        state.counters["median_pitch_Hz"] = record.medianPitchHz;
        state.counters["formant_spacing_Hz"] = record.formantSpacingHz;
        hourFeatures = features;
        state.ResumeTiming();
    }
}

void BM_RoomEchoHour (benchmark::State& state)
{
    if (hourFeatures == nullptr)
    {
        HourReader hour;
        hourFeatures = analyseHour (hour);
    }
    for (auto _ : state)
    {
        HourReader hour;
        const auto heapBefore = vellora::bench::markHeapPeak();
        const auto model = vellora::learnRoomEcho (hour.reader(), HourRecording::channels, HourRecording::frames,
                                                   *hourFeatures, [] { return false; });
        state.counters["working_MB"] = static_cast<double> (vellora::bench::heapPeakBytes() - heapBefore) / 1e6;
        state.counters["channels"] = static_cast<double> (model.size());
        benchmark::DoNotOptimize (model.data());
    }
}
} // namespace

BENCHMARK (BM_CleanupPassOneThreadHour)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_RoomEchoHour)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
