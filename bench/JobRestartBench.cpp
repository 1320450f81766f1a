// How long the main window is held when a control is moved while the job it
// restarts is still running: the one-hour 48 kHz stereo 24-bit recording is
// opened, every tool is turned on (Enhance, with hum and a speaker's leak
// added to what the analyses found, and loudness control on), and each kind
// of job that a control restarts is started, left to run for a while, then
// started again the way the control's change does. The time of that second
// start on the message thread is what the window cannot draw or answer.
//
// Counters per kind, ms of wall time: <kind>_ms the mean and <kind>_worst_ms
// the slowest of the restarts; <kind>_aside the jobs still winding down after
// the last restart (told to stop and set aside, not awaited). A kind whose
// job had already ended when it was restarted counts in <kind>_ended.

#include "BenchTools.h"
#include "EnhanceProbe.h"
#include "HourRecording.h"

#include "app/MainComponent.h"
#include "support/MessagePump.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

//==============================================================================
/** Starts the window's jobs as its controls do, and reads their slots. */
struct MainComponentJobRestartProbe
{
    static bool isReady (MainComponent& m)
    {
        return m.isAnalysed() && m.getCleanupFeatures() != nullptr && ! m.cleanupRunning && ! m.humScanJob.isRunning();
    }

    static std::vector<JobSlot<BackgroundJob>*> slots (MainComponent& m)
    {
        return { &m.humScanJob, &m.humMeasurementJob, &m.cleanupJob, &m.bleedJob, &m.humTonesJob,
                 &m.loudnessMeasurementJob, &m.loudnessRenderJob, &m.sibilanceDetectJob, &m.sibilanceAnalysisJob,
                 &m.musicJob };
    }

    /** True while any job runs or winds down. */
    static bool isWorking (MainComponent& m)
    {
        if (m.analysisJob.isRunning())
            return true;
        for (auto* slot : slots (m))
            if (slot->isRunning() || slot->getNumStillStopping() > 0)
                return true;
        return false;
    }

    /** Every tool on: hum at 60 Hz with four harmonics and a leak every
        minute added to the findings, Enhance applied, loudness control on. */
    static void turnEveryToolOn (MainComponent& m)
    {
        MainComponentEnhanceProbe::addFindings (m);
        m.applyEnhanceStrength();

        auto targets = m.loudnessPanel.getTargets();
        targets.on = true;
        m.loudnessPanel.setTargets (targets);
        m.updateLoudness (false);
        m.updateInfoLine();
    }

    /** One kind of job: its name, its slot, and the start a control's change makes. */
    struct Kind
    {
        std::string name;
        JobSlot<BackgroundJob> MainComponent::* slot;
        std::function<void (MainComponent&)> start;
    };

    static std::vector<Kind> kinds()
    {
        return {
            { "loudness_measurement", &MainComponent::loudnessMeasurementJob,
              [] (MainComponent& m) {
                  // A tool's control moved: what was measured no longer renders the same.
                  m.loudnessMeasured = false;
                  m.measuredRenderSettings = RenderSettings();
                  m.startLoudnessMeasurement();
              } },
            { "loudness_render", &MainComponent::loudnessRenderJob, [] (MainComponent& m) { m.startLoudnessRender(); } },
            { "sibilance_analysis", &MainComponent::sibilanceAnalysisJob,
              [] (MainComponent& m) { m.startSibilanceAnalysis(); } },
            { "sibilance_detect", &MainComponent::sibilanceDetectJob, [] (MainComponent& m) { m.startSibilanceDetect(); } },
            { "hum_scan", &MainComponent::humScanJob, [] (MainComponent& m) { m.startHumScan(); } },
            { "hum_measurement", &MainComponent::humMeasurementJob, [] (MainComponent& m) { m.startHumMeasurement(); } },
            { "hum_tones", &MainComponent::humTonesJob,
              [] (MainComponent& m) {
                  // The mains frequency changed: the track in hand is not for it.
                  m.humTrack.reset();
                  m.humTrackHz = 0.0;
                  m.startHumTones();
              } },
        };
    }
};

namespace
{
using Probe = MainComponentJobRestartProbe;
using Clock = std::chrono::steady_clock;
using vellora::test::pumpFor;
using vellora::test::pumpUntil;

// Longest wait for the analyses of the recording, ms.
constexpr int analysisTimeoutMs = 15 * 60 * 1000;
// How long a job runs before the control moves again, ms.
constexpr int runningMs = 400;
constexpr int restarts = 4;

void BM_JobRestartWhileRunning (benchmark::State& state)
{
    const auto file = vellora::bench::hourRecording();

    juce::ScopedJuceInitialiser_GUI framework;
    const vellora::bench::ScopedDataFolder dataFolder;

    auto main = std::make_unique<MainComponent>();
    main->openRecording (file);
    if (! pumpUntil ([&] { return Probe::isReady (*main); }, analysisTimeoutMs))
    {
        state.SkipWithError ("the analyses did not finish");
        return;
    }
    Probe::turnEveryToolOn (*main);
    pumpUntil ([&] { return ! Probe::isWorking (*main); }, analysisTimeoutMs);

    for (auto _ : state)
    {
        for (const auto& kind : Probe::kinds())
        {
            auto& slot = (*main).*(kind.slot);
            double totalMs = 0.0, worstMs = 0.0;
            int timed = 0, ended = 0;

            kind.start (*main);
            for (int i = 0; i < restarts; ++i)
            {
                pumpFor (runningMs);
                if (! slot.isRunning())
                    ++ended;

                const auto started = Clock::now();
                kind.start (*main);
                const auto ms = std::chrono::duration<double, std::milli> (Clock::now() - started).count();
                totalMs += ms;
                worstMs = std::max (worstMs, ms);
                ++timed;
            }

            state.counters[kind.name + "_ms"] = totalMs / std::max (timed, 1);
            state.counters[kind.name + "_worst_ms"] = worstMs;
            state.counters[kind.name + "_aside"] = slot.getNumStillStopping();
            state.counters[kind.name + "_ended"] = ended;

            // The next kind starts on a quiet window.
            pumpUntil ([&] { return ! Probe::isWorking (*main); }, analysisTimeoutMs);
        }
    }

    main.reset();
}
} // namespace

BENCHMARK (BM_JobRestartWhileRunning)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
