// Hum removal in the main window, in process: the scan once the recording is
// analysed and the preset of an untouched recording, the tracking that the
// row and the render settings wait for, the spectrum after removal, the
// headphones, the settings as undo steps and memory, and export holding back
// until the track is in. Job results are the real jobs' or posted as they post them.

#include "app/MainComponent.h"
#include "app/ListenSource.h"
#include "jobs/JobResultMessage.h"
#include "model/RecordingMemory.h"
#include "MainComponentFixture.h"
#include "support/ReferenceTools.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

//==============================================================================
/** Reaches the hum state of the main window and posts job results as the jobs do. */
struct MainComponentHumProbe
{
    static HumPanel& panel (MainComponent& m) { return m.humPanel; }
    static MainComponent::ToolRow& row (MainComponent& m) { return m.humRow; }
    static std::shared_ptr<const vellora::HumTrack> track (MainComponent& m) { return m.humTrack; }
    static double trackHz (MainComponent& m) { return m.humTrackHz; }
    static bool scanning (MainComponent& m) { return m.humScanJob.isRunning(); }
    static bool tracking (MainComponent& m) { return m.humTonesJob.isRunning(); }
    static bool measuring (MainComponent& m) { return m.humMeasurementJob.isRunning(); }
    static bool measurementAsked (MainComponent& m) { return m.quiet.isRequested (DeferredWork::humMeasurement); }
    static std::int32_t scanGeneration (MainComponent& m) { return m.humScanJob.getGeneration(); }
    static std::int32_t trackGeneration (MainComponent& m) { return m.humTonesJob.getGeneration(); }
    static RenderSettings renderSettings (MainComponent& m) { return m.buildRenderSettings(); }
    static ListenTarget listenTarget (MainComponent& m) { return m.getListenTarget(); }
    static SessionSettings capture (MainComponent& m) { return m.captureSettings(); }
    static void apply (MainComponent& m, const SessionSettings& s) { m.applySettings (s); }
    static juce::String exportLine (MainComponent& m) { return m.getHumSummary(); }
    static void exportTo (MainComponent& m, const juce::File& f) { m.exportCommand.exportTo (f); }
    static const RecordingMemory& memory (MainComponent& m) { return m.memory; }

    static void postScan (MainComponent& m, vellora::HumFinding finding, std::shared_ptr<const vellora::HumScan> scan)
    {
        postJobResult (juce::Component::SafePointer<MainComponent> (&m), &MainComponent::humScanJob,
                       m.humScanJob.getGeneration(), MainComponent::HumScanResult { std::move (finding), std::move (scan) },
                       &MainComponent::applyHumScan);
    }

    static void postSpectrum (MainComponent& m, std::int32_t generation, HumSettings settings, std::vector<float> spectrum)
    {
        postJobResult (juce::Component::SafePointer<MainComponent> (&m), &MainComponent::humScanJob, generation,
                       MainComponent::HumSpectrum { std::move (settings), std::move (spectrum) },
                       &MainComponent::applyHumMeasurement);
    }
};

namespace
{
using namespace vellora::test;
using Probe = MainComponentHumProbe;

struct HumGlueTest : MainComponentToolTest<Probe>
{
    juce::File fixture60, fixture50;

    HumGlueTest()
    {
        // The speech recording with four equal harmonics of 60 Hz (and of 50 Hz), each about -66 dBFS.
        fixture60 = data / "speech-hum60-48k-mono.wav";
        fixture50 = data / "speech-hum50-48k-mono.wav";
        for (const auto& [file, hz] : { std::pair (fixture60, "60"), std::pair (fixture50, "50") })
            runProgram ({ "bash", juce::String (VELLORA_SOURCE_DIR) + "/tests/support/make-hum-fixture.sh",
                          dataFile ("speech-48k-mono.wav").getFullPathName(), file.getFullPathName(), hz });
        main = std::make_unique<MainComponent>();
    }

    juce::String rowText() { return Probe::row (*main).getButtonText(); }

    /** Opens a recording and waits for its analysis, its hum scan and the tracking that follows it. */
    void openAndScan (const juce::File& file)
    {
        ASSERT_TRUE (file.existsAsFile()) << "sox is needed (scripts/setup.sh)";
        openAndAnalyse (file);
        ASSERT_TRUE (pumpUntil ([&] { return panel().getScan() != nullptr && ! Probe::scanning (*main); },
                                analysisTimeoutMs));
        ASSERT_TRUE (waitForTracking());
    }

    bool waitForTracking()
    {
        return pumpUntil ([&] { return ! Probe::tracking (*main); }, analysisTimeoutMs) && deliverPostedMessages();
    }

