// Opening a one-hour 48 kHz stereo 24-bit recording in the main window, from
// MainComponent::openRecording to the applied first analysis (automatic
// threshold, pauses found, edit built, history started), measured inside the
// program with its message loop running. BM_LevelAnalyzerHour times the level
// analysis of the same file alone. Side by side in the same run on the same
// file: ffmpeg finding the pauses of the hour (silencedetect at -45 dB and
// 0.5 s, nothing written), what a user might reach for instead. Run it as it
// is and under `taskset -c 0` for the one-core figure.

#include "BenchTools.h"
#include "HourRecording.h"

#include "app/MainComponent.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
using vellora::bench::noteQuickest;
using vellora::bench::secondsSince;

// Our quickest open, for the peer to set its time against.
double ourSeconds = 0.0;

void BM_OpenHourRecording (benchmark::State& state)
{
    const auto file = vellora::bench::hourRecording();

    juce::ScopedJuceInitialiser_GUI framework;
    const vellora::bench::ScopedDataFolder dataFolder;

    auto main = std::make_unique<MainComponent>();
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        main->openRecording (file);
        while (! main->isAnalysed())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        noteQuickest (ourSeconds, secondsSince (start));

        state.counters["cuts"] = (double) main->getEdit().getDetection().cuts.size();
        state.counters["threshold_dB"] = main->getEdit().getPauseParams().threshold;
    }

    main.reset();
}

void BM_FfmpegSilenceDetectHour (benchmark::State& state)
{
    vellora::bench::timeFfmpegToNothing (state, vellora::bench::hourRecording(), 3600.0,
                                         { "-af", "silencedetect=noise=-45dB:duration=0.5" }, ourSeconds);
}
} // namespace

BENCHMARK (BM_OpenHourRecording)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
BENCHMARK (BM_FfmpegSilenceDetectHour)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
