// The main window on a display, a three-hour recording playing with the
// compressor on and its panel showing: the message-thread time of the timer's
// compressor-view step with the repaint it asks for, once per 33 ms tick,
// in each of the compressor's three displays (meters, curve, 4 s history),
// and of the whole timer tick beside it. No sound card is needed: a device of
// the benchmark's own pulls the playback at 48 kHz pace. Without a display
// the benchmark is skipped with the reason.
//
// Time is the step's mean over all ticks; the counters are medians per
// display (meters_ms, curve_ms, history_ms), of the step's feed alone and of
// the whole tick, with the 99th percentiles of the step and of the tick.
//
// Run it on a virtual display:
//   bash scripts/with-display.sh build/bench/vellora_bench --benchmark_filter=MainWindowTimer

#include "BenchTools.h"
#include "HourRecording.h"
#include "PacedAudioDevice.h"

#include "app/MainComponent.h"
#include "app/ToolTabId.h"
#include "repair/CleanupPanel.h"
#include "repair/VoiceToolView.h"
#include "support/MessagePump.h"
#include "support/ProgramXErrors.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

//==============================================================================
/** Reaches the window's timer, its transport and the compressor's panel. */
struct MainComponentTimerProbe
{
    static void stopTimer (MainComponent& m) { m.stopTimer(); }
    static void tick (MainComponent& m) { m.timerCallback(); }
    static void feedCompressorView (MainComponent& m) { m.feedCompressorView(); }
    static CleanupPanel& compressorPanel (MainComponent& m) { return m.getCleanPanel (cleanCompressor); }
    static void showCompressor (MainComponent& m) { m.openToolTab (toolTabs::firstCleanTool + cleanCompressor, true); }
    static void play (MainComponent& m, std::int64_t from)
    {
        m.seekTo (from);
        if (! m.transportSwitch.isPlaying())
            m.togglePlay();
    }
    static void stop (MainComponent& m)
    {
        if (m.transportSwitch.isPlaying())
            m.togglePlay();
    }
    static bool isPlaying (MainComponent& m) { return m.transportSwitch.isPlaying(); }
    static std::int64_t playhead (MainComponent& m) { return m.transportSwitch.getPlayheadSample(); }
    static bool isReady (MainComponent& m)
    {
        return m.isAnalysed() && m.getCleanupFeatures() != nullptr && ! m.cleanupRunning;
    }
    /** True while any of the window's background jobs runs. */
    static bool isWorking (MainComponent& m)
    {
        const JobSlot<BackgroundJob>* const jobs[] = {
            &m.humScanJob, &m.humMeasurementJob, &m.cleanupJob, &m.bleedJob, &m.humTonesJob,
            &m.loudnessMeasurementJob, &m.loudnessRenderJob, &m.sibilanceDetectJob, &m.sibilanceAnalysisJob, &m.musicJob,
        };
        return m.analysisJob.isRunning()
               || std::any_of (std::begin (jobs), std::end (jobs), [] (auto* job) { return job->isRunning(); });
    }
};

namespace
{
using Probe = MainComponentTimerProbe;
using Clock = std::chrono::steady_clock;
using vellora::test::pumpFor;
using vellora::test::pumpUntil;

constexpr int hours = 3;
constexpr int tickIntervalMs = MainComponent::timerIntervalMs;
constexpr int ticksPerDisplay = 200;
constexpr const char* displayButtons[] = { "viewMeters", "viewCurve", "viewHistory" };
constexpr const char* displayCounters[] = { "meters_ms", "curve_ms", "history_ms" };
// Longest wait for the first and the clean-up analyses of the recording, ms.
constexpr int analysisTimeoutMs = 15 * 60 * 1000;

/** The value below which a share `q` (0 to 1) of the samples lie; 0 for none. */
double percentile (std::vector<double> samples, double q)
{
    if (samples.empty())
        return 0.0;
    const auto at = (std::size_t) std::min (q * (double) samples.size(), (double) samples.size() - 1.0);
    std::nth_element (samples.begin(), samples.begin() + (std::ptrdiff_t) at, samples.end());
    return samples[at];
}

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** Clicks a button of `parent` as a user does; false when there is none. */
bool click (juce::Component& parent, const char* id)
{
    auto* button = dynamic_cast<juce::Button*> (parent.findChildWithID (id));
    if (button == nullptr)
        return false;
    button->triggerClick();
    pumpFor (100);
    return true;
}

/** Waits until none of the window's jobs has run for longer than the
    window's longest wait before deferred work; false when that never comes. */
bool settle (MainComponent& main)
{
    constexpr int quietSpellMs = 1500;
    const auto start = Clock::now();
    while (millisecondsSince (start) < analysisTimeoutMs)
    {
        if (! pumpUntil ([&] { return ! Probe::isWorking (main); }, analysisTimeoutMs))
            return false;
        pumpFor (quietSpellMs);
        if (! Probe::isWorking (main))
            return true;
    }
    return false;
}

bool hasDisplay()
{
    const auto* name = std::getenv ("DISPLAY");
    return name != nullptr && *name != 0;
}

void BM_MainWindowTimerWhilePlaying (benchmark::State& state)
{
    if (! hasDisplay())
    {
        state.SkipWithError ("needs a display: run it under scripts/with-display.sh");
        return;
    }
    const auto file = vellora::bench::recordingOfHours (hours);

    juce::ScopedJuceInitialiser_GUI framework;
    // A window that closes while the framework still asks about it must not end the run.
    vellora::test::handleXErrorsAsTheProgramDoes();
    const vellora::bench::ScopedDataFolder dataFolder;

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        state.SkipWithError ("the display named by DISPLAY does not answer");
        return;
    }