    void chooseFrequency (int id) { control<juce::ComboBox> ("frequency").setSelectedId (id, juce::sendNotificationSync); }
};

vellora::HumFinding humAt (double hz)
{
    vellora::HumFinding f;
    f.found = true;
    f.fundamentalHz = hz;
    f.harmonicAboveNoiseDb = { 20.0f, 20.0f };
    f.harmonicLevelDb = { -66.0f, -66.0f };
    f.foundHarmonics = { 1, 2 };
    f.highestHarmonic = 2;
    f.strongestLevelDb = -66.0f;
    f.roomNoiseDb = -80.0f;
    return f;
}
} // namespace

//==============================================================================
TEST_F (HumGlueTest, AnUntouchedRecordingWithHumGetsTheDetectedFrequencyWithoutAnUndoStep)
{
    struct Case
    {
        juce::File file;
        double mainsHz;
        const char* row;
    };
    const Case cases[] = { { fixture60, 60.0, "Hum: 60 Hz found" }, { fixture50, 50.0, "Hum: 50 Hz found" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        main.reset();
        main = std::make_unique<MainComponent>();
        EXPECT_EQ (rowText(), "Hum...");
        openAndScan (c.file);

        const auto& finding = panel().getFinding();
        ASSERT_TRUE (finding.found);
        EXPECT_NEAR (finding.fundamentalHz, c.mainsHz, 0.005);
        EXPECT_EQ (finding.highestHarmonic, 4);

        // Detected with the harmonics found; removal stays off; nothing to undo.
        const auto state = panel().getState();
        EXPECT_FALSE (state.on);
        EXPECT_EQ (state.frequencyId, 1);
        EXPECT_EQ (state.harmonics, 4);
        EXPECT_EQ (main->getHistory().getEntries().size(), 1u);
        EXPECT_FALSE (main->getHistory().canUndo());
        EXPECT_FALSE (main->getHistory().canResetClip());
        EXPECT_EQ (main->getHistory().getEntries()[0].settings.humFrequency, 1);
        EXPECT_EQ (Probe::memory (*main).getLastSaved().humFrequency, 1);

        // The row names what was found; the tracking already follows the detected frequency.
        EXPECT_EQ (rowText(), c.row);
        EXPECT_EQ (Probe::row (*main).findColour (juce::TextButton::textColourOffId).getARGB(), 0xfff6b99au);
        EXPECT_EQ (Probe::row (*main).getTooltip(),
                   "Hum found at " + juce::String ((int) c.mainsHz) + " Hz, not removed. Click to find mains hum in the "
                   "pauses, remove it, and hear exactly what is taken out.");
        ASSERT_NE (Probe::track (*main), nullptr);
        EXPECT_EQ (Probe::track (*main)->fundamentalHz, finding.fundamentalHz);
        EXPECT_FALSE (Probe::renderSettings (*main).changesAudio());

        // Some quiet ticks later still no step, and closing writes no memory.
        pump (1500);
        EXPECT_FALSE (main->getHistory().canUndo());
        main.reset();
        EXPECT_FALSE (RecordingMemory::currentFileFor (c.file, data.get()).exists());
        EXPECT_FALSE (RecordingMemory::keyOnlyFileFor (c.file, data.get()).exists());
    }
}

TEST_F (HumGlueTest, RemovalWaitsForTheTrackOfItsFrequency)
{
    openAndScan (fixture60);
    // On at the detected frequency, whose track is in: removed at once.
    click ("removeHum");
    EXPECT_EQ (rowText(), "Hum: removing 60 Hz");
    EXPECT_EQ (Probe::row (*main).findColour (juce::TextButton::textColourOffId).getARGB(), 0xffb1b9f9u);
    EXPECT_TRUE (Probe::renderSettings (*main).humActive());

    // The spectrum after removal arrives for these settings, far lower at a harmonic.
    ASSERT_TRUE (pumpUntil ([&] { return ! panel().getChart().after.empty(); }, analysisTimeoutMs));
    {
        const auto& chart = panel().getChart();
        const auto bin = (std::size_t) std::lround (120.0 / chart.binHz);
        ASSERT_LT (bin, chart.after.size());
        EXPECT_LT (chart.after[bin], chart.before[bin] - 20.0f);
    }

    // 50 Hz: measuring until its track is in, and export holds back meanwhile.
    chooseFrequency (2);
    EXPECT_EQ (rowText(), "Hum: measuring...");
    EXPECT_TRUE (Probe::renderSettings (*main).hum.on);
    EXPECT_FALSE (Probe::renderSettings (*main).humActive());
    Probe::exportTo (*main, data / "out.wav");
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 5000));
    EXPECT_EQ (currentAlert()->getName(), "One moment");
    dismissAlerts();

    ASSERT_TRUE (waitForTracking());
    EXPECT_EQ (rowText(), "Hum: removing 50 Hz");
    EXPECT_EQ (Probe::track (*main)->fundamentalHz, 50.0);
    const auto settings = Probe::renderSettings (*main);
    EXPECT_TRUE (settings.humActive());
    EXPECT_EQ (settings.humTrack, Probe::track (*main));
    EXPECT_EQ (Probe::exportLine (*main), "Removing 50 Hz hum, 4 harmonics");

    // Removal off clears the curve after removal (once a measurement still running has ended).
    click ("removeHum");
    EXPECT_TRUE (pumpUntil ([&] { return panel().getChart().after.empty(); }));
    EXPECT_EQ (rowText(), "Hum: 60 Hz found");
}

