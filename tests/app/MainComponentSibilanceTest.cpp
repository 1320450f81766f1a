// De-essing in the main window, in process: the marks once the recording is
// analysed and the levels above Above once measured, the row and the render
// settings, the jobs' results as they post them (stale ones dropped), Detect
// moving Above, the headphones and "Play only these", stepping, the sliders
// as remembered settings, and what opening another recording resets.

#include "app/MainComponent.h"
#include "app/ListenSource.h"
#include "jobs/JobResultMessage.h"
#include "MainComponentFixture.h"
#include "support/ReferenceTools.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

//==============================================================================
/** Reaches the de-esser's state in the main window and posts job results as the jobs do. */
struct MainComponentSibilanceProbe
{
    static SibilancePanel& panel (MainComponent& m) { return m.sibilancePanel; }
    static MainComponent::ToolRow& row (MainComponent& m) { return m.sibilanceRow; }
    static std::shared_ptr<const vellora::SibilanceMap> map (MainComponent& m) { return m.sibilanceMap; }
    static const std::vector<float>& features (MainComponent& m) { return m.sibilanceFeatures; }
    static double featuresHz (MainComponent& m) { return m.sibilanceFeaturesHz; }
    static double pendingHz (MainComponent& m) { return m.sibilancePendingHz; }
    static bool hasResult (MainComponent& m) { return m.findSibilanceResult() != nullptr; }
    static bool analysing (MainComponent& m) { return m.sibilanceAnalysisJob.isRunning(); }
    static std::int32_t analysisGeneration (MainComponent& m) { return m.sibilanceAnalysisJob.getGeneration(); }
    static std::int32_t detectGeneration (MainComponent& m) { return m.sibilanceDetectJob.getGeneration(); }
    static RenderSettings renderSettings (MainComponent& m) { return m.buildRenderSettings(); }
    static ListenTarget listenTarget (MainComponent& m) { return m.getListenTarget(); }
    static std::vector<Interval> playOnlyMarks (MainComponent& m) { return m.getPlayOnlyMarks(); }
    static bool exportHasMarks (MainComponent& m) { return m.sibilanceHasMarks(); }
    static juce::String exportLine (MainComponent& m) { return m.getSibilanceRowStatus(); }
    static SessionSettings capture (MainComponent& m) { return m.captureSettings(); }
    static void apply (MainComponent& m, const SessionSettings& s) { m.applySettings (s); }
    static void stopTimer (MainComponent& m) { m.stopTimer(); }
    static void timerTick (MainComponent& m) { m.timerCallback(); }
    static std::int64_t stopPosition (MainComponent& m) { return m.transportCommands.getStopPosition(); }
    static void stopPlayback (MainComponent& m) { m.stopPlayback(); }

    static void postLevels (MainComponent& m, std::int32_t generation, double aboveHz, std::vector<float> levels)
    {
        postJobResult (juce::Component::SafePointer<MainComponent> (&m), &MainComponent::sibilanceAnalysisJob, generation,
                       MainComponent::SibilanceLevels { aboveHz, std::move (levels) }, &MainComponent::applySibilanceAnalysis);
    }

    static void postDetection (MainComponent& m, vellora::SibilanceDetection found)
    {
        postJobResult (juce::Component::SafePointer<MainComponent> (&m), &MainComponent::sibilanceDetectJob,
                       m.sibilanceDetectJob.getGeneration(), found, &MainComponent::applySibilanceDetect);
    }
};

namespace
{
using namespace vellora::test;
using Probe = MainComponentSibilanceProbe;

struct MainComponentSibilanceTest : MainComponentToolTest<Probe>
{
    juce::File fixture;

    MainComponentSibilanceTest()
    {
        // The speech recording with six bursts of 6-9 kHz noise after words.
        fixture = data / "sibilance.wav";
        runProgram ({ "bash", juce::String (VELLORA_SOURCE_DIR) + "/tests/support/make-sibilance-fixture.sh",
                      dataFile ("speech-48k-mono.wav").getFullPathName(), fixture.getFullPathName() });
        main = std::make_unique<MainComponent>();
    }

    /** Opens the fixture and waits for its first analysis and its levels above 5 kHz. */
    void openFixture()
    {
        ASSERT_TRUE (fixture.existsAsFile()) << "sox is needed (scripts/setup.sh)";
        openAndAnalyse (fixture);
        ASSERT_TRUE (pumpUntil ([&] { return Probe::hasResult (*main); }, analysisTimeoutMs));
    }

    void setAbove (double khz) { control<juce::Slider> ("above").setValue (khz, juce::sendNotificationSync); }
};
} // namespace

