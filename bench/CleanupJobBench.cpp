// The clean-up analysis of the one-hour 48 kHz stereo 24-bit recording
// (HourRecording.h) through the job's own body, as the window runs it:
// runCleanupAnalysis over the recording as it was opened (a reader of its
// own over the file held since), with the helper thread it takes where there
// is a second core and the first analysis's level blocks (480 samples) as
// hop, the speech-level statistics included. Side by side in the same run on
// the same file: ffmpeg's frame-by-frame spectral statistics of the hour
// (aspectralstats, nothing written), which reads and analyses it frame by
// frame too. Run it as it is and under `taskset -c 0` for the one-core
// figure.
//
// CleanupAnalysisBench times the pass itself on one thread through the
// framework's reader; this one times what the window waits for.

#include "BenchTools.h"
#include "HourRecording.h"

#include "jobs/CleanupJob.h"
#include "render/RecordingFormats.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
using namespace vellora::bench;

constexpr std::int32_t levelBlockSize = 480;

// Our quickest run, for the peer to set its time against.
double ourSeconds = 0.0;

/** The job's body over the hour, as the window's clean-up job calls it. */
std::shared_ptr<const vellora::CleanupFeatures> runJobBody (juce::AudioFormatManager& formats, const juce::File& file)
{
    RecordingAsOpened recording (formats, file);
    return runCleanupAnalysis (recording, HourRecording::frames, HourRecording::sampleRate, levelBlockSize,
                               [] { return false; });
}

void BM_CleanupJobHour (benchmark::State& state)
{
    juce::AudioFormatManager formats;
    registerRecordingFormats (formats);
    const auto file = hourRecording();

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto features = runJobBody (formats, file);
        const auto seconds = secondsSince (start);
        if (features == nullptr)
        {
            state.SkipWithError ("the clean-up analysis made nothing");
            break;
        }
        noteQuickest (ourSeconds, seconds);
        state.counters["frames"] = (double) features->levelDb.size();
        state.counters["times_real_time"] = (double) HourRecording::frames / HourRecording::sampleRate / seconds;
    }
}

void BM_FfmpegSpectralStatsHour (benchmark::State& state)
{
    timeFfmpegToNothing (state, hourRecording(), 3600.0, { "-af", "aspectralstats" }, ourSeconds);
}
} // namespace

BENCHMARK (BM_CleanupJobHour)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_FfmpegSpectralStatsHour)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