    auto main = std::make_unique<MainComponent>();
    const auto finish = [&] (const char* error)
    {
        if (error != nullptr)
            state.SkipWithError (error);
        Probe::stop (*main);
        main->removeFromDesktop();
        main.reset();
    };

    if (! vellora::bench::useThePacedDevice (main->getDeviceManager()))
        return finish ("the benchmark's own audio device did not start");

    main->setVisible (true);
    main->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    pumpFor (200);
    if (main->getPeer() == nullptr || ! main->isShowing())
        return finish ("the window did not come on the display");

    main->openRecording (file);
    if (! pumpUntil ([&] { return Probe::isReady (*main); }, analysisTimeoutMs))
        return finish ("the recording's analyses did not finish");

    // The compressor switched on at its recommendation, its panel in front.
    Probe::showCompressor (*main);
    auto& panel = Probe::compressorPanel (*main);
    pumpFor (200);
    if (! panel.isShowing() || panel.getView() == nullptr)
        return finish ("the compressor's panel is not showing");
    if (! click (panel, "switch") || ! click (panel, "recommended") || ! panel.getSettings().On)
        return finish ("the compressor did not switch on");
    auto& view = *panel.getView();

    // The work the change started (the loudness measured through the compressor,
    // and what follows it) is let finish, so that the ticks share the machine
    // with playback only.
    if (! settle (*main))
        return finish ("the window's background jobs did not finish");

    // Play from the middle of the recording until the compressor's meter holds
    // the last 4 seconds, then the benchmark takes over the window's timer.
    const auto middle = (std::int64_t) (hours * vellora::bench::HourRecording::frames / 2);
    Probe::play (*main, middle);
    pumpFor (4500);
    if (! Probe::isPlaying (*main) || ! view.currentMeter().has_value())
        return finish ("the compressor's meter stays empty while playing");
    Probe::stopTimer (*main);

    // The repaint of the compressor display, painted as the window's peer
    // paints it: the whole window clipped to the area the view asked for.
    juce::Image windowImage (juce::Image::ARGB, main->getWidth(), main->getHeight(), true);

    // Per tick, ms: the step with its repaint in each display, the step's feed alone, the whole tick.
    std::array<std::vector<double>, 3> stepMs;
    std::vector<double> feedMs, tickMs;
    int ticks = 0, ticksPlayheadStill = 0;
    std::int64_t lastPlayhead = -1;
    auto* device = dynamic_cast<vellora::bench::PacedAudioDevice*> (main->getDeviceManager().getCurrentAudioDevice());
    const auto blocksStart = device->getBlocksPulled();
    const auto wallStart = Clock::now();
    auto due = Clock::now();

    for (auto _ : state)
    {
        const auto display = (std::size_t) std::min (ticks / ticksPerDisplay, 2);
        if (ticks % ticksPerDisplay == 0)
        {
            click (view, displayButtons[display]);
            due = Clock::now();
        }

        // Between ticks the message loop runs: display refreshes, repaints, jobs' results.
        due += std::chrono::milliseconds (tickIntervalMs);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds> (due - Clock::now()).count();
        pumpFor (std::max ((int) wait, 1));

        const auto stepStart = Clock::now();
        Probe::feedCompressorView (*main);
        feedMs.push_back (millisecondsSince (stepStart));
        {
            juce::Graphics g (windowImage);
            g.reduceClipRegion (main->getLocalArea (&view, view.getCompressorDisplay()));
            main->paintEntireComponent (g, true);
        }
        stepMs[display].push_back (millisecondsSince (stepStart));
        state.SetIterationTime (stepMs[display].back() / 1000.0);

        const auto tickStart = Clock::now();
        Probe::tick (*main);
        tickMs.push_back (millisecondsSince (tickStart));

        const auto playhead = Probe::playhead (*main);
        ticksPlayheadStill += playhead == lastPlayhead ? 1 : 0;
        lastPlayhead = playhead;
        ++ticks;
    }

    const auto playedSeconds = (double) (device->getBlocksPulled() - blocksStart) * vellora::bench::PacedAudioDevice::blockFrames
                               / vellora::bench::PacedAudioDevice::rate;
    const auto wallSeconds = millisecondsSince (wallStart) / 1000.0;
    const bool stillPlaying = Probe::isPlaying (*main);
    std::vector<double> allSteps;
    for (std::size_t d = 0; d < 3; ++d)
    {
        state.counters[displayCounters[d]] = percentile (stepMs[d], 0.5);
        allSteps.insert (allSteps.end(), stepMs[d].begin(), stepMs[d].end());
    }
    state.counters["step_p99_ms"] = percentile (allSteps, 0.99);
    state.counters["feed_ms"] = percentile (feedMs, 0.5);
    state.counters["tick_ms"] = percentile (tickMs, 0.5);
    state.counters["tick_p99_ms"] = percentile (tickMs, 0.99);
    state.counters["still_ticks"] = ticksPlayheadStill;
    state.counters["device_x_real_time"] = playedSeconds / wallSeconds;
    finish (stillPlaying ? nullptr : "playback stopped during the run");
}
} // namespace

BENCHMARK (BM_MainWindowTimerWhilePlaying)
    ->Iterations (3 * ticksPerDisplay)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