TEST_F (MainComponentSibilanceTest, MarksFromTheLevelsAboveAboveOnTheRowAndInTheRenderSettings)
{
    EXPECT_EQ (Probe::row (*main).getButtonText(), "Sibilance...");
    EXPECT_EQ (Probe::map (*main), nullptr);
    openFixture();
    // The 5 kHz levels were measured in the background, 350 ms after the analysis.
    EXPECT_EQ (Probe::featuresHz (*main), 5000.0);
    EXPECT_EQ (Probe::features (*main).size(), main->getLevelAnalysis().highRms.size());
    EXPECT_EQ (Probe::pendingHz (*main), 0.0);
    const auto map = Probe::map (*main);
    ASSERT_NE (map, nullptr);
    const auto n = (int) map->stretches.size();
    ASSERT_GE (n, 6) << "a mark at every burst at the least";
    EXPECT_EQ (Probe::row (*main).getButtonText(), "Sibilance: " + juce::String (n) + " found");
    EXPECT_EQ (Probe::row (*main).findColour (juce::TextButton::textColourOffId).getARGB(), 0xfff6b99au);
    EXPECT_EQ (Probe::row (*main).getTooltip(), "Found " + juce::String (n) + " sibilants, not reduced. Click to see where "
                                                "the harsh \"s\" sounds are, step through them, and turn them down.");
    EXPECT_TRUE (control<juce::Label> ("sibilanceStatus").getText().startsWith ("Found " + juce::String (n) + " sibilants ("));

    // Off: the snapshot carries the map but nothing changes the sound.
    auto settings = Probe::renderSettings (*main);
    EXPECT_EQ (settings.sibilanceMap, map);
    EXPECT_FALSE (settings.changesAudio());

    // Reduce sibilance on: the snapshot de-esses, the row and the export say so.
    click ("reduce");
    settings = Probe::renderSettings (*main);
    EXPECT_TRUE (settings.sibilance.on);
    EXPECT_TRUE (settings.changesAudio());
    EXPECT_EQ (Probe::row (*main).getButtonText(), "Sibilance: reducing " + juce::String (n));
    EXPECT_EQ (Probe::row (*main).findColour (juce::TextButton::textColourOffId).getARGB(), 0xffb1b9f9u);
    EXPECT_TRUE (Probe::exportHasMarks (*main));
    EXPECT_TRUE (Probe::exportLine (*main).startsWith ("Turning " + juce::String (n) + " sibilants down -"));
    EXPECT_TRUE (Probe::capture (*main).deEssOn);

    // A slider that makes the same map keeps its object.
    control<juce::Slider> ("sensitivity").setValue (50.0, juce::sendNotificationSync);
    EXPECT_EQ (Probe::map (*main), map);
    control<juce::Slider> ("sensitivity").setValue (0.0, juce::sendNotificationSync);
    EXPECT_NE (Probe::map (*main), map);
    EXPECT_LE (Probe::map (*main)->stretches.size(), map->stretches.size());
}

TEST_F (MainComponentSibilanceTest, TheWaveformDarkensWhatTheDeEsserTurnsDown)
{
    openFixture();
    const auto& curve = main->getWaveformView().getReductionLayer();
    EXPECT_TRUE (curve.empty()) << "nothing is turned down while the de-esser is off";

    click ("reduce");
    const auto map = Probe::map (*main);
    ASSERT_NE (map, nullptr);
    ASSERT_EQ (curve.size(), main->getLevelAnalysis().rms.size());
    ASSERT_LE (map->values.size(), curve.size());

    // Darker exactly where the map turns the top down, by less than all of the block.
    int darkened = 0;
    for (size_t i = 0; i < curve.size(); ++i)
    {
        const bool reduced = i < map->values.size() && map->values[i] > 0.0f;
        if (reduced)
        {
            EXPECT_LT (curve[i], 0.0f) << "block " << i;
            EXPECT_GE (curve[i], -40.0f) << "block " << i;
            ++darkened;
        }
        else
        {
            EXPECT_EQ (curve[i], 0.0f) << "block " << i;
        }
    }
    EXPECT_GT (darkened, 0);

    click ("reduce");
    EXPECT_TRUE (main->getWaveformView().getReductionLayer().empty());
}

