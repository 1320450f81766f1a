// The voice side of the clean-up analysis on the one-hour 48 kHz stereo 24-bit
// recording (HourRecording.h): the pitch path with its low spectrum, the spectrum
// blocks with their formants, fed sample by sample as the clean-up pass feeds
// them while it reads the file once; then the room-echo model, which reads up
// to 40 seconds again. No peer tool does this; the targets are 500 times real
// time for the first and 4 s for the second, on one core.

#include "HeapCounter.h"
#include "HourRecording.h"

#include "support/CleanupDriver.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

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
std::shared_ptr<vellora::CleanupFeatures> hourFeatures;

void BM_CleanupVoiceHour (benchmark::State& state)
{
    for (auto _ : state)
    {
        HourReader hour;
        const auto heapBefore = vellora::bench::markHeapPeak();
        auto driven = vellora::test::driveCleanupModules (hour.reader(), HourRecording::channels, HourRecording::frames,
                                                          HourRecording::sampleRate, 480);
        state.PauseTiming();
        const auto& record = *driven.record;
        const double results = perFrameBytes (record);
        state.counters["frames"] = static_cast<double> (record.levelDb.size());
        state.counters["per_frame_MB"] = results / 1e6;
        state.counters["working_MB"] = static_cast<double> (vellora::bench::heapPeakBytes() - heapBefore - static_cast<long long> (results)) / 1e6;
        state.counters["median_pitch_Hz"] = record.medianPitchHz;
        state.counters["formant_spacing_Hz"] = record.formantSpacingHz;
        hourFeatures = driven.record;
        state.ResumeTiming();
    }
}

void BM_RoomEchoHour (benchmark::State& state)
{
    if (hourFeatures == nullptr)
    {
        HourReader hour;
        hourFeatures = vellora::test::driveCleanupModules (hour.reader(), HourRecording::channels, HourRecording::frames,
                                                           HourRecording::sampleRate, 480).record;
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

BENCHMARK (BM_CleanupVoiceHour)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_RoomEchoHour)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
