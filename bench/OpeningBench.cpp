// Opening a one-hour 48 kHz stereo 24-bit recording in the main window, from
// MainComponent::openRecording to the applied first analysis (automatic
// threshold, pauses found, edit built, history started), measured inside the
// program with its message loop running. BM_LevelAnalyzerHour times the level
// analysis of the same file alone.

#include "BenchTools.h"
#include "HourRecording.h"

#include "app/MainComponent.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
void BM_OpenHourRecording (benchmark::State& state)
{
    const auto file = vellora::bench::hourRecording();

    juce::ScopedJuceInitialiser_GUI framework;
    const vellora::bench::ScopedDataFolder dataFolder;

    auto main = std::make_unique<MainComponent>();
    for (auto _ : state)
    {
        main->openRecording (file);
        while (! main->isAnalysed())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        state.counters["cuts"] = (double) main->getEdit().getDetection().cuts.size();
        state.counters["threshold_dB"] = main->getEdit().getPauseParams().threshold;
    }

    main.reset();
}
} // namespace

BENCHMARK (BM_OpenHourRecording)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