TEST_F (MainComponentSibilanceTest, AboveMovesTheMarksAtOnceAndTheLevelsFollow)
{
    openFixture();
    Probe::stopTimer (*main);
    const auto fiveKhz = Probe::features (*main);
    const auto generation = Probe::analysisGeneration (*main);

    // A result of an older job is dropped.
    Probe::postLevels (*main, generation - 1, 7000.0, std::vector<float> (fiveKhz.size(), -30.0f));
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (Probe::featuresHz (*main), 5000.0);

    // 4.5 kHz: the first analysis's levels, no job.
    setAbove (4.5);
    EXPECT_TRUE (Probe::hasResult (*main));
    juce::Thread::sleep (400);
    Probe::timerTick (*main);
    EXPECT_EQ (Probe::analysisGeneration (*main), generation);

    // 6 kHz: marked from the old levels at once; the timer starts a job only
    // 350 ms after the last move. (No message is delivered meanwhile, so the
    // job's result waits.)
    setAbove (6.0);
    EXPECT_FALSE (Probe::hasResult (*main));
    EXPECT_NE (Probe::map (*main), nullptr);
    Probe::timerTick (*main);
    EXPECT_EQ (Probe::analysisGeneration (*main), generation);
    juce::Thread::sleep (400);
    Probe::timerTick (*main);
    EXPECT_EQ (Probe::analysisGeneration (*main), generation + 1);
    EXPECT_EQ (Probe::pendingHz (*main), 6000.0);
    EXPECT_EQ (control<juce::Label> ("sibilanceStatus").getText(), "Finding sibilants above 6.0 kHz...");
    EXPECT_EQ (panel().getRowStatus(), "Sibilance: finding...");

    // Back at 5 kHz before they arrive: the stored levels serve, no job starts.
    setAbove (5.0);
    EXPECT_TRUE (Probe::hasResult (*main));
    juce::Thread::sleep (400);
    Probe::timerTick (*main);
    EXPECT_EQ (Probe::analysisGeneration (*main), generation + 1);

    // The 6 kHz levels arrive and replace the stored ones; 5 kHz is then
    // measured again by the timer.
    ASSERT_TRUE (pumpUntil ([&] { return Probe::featuresHz (*main) == 6000.0; }, analysisTimeoutMs));
    EXPECT_EQ (Probe::pendingHz (*main), 0.0);
    EXPECT_FALSE (Probe::hasResult (*main));
    EXPECT_NE (Probe::features (*main), fiveKhz);
    EXPECT_NE (Probe::map (*main), nullptr);
}

TEST_F (MainComponentSibilanceTest, DetectMovesAboveOrSaysItCouldNot)
{
    openFixture();
    Probe::stopTimer (*main);

    // The job's results as it posts them.
    vellora::SibilanceDetection found;
    found.found = true;
    found.framesUsed = 120;
    found.peakHz = 7127.0f;
    found.startHz = 6340.0f;
    found.suggestedAboveHz = 6000.0f;
    Probe::postDetection (*main, found);
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (control ("detect").isEnabled());
    EXPECT_EQ (control<juce::Label> ("detectNote").getText(),
               "This voice's \"s\" starts at 6.34 kHz, so Above is 6.0 kHz (the step just under it, to catch all of it).");
    EXPECT_EQ (panel().getSettings().aboveHz, 6000.0f);
    EXPECT_EQ (main->getSettingsFile().getDoubleValue ("deEssFromHz"), 6000.0);
    EXPECT_EQ (Probe::capture (*main).deEssFrom, 6000.0f);

    Probe::postDetection (*main, {});
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (control<juce::Label> ("detectNote").getText(), "Not enough clear \"s\" sounds to learn from.");
    EXPECT_EQ (panel().getSettings().aboveHz, 6000.0f);

    // The real job on the fixture: Detect is busy until it answers, and its
    // answer moves Above a step under where the "s" starts.
    const auto generation = Probe::detectGeneration (*main);
    control ("detect").triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return Probe::detectGeneration (*main) == generation + 1; }, analysisTimeoutMs));
    ASSERT_TRUE (pumpUntil ([&] { return control<juce::Label> ("detectNote").getText().startsWith ("This voice's"); },
                            analysisTimeoutMs))
        << control<juce::Label> ("detectNote").getText();
    EXPECT_TRUE (control ("detect").isEnabled());
    const auto above = panel().getSettings().aboveHz;
    EXPECT_GE (above, 3000.0f);
    EXPECT_LE (above, 6000.0f);
    EXPECT_TRUE (control<juce::Label> ("detectNote").getText().contains ("so Above is " + juce::String (above / 1000.0f, 1)));
}