TEST_F (HumGlueTest, AReturnToATrackedFrequencyKeepsItsTrack)
{
    openAndScan (fixture50);
    chooseFrequency (2);
    click ("removeHum");
    ASSERT_TRUE (waitForTracking());
    const auto track50 = Probe::track (*main);
    ASSERT_NE (track50, nullptr);
    EXPECT_EQ (track50->fundamentalHz, 50.0);

    // Away to 60 Hz (a tracking starts) and straight back: the 60 Hz tracking
    // is stopped, starts nothing new, and its result cannot replace the track.
    chooseFrequency (3);
    EXPECT_EQ (Probe::trackHz (*main), 60.0);
    EXPECT_EQ (rowText(), "Hum: measuring...");
    const auto generation = Probe::trackGeneration (*main);
    chooseFrequency (2);
    EXPECT_FALSE (Probe::tracking (*main));
    EXPECT_NE (Probe::trackGeneration (*main), generation);
    EXPECT_EQ (rowText(), "Hum: removing 50 Hz");
    pump (1500);
    EXPECT_EQ (Probe::track (*main), track50);
    EXPECT_EQ (rowText(), "Hum: removing 50 Hz");

    // Harmonics move without a new tracking; the same frequency is not tracked twice.
    control<juce::Slider> ("harmonics").setValue (2.0, juce::sendNotificationSync);
    EXPECT_FALSE (Probe::tracking (*main));
    EXPECT_EQ (Probe::track (*main), track50);
    EXPECT_EQ (Probe::renderSettings (*main).hum.harmonics, 2);
}

TEST_F (HumGlueTest, RowAndSummaryFollowTheFindingAndStaleSpectraAreDropped)
{
    openAndScan (fixture60);
    const auto scan = panel().getScan();

    struct Case
    {
        double hz;
        const char* row;
    };
    const Case cases[] = { { 49.997, "Hum: 50 Hz found" }, { 49.97, "Hum: 49.97 Hz found" }, { 60.02, "Hum: 60.02 Hz found" } };
    for (const auto& c : cases)
    {
        Probe::postScan (*main, humAt (c.hz), scan);
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_EQ (rowText(), c.row);
        // Detected follows the new finding; the preset of the first scan stays, no undo step.
        EXPECT_EQ (panel().getState().frequencyId, 1);
        EXPECT_EQ (panel().getState().harmonics, 4);
        EXPECT_EQ (panel().getSettings().mainsHz, c.hz);
        EXPECT_FALSE (main->getHistory().canUndo());
    }

    // Each finding above started a tracking of its frequency, and the tracking
    // and the finding each ask for a new spectrum after removal at the next
    // tick, which, with removal off, clears the chart. Both are let finish
    // first, so that what the chart holds below is what the test posts.
    ASSERT_TRUE (waitForTracking());
    ASSERT_TRUE (pumpUntil ([&] { return ! Probe::measurementAsked (*main) && ! Probe::measuring (*main); }));
    ASSERT_TRUE (deliverPostedMessages());

    // A spectrum for other settings, or from an older scan, is dropped.
    auto s = panel().getSettings();
    s.on = true;
    Probe::postSpectrum (*main, Probe::scanGeneration (*main), s, std::vector<float> (900, -90.0f));
    Probe::postSpectrum (*main, Probe::scanGeneration (*main) - 1, panel().getSettings(), std::vector<float> (900, -90.0f));
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (panel().getChart().after.empty());
    Probe::postSpectrum (*main, Probe::scanGeneration (*main), panel().getSettings(), std::vector<float> (900, -90.0f));
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (panel().getChart().after.size(), 900u);

    // Hum found after a change of the user's: the controls stay as they are.
    control<juce::Slider> ("harmonics").setValue (7.0, juce::sendNotificationSync);
    pumpUntil ([&] { return main->getHistory().canUndo(); });
    ASSERT_TRUE (main->getHistory().canUndo());
    Probe::postScan (*main, humAt (50.01), scan);
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (panel().getState().harmonics, 7);
    EXPECT_EQ (panel().getSettings().mainsHz, 50.01);
}

