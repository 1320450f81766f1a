// Restarting a background job in the main window while the one before it is
// deep in a long stretch of work: the control's change returns at once, the
// old job is told to stop and set aside, and the window never waits for it.

#include "app/MainComponent.h"
#include "MainComponentFixture.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

//==============================================================================
/** Starts the window's jobs as its controls do, and reaches their slots. */
struct MainComponentJobRestartProbe
{
    static bool isWorking (MainComponent& m)
    {
        const JobSlot<BackgroundJob>* const jobs[] = {
            &m.humScanJob, &m.humMeasurementJob, &m.cleanupJob, &m.bleedJob, &m.humTonesJob,
            &m.loudnessMeasurementJob, &m.loudnessRenderJob, &m.sibilanceDetectJob, &m.sibilanceAnalysisJob, &m.musicJob,
        };
        return m.analysisJob.isRunning() || m.cleanupFeatures == nullptr || m.humPanel.getScan() == nullptr
               || std::any_of (std::begin (jobs), std::end (jobs), [] (auto* job) { return job->isRunning(); });
    }

    /** Every tool on through Enhance, and loudness control on. */
    static void turnEveryToolOn (MainComponent& m)
    {
        m.applyEnhanceStrength();
        auto targets = m.loudnessPanel.getTargets();
        targets.on = true;
        m.loudnessPanel.setTargets (targets);
        m.updateLoudness (false);
    }

    struct Kind
    {
        std::string name;
        JobSlot<BackgroundJob> MainComponent::* slot;
        std::function<void (MainComponent&)> start;
    };

    /** Each kind of job a control restarts, with the start its change makes. */
    static std::vector<Kind> kinds()
    {
        return {
            { "loudness measurement", &MainComponent::loudnessMeasurementJob,
              [] (MainComponent& m) {
                  m.loudnessMeasured = false;
                  m.measuredRenderSettings = RenderSettings();
                  m.startLoudnessMeasurement();
              } },
            { "loudness render", &MainComponent::loudnessRenderJob, [] (MainComponent& m) { m.startLoudnessRender(); } },
            { "sibilance analysis", &MainComponent::sibilanceAnalysisJob, [] (MainComponent& m) { m.startSibilanceAnalysis(); } },
            { "sibilance detect", &MainComponent::sibilanceDetectJob, [] (MainComponent& m) { m.startSibilanceDetect(); } },
            { "hum scan", &MainComponent::humScanJob, [] (MainComponent& m) { m.startHumScan(); } },
            { "hum measurement", &MainComponent::humMeasurementJob, [] (MainComponent& m) { m.startHumMeasurement(); } },
            { "hum tones", &MainComponent::humTonesJob,
              [] (MainComponent& m) {
                  m.humTrack.reset();
                  m.humTrackHz = 0.0;
                  m.startHumTones();
              } },
        };
    }
};

namespace
{
using namespace vellora::test;
using Probe = MainComponentJobRestartProbe;

/** Opens its gate when told, or after a long while at the latest, so that a
    window that waits for the job shows as a failure rather than a hang. */
class GateOpener
{
public:
    explicit GateOpener (std::shared_ptr<std::atomic<bool>> g)
        : gate (std::move (g)), thread ([this] {
              std::unique_lock lock (mutex);
              woken.wait_for (lock, std::chrono::seconds (5), [this] { return told; });
              gate->store (true);
          })
    {
    }

    ~GateOpener()
    {
        {
            const std::scoped_lock lock (mutex);
            told = true;
        }
        woken.notify_one();
        thread.join();
    }

private:
    std::shared_ptr<std::atomic<bool>> gate;
    std::mutex mutex;
    std::condition_variable woken;
    bool told = false;
    std::thread thread;
};

struct MainComponentJobRestartTest : MainComponentToolTest<>
{
};
} // namespace

TEST_F (MainComponentJobRestartTest, AControlMovedWhileAJobRunsSetsTheJobAsideWithoutWaiting)
{
    main = std::make_unique<MainComponent>();
    openAndAnalyse (dataFile ("speech-hum60-48k-mono.wav"));
    ASSERT_TRUE (pumpUntil ([&] { return ! Probe::isWorking (*main); }, analysisTimeoutMs));
    Probe::turnEveryToolOn (*main);

    for (const auto& kind : Probe::kinds())
    {
        SCOPED_TRACE (kind.name);
        ASSERT_TRUE (pumpUntil ([&] { return ! Probe::isWorking (*main); }, analysisTimeoutMs));

        // The job in the slot is inside a long block: it looks at its stop
        // flag only once its gate opens.
        auto& slot = (*main).*(kind.slot);
        auto gate = std::make_shared<std::atomic<bool>> (false);
        auto toldToStop = std::make_shared<std::atomic<bool>> (false);
        slot.raiseGeneration();
        const auto* running = &slot.start (std::make_unique<BackgroundJob> ([gate, toldToStop] (BackgroundJob& job) {
            while (! gate->load())
                juce::Thread::sleep (1);
            toldToStop->store (job.shouldStop());
        }));

        bool returnedFirst = false;
        {
            const GateOpener opener (gate);
            kind.start (*main);
            returnedFirst = ! gate->load();
            EXPECT_NE (slot.get(), running) << "the new job takes the slot";
            EXPECT_EQ (slot.getNumStillStopping(), returnedFirst ? 1 : 0) << "the old one is kept aside until it ends";
        }
        EXPECT_TRUE (returnedFirst) << "the window waited for the job it replaced";
        ASSERT_TRUE (pumpUntil ([&] { return slot.getNumStillStopping() == 0; }));
        EXPECT_TRUE (toldToStop->load());
    }
}