TEST_F (MainComponentSibilanceTest, HeadphonesPlayOnlyAndStepping)
{
    openFixture();
    const auto marks = Probe::map (*main)->stretches;
    ASSERT_FALSE (marks.empty());
    main->openToolTab (toolTabs::sibilance, true);

    click ("listen");
    EXPECT_EQ (Probe::listenTarget (*main), listenSibilance);
    click ("playOnly");
    const auto playOnly = Probe::playOnlyMarks (*main);
    ASSERT_EQ (playOnly.size(), marks.size());
    EXPECT_EQ (playOnly.front().start, marks.front().first);

    // Closing the tab lets go of both.
    main->openToolTab (toolTabs::sibilance, false);
    EXPECT_FALSE (panel().isListening());
    EXPECT_FALSE (panel().isPlayingOnlyMarks());
    EXPECT_EQ (Probe::listenTarget (*main), listenNone);
    EXPECT_TRUE (Probe::playOnlyMarks (*main).empty());

    // Next plays the first mark up to its end; the hint follows.
    main->openToolTab (toolTabs::sibilance, true);
    click ("nextSibilant");
    EXPECT_EQ (Probe::stopPosition (*main), marks.front().second);
    EXPECT_GE (main->getWaveformView().getPlayhead(), marks.front().first);
    Probe::stopPlayback (*main);
    click ("nextSibilant");
    EXPECT_EQ (Probe::stopPosition (*main), marks[1].second);
    Probe::stopPlayback (*main);
    pump (100);
    EXPECT_GE (panel().getStepIndex(), 0);
}

TEST_F (MainComponentSibilanceTest, SlidersAreRememberedAndOpeningResets)
{
    // The sliders start from the settings file, the switch always off.
    main.reset();
    {
        auto settings = std::make_unique<juce::PropertiesFile> (data / "Vellora.settings", juce::PropertiesFile::Options());
        settings->setValue ("deEssSensitivity", 70.0);
        settings->setValue ("deEssMaxDb", 12.5);
        settings->setValue ("deEssFromHz", 6500.0);
        settings->save();
    }
    main = std::make_unique<MainComponent>();
    EXPECT_EQ (panel().getSettings().sensitivity, 70.0f);
    EXPECT_EQ (panel().getSettings().reduction, 12.5f);
    EXPECT_EQ (panel().getSettings().aboveHz, 6500.0f);
    EXPECT_FALSE (panel().getSettings().on);

    openFixture();
    auto s = Probe::capture (*main);
    EXPECT_EQ (s.deEssSensitivity, 70.0f);
    EXPECT_EQ (s.deEssMax, 12.5f);
    EXPECT_EQ (s.deEssFrom, 6500.0f);

    // Remembered settings (undo, the recording memory, projects) come back into the panel.
    s.deEssOn = true;
    s.deEssSensitivity = 40.0f;
    s.deEssMax = 6.0f;
    Probe::apply (*main, s);
    EXPECT_TRUE (panel().getSettings().on);
    EXPECT_EQ (panel().getSettings().sensitivity, 40.0f);
    EXPECT_EQ (Probe::renderSettings (*main).sibilance.reduction, 6.0f);

    // Opening again: the switch off, nothing measured, Detect free; the sliders stay.
    click ("detect");
    main->openRecording (dataFile ("speech-48k-mono.wav"));
    EXPECT_FALSE (panel().getSettings().on);
    EXPECT_EQ (panel().getSettings().sensitivity, 40.0f);
    EXPECT_TRUE (Probe::features (*main).empty());
    EXPECT_EQ (Probe::map (*main), nullptr);
    EXPECT_TRUE (control ("detect").isEnabled());
    EXPECT_EQ (control<juce::Label> ("sibilanceStatus").getText(), "Looking for sibilance...");
    ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs));
    EXPECT_NE (Probe::map (*main), nullptr);
}

TEST_F (MainComponentSibilanceTest, TheSwitchAndTheSlidersAreUndoSteps)
{
    openFixture();
    control<juce::Slider> ("sensitivity").setValue (40.0, juce::sendNotificationSync);
    EXPECT_EQ (nextStep(), "Sibilance sensitivity 50" + arrow + "40 %");
    click ("reduce");
    EXPECT_EQ (nextStep(), juce::String ("Sibilance reduction on"));
    setAbove (6.5);
    EXPECT_EQ (nextStep(), "Sibilance above 5.0" + arrow + "6.5 kHz");
    control<juce::Slider> ("reduction").setValue (12.0, juce::sendNotificationSync);
    EXPECT_EQ (nextStep(), "Sibilance maximum 8.0" + arrow + "12.0 dB");

    // Each undo puts the panel back a step, and the snapshot follows.
    undo();
    EXPECT_EQ (panel().getSettings().reduction, 8.0f);
    undo();
    EXPECT_EQ (panel().getSettings().aboveHz, 5000.0f);
    undo();
    EXPECT_FALSE (panel().getSettings().on);
    EXPECT_FALSE (Probe::renderSettings (*main).sibilance.on);
    EXPECT_EQ (Probe::row (*main).getButtonText().upToFirstOccurrenceOf (":", false, false), "Sibilance");
    undo();
    EXPECT_EQ (panel().getSettings().sensitivity, 50.0f);
}