TEST_F (HumGlueTest, HumChoicesThatCameWithAProjectAreKept)
{
    // A project of the 60 Hz recording with 50 Hz and 3 harmonics chosen, removal off.
    const auto project = data / "show.vl";
    ASSERT_TRUE (project.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VelloraSession path=\""
                                          + fixture60.getFullPathName() + "\" size=\"" + juce::String (fixture60.getSize())
                                          + "\" humFrequency=\"2\" humHarmonics=\"3\" project=\"1\"/>\n"));
    main->openFile (project);
    ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed() && panel().getScan() != nullptr && ! Probe::scanning (*main); },
                            analysisTimeoutMs));
    ASSERT_TRUE (deliverPostedMessages());
    ASSERT_TRUE (panel().getFinding().found);

    // The scan found 60 Hz hum, but the project's choices stand.
    EXPECT_EQ (panel().getState().frequencyId, 2);
    EXPECT_EQ (panel().getState().harmonics, 3);
    EXPECT_EQ (main->getHistory().getEntries().size(), 1u);
    EXPECT_EQ (main->getHistory().getEntries()[0].settings.humFrequency, 2);
    ASSERT_TRUE (waitForTracking());
    EXPECT_EQ (Probe::track (*main)->fundamentalHz, 50.0);
}

TEST_F (HumGlueTest, HeadphonesPlayThePausesAndGoOffWithTheTab)
{
    openAndScan (fixture60);
    main->openToolTab (toolTabs::hum, true);
    EXPECT_TRUE (panel().isVisible());

    click ("listen");
    EXPECT_TRUE (panel().isListening());
    EXPECT_EQ (Probe::listenTarget (*main), listenHum);

    // A second click releases them, a third brings them back.
    click ("listen");
    EXPECT_EQ (Probe::listenTarget (*main), listenNone);
    click ("listen");
    EXPECT_EQ (Probe::listenTarget (*main), listenHum);

    main->openToolTab (toolTabs::hum, false);
    EXPECT_FALSE (panel().isListening());
    EXPECT_EQ (Probe::listenTarget (*main), listenNone);
}

TEST_F (HumGlueTest, SettingsAreUndoStepsAndComeBackFromTheMemory)
{
    openAndScan (fixture60);
    click ("removeHum");
    EXPECT_EQ (nextStep(), juce::String ("Hum removal on"));
    chooseFrequency (2);
    EXPECT_EQ (nextStep(), "Hum frequency 50 Hz");
    chooseFrequency (1);
    EXPECT_EQ (nextStep(), "Hum frequency detected (" + juce::String (panel().getFinding().fundamentalHz, 2) + " Hz)");

    undo();
    EXPECT_EQ (panel().getState().frequencyId, 2);
    EXPECT_EQ (Probe::renderSettings (*main).hum.mainsHz, 50.0);
    undo();
    EXPECT_EQ (panel().getState().frequencyId, 1);
    EXPECT_TRUE (panel().getSettings().on);
    undo();
    EXPECT_FALSE (panel().getSettings().on);
    EXPECT_FALSE (main->getHistory().canUndo());

    // A stored record goes through the panel.
    auto s = Probe::capture (*main);
    s.humOn = true;
    s.humFrequency = 1;
    s.humHarmonics = 3;
    s.humTones = false;
    Probe::apply (*main, s);
    EXPECT_EQ (panel().getState().frequencyId, 1);
    EXPECT_EQ (panel().getSettings().harmonics, 3);
    EXPECT_TRUE (Probe::renderSettings (*main).hum.on);

    // Opening again clears the finding, the track and the switch.
    main->openRecording (dataFile ("speech-48k-mono.wav"));
    EXPECT_EQ (panel().getScan(), nullptr);
    EXPECT_EQ (Probe::track (*main), nullptr);
    EXPECT_FALSE (panel().getSettings().on);
    EXPECT_EQ (rowText(), "Hum...");
    ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed() && panel().getScan() != nullptr; }, analysisTimeoutMs));
    EXPECT_FALSE (panel().getFinding().found);
    EXPECT_EQ (panel().getState().frequencyId, 3);
    EXPECT_EQ (rowText(), "Hum...");
}
