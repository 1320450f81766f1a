/*
 * Tests the export command against a fake host and fake windows that only record each dialog, save
 * proposal, alert and job instead of showing or writing anything. The fixture builds a command
 * over a temporary recording, and each test drives one stretch of the path. exportAudio hands a
 * dialog to the windows, and the dialog's confirmed choice reaches the command through the message
 * loop. The stored choice leads to chooseFile, and the picked file goes through exportTo to
 * startJob. The fake windows keep the save dialog's callback in pendingChoice, so a test answers
 * it later with choose.
 */
#include "app/ExportCommand.h"

#include "support/MessagePump.h"
#include "support/TestData.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using vellora::test::pumpMessages;
using vellora::test::TempFolder;

namespace
{
/** The main window as the export command sees it, with every answer settable. */
struct FakeHost : ExportCommand::Host
{
    bool analysed = true;
    juce::File recording;
    std::shared_ptr<const OpenedFile> opened;
    juce::String trouble; // what the analyses met of the recording
    double rate = 48000.0;
    std::int32_t channels = 1;
    int outputMode = 1;
    std::vector<int> modesSet;
    juce::PropertySet settings;
    juce::AudioFormatManager formats;
    RenderSettings renderSettings;
    // A fixed plan, so a test can check that a job carries exactly what makeExportPlan returned.
    EditPlan plan = buildEditMap ({ { 0, 1000 }, { 2000, 4000 } }, 4000, 10, cutLayout);

    // With these defaults nothing the export waits on is missing, so exportTo goes straight to a
    // job unless a test changes one.
    bool sibilanceMarks = false, sibilanceFeatures = true, loudnessMeasured = true, curvePoints = false, pending = false;
    bool cleanupRunning = false;
    int measurementsStarted = 0, exportsStarted = 0;
    bool bleedMarks = false;
    // Ids that isCleanToolActive reports as on; a std::set holds each id once, in ascending order.
    std::set<int> activeCleanTools;
    // Empty by default, so the loudness line of the report carries only the summary.
    std::optional<ExportCommand::ProcessedLoudness> measured;

    bool isFirstAnalysisDone() const override { return analysed; }
    juce::File getRecordingFile() const override { return recording; }
    std::shared_ptr<const OpenedFile> getOpenedRecording() const override { return opened; }
    juce::String getRecordingTrouble() const override { return trouble; }
    double getRecordingSampleRate() const override { return rate; }
    std::int32_t getRecordingChannels() const override { return channels; }
    int getOutputMode() const override { return outputMode; }
    // Each call is appended to modesSet, so a test sees how many times the command set the mode
    // and with which ids.
    void setOutputMode (int id) override { outputMode = id; modesSet.push_back (id); }
    juce::PropertySet& getSettings() override { return settings; }
    juce::AudioFormatManager& getFormatManager() override { return formats; }
    RenderSettings buildRenderSettings() const override { return renderSettings; }
    EditPlan makeExportPlan() override { return plan; }
    bool sibilanceHasMarks() const override { return sibilanceMarks; }
    bool hasSibilanceFeaturesForCurrentStart() const override { return sibilanceFeatures; }
    bool isCleanupAnalysisRunning() const override { return cleanupRunning; }
    bool isLoudnessMeasured() const override { return loudnessMeasured; }
    bool loudnessCurveHasPoints() const override { return curvePoints; }
    bool isProcessedMeasurementPending() const override { return pending; }
    void startLoudnessMeasurement() override { ++measurementsStarted; }
    juce::String getHumSummary() override { return "hum line"; }
    juce::String getSibilanceRowStatus() override { return "sibilance line"; }
    bool bleedHasMarks() const override { return bleedMarks; }
    juce::String getBleedDockStatus() override { return "bleed line"; }
    bool isCleanToolActive (int id) override { return activeCleanTools.count (id) > 0; }
    // The id is part of the status text, so a report shows which tools were asked for.
    juce::String getCleanToolDockStatus (int id) override { return "clean line " + juce::String (id); }
    juce::String getLoudnessSummary() override { return "Loudness -16 LUFS"; }
    std::optional<ExportCommand::ProcessedLoudness> getProcessedMeasurement() override { return measured; }
    void exportStarted() override { ++exportsStarted; }
};

/** Windows that only note what they were asked to show. */
struct FakeWindows : ExportCommand::Windows
{
    struct Alert
    {
        juce::MessageBoxIconType icon;
        juce::String title, message;
    };

    std::unique_ptr<ExportDialog> dialog;
    int dialogsShown = 0;
    std::vector<juce::File> proposals;
    // Only the latest chooseFile callback is kept; each new save dialog replaces the one before,
    // and choose invokes it.
    std::function<void (const juce::File&)> pendingChoice;
    std::vector<Alert> alerts;
    std::vector<ExportRequest> jobs;

    // The fake takes ownership of the dialog, so a test can set its boxes and confirm it as a user
    // would.
    void showExportDialog (std::unique_ptr<ExportDialog> d) override { dialog = std::move (d); ++dialogsShown; }
    void chooseFile (const juce::File& proposal, std::function<void (const juce::File&)> onChosen) override
    {
        proposals.push_back (proposal);
        pendingChoice = std::move (onChosen);
    }
    void showAlert (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) override
    {
        alerts.push_back ({ icon, title, message });
    }
    // Only the request is kept; no file is written, so tests compare the request's fields instead.
    void startJob (juce::AudioFormatManager&, ExportRequest request) override { jobs.push_back (std::move (request)); }
};

struct CommandTest : ::testing::Test
{
    TempFolder folder;
    FakeHost host;
    // Points into the FakeWindows that the command owns, so it must not be used once command is
    // destroyed.
    FakeWindows* windows = nullptr;
    std::unique_ptr<ExportCommand> command;

    CommandTest()
    {
        host.recording = folder / "Take 3.flac";
        // The content is not audio; the tests need only an existing file and its opened handle to
        // compare against.
        host.recording.replaceWithText ("not really audio");
        host.opened = OpenedFile::open (host.recording);
        auto w = std::make_unique<FakeWindows>();
        windows = w.get();
        command = std::make_unique<ExportCommand> (host, std::move (w));
    }

    /** Picks a file in the save dialog that the last step opened. */
    void choose (const juce::File& file)
    {
        // A failed ASSERT here returns from choose only; the calling test goes on, and its own
        // checks then fail.
        ASSERT_TRUE (windows->pendingChoice);
        windows->pendingChoice (file);
    }
};
} // namespace

//==============================================================================
TEST_F (CommandTest, NothingBeforeTheFirstAnalysis)
{
    host.analysed = false;
    command->exportAudio();
    EXPECT_EQ (windows->dialogsShown, 0);
}

TEST_F (CommandTest, TheDialogStartsFromTheOutputModeAndTheStoredChoices)
{
    struct Case
    {
        int mode;
        juce::var saveRate, bitDepth, channels;
        ExportDialog::Choice expected;
    };
    // Mode 2 gives a first field of true. Negative, odd or non-numeric stored values fall back to
    // rate 0, depth 24 and channels 0. A stored channel count of 7 is held to 2.
    const Case cases[] = {
        { 1, {}, {}, {}, { false, 0, 24, 0 } },
        { 2, 44100, 16, 1, { true, 44100, 16, 1 } },
        { 1, -5, 20, -3, { false, 0, 24, 0 } },
        { 1, "1e999", "nan", "2abc", { false, 0, 24, 0 } }, // not numbers: as if absent
        { 2, 96000, 32, 7, { true, 96000, 32, 2 } },
    };
    for (const auto& c : cases)
    {
        host.outputMode = c.mode;
        host.settings.clear();
        // The settings are written only when a rate is given, so the first case starts from an
        // empty set.
        if (! c.saveRate.isVoid())
        {
            host.settings.setValue ("saveRate", c.saveRate);
            host.settings.setValue ("bitDepth", c.bitDepth);
            host.settings.setValue ("exportChannels", c.channels);
        }
        EXPECT_EQ (command->initialChoice(), c.expected);
    }

    // The settings from the last case are still stored, so the real dialog should open from 96000,
    // 32-bit and channels 2.
    host.outputMode = 2;
    command->exportAudio();
    ASSERT_NE (windows->dialog, nullptr);
    EXPECT_EQ (windows->dialog->getChoice(), (ExportDialog::Choice { true, 96000, 32, 2 })); // stereo from this mono recording
}

TEST_F (CommandTest, TheChoiceIsStoredEvenWhenTheSaveDialogIsCancelled)
{
    host.channels = 2;
    command->exportAudio();
    ASSERT_NE (windows->dialog, nullptr);
    // With the mode-1 host this first box turns the mode to 2, which is why modesSet ends as { 2
    // }.
    windows->dialog->getLengthBox().setSelectedId (1);   // pauses muted
    windows->dialog->getRateBox().setSelectedId (44100);
    windows->dialog->getDepthBox().setSelectedId (16);
    windows->dialog->getChannelsBox().setSelectedId (2); // mono
    windows->dialog->confirm();
    EXPECT_TRUE (windows->proposals.empty()); // the choice arrives from the message loop
    pumpMessages (50);

    EXPECT_EQ (host.modesSet, std::vector<int> { 2 });
    EXPECT_EQ ((int) host.settings.getIntValue ("saveRate"), 44100);
    EXPECT_EQ ((int) host.settings.getIntValue ("bitDepth"), 16);
    // On this stereo recording, channels box id 2 (mono) is stored as exportChannels 1.
    EXPECT_EQ ((int) host.settings.getIntValue ("exportChannels"), 1);
    ASSERT_EQ (windows->proposals.size(), 1u);
    // The first proposal is the recording's name with "_vl" added and a .wav extension, in the
    // recording's folder.
    EXPECT_EQ (windows->proposals[0], folder / "Take 3_vl.wav");

    // Answering the save dialog with an empty file acts as a cancel: no job is started and
    // exportStarted is not called.
    choose ({});
    EXPECT_TRUE (windows->jobs.empty());
    EXPECT_EQ (host.exportsStarted, 0);

    // The recording's own rate is stored as "as recorded".
    command->storeExportChoice ({ false, 48000, 24, 0 });
    // A first field of false sets mode 1, appended after the 2 stored earlier in this test.
    EXPECT_EQ (host.modesSet, (std::vector<int> { 2, 1 }));
    // The stored rate equals this recording's 48000, so 0 is stored; the default of -1 shows that
    // the key was written.
    EXPECT_EQ ((int) host.settings.getIntValue ("saveRate", -1), 0);
}

TEST_F (CommandTest, AChoiceArrivingAfterTheCommandIsGoneIsDropped)
{
    command->exportAudio();
    // Moving the dialog out of the fake keeps it alive after the command and its windows are
    // destroyed.
    auto dialog = std::move (windows->dialog);
    command.reset();
    dialog->confirm();
    // The posted choice is delivered now, after the command is gone; it must reach nothing.
    ASSERT_TRUE (vellora::test::deliverPostedMessages());

    // Taken by the destroyed command, the choice would have been stored.
    EXPECT_FALSE (host.settings.containsKey ("bitDepth"));
}

TEST_F (CommandTest, TheExportIsAWavFileAndTheNextProposalIsTheLastTarget)
{
    // Storing a choice goes on to the save dialog, which is why choose can answer it at once.
    command->storeExportChoice ({ false, 0, 24, 0 });
    choose (folder / "interview.mp3");
    ASSERT_EQ (windows->jobs.size(), 1u);
    const auto& job = windows->jobs[0];
    // The chosen extension is replaced, so interview.mp3 becomes interview.wav.
    EXPECT_EQ (job.target, folder / "interview.wav");
    EXPECT_EQ (job.recording, host.recording);
    EXPECT_EQ (job.opened, host.opened) << "the export reads the file as it was opened";
    EXPECT_EQ (job.plan, host.plan);
    EXPECT_EQ (job.recordingRate, 48000.0);
    EXPECT_EQ (job.recordingChannels, 1);
    EXPECT_EQ (host.exportsStarted, 1);

    // After an export, the next proposal is that export's target instead of the recording-based
    // name.
    command->chooseExportFile();
    EXPECT_EQ (windows->proposals.back(), folder / "interview.wav");
    // A name without an extension gets .wav.
    choose (folder / "notes");
    EXPECT_EQ (windows->jobs.back().target, folder / "notes.wav");

    // Forgetting the last export brings back the "_vl" proposal.
    command->forgetLastExport();
    command->chooseExportFile();
    EXPECT_EQ (windows->proposals.back(), folder / "Take 3_vl.wav");
}

TEST_F (CommandTest, TheRecordingItselfIsRefused)
{
    host.recording = folder / "Take 3.wav";
    host.recording.replaceWithText ("audio");
    // A link to the recording, to show that a path resolving to it is refused too.
    ASSERT_TRUE (host.recording.createSymbolicLink (folder / "link.wav", true));
    // The file opened, moved aside by a recorder that saved a new take under its name.
    const auto aside = folder / "Take 3 (1).wav";
    ASSERT_TRUE (aside.replaceWithText ("audio"));
    host.opened = OpenedFile::open (aside);

    // The recording itself, the link, a name that becomes the recording once .wav replaces .mp3,
    // and the opened file under its new name are each refused.
    for (const auto& target : { folder / "Take 3.wav", folder / "link.wav", folder / "Take 3.mp3", aside })
    {
        windows->alerts.clear();
        command->chooseExportFile();
        choose (target);
        ASSERT_EQ (windows->alerts.size(), 1u) << target.getFullPathName();
        EXPECT_EQ (windows->alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (windows->alerts[0].title, "Pick another name");
        EXPECT_EQ (windows->alerts[0].message, "Saving over the original recording isn't allowed.");
    }
    EXPECT_TRUE (windows->jobs.empty());
    // The refused saves left the recording's content unchanged.
    EXPECT_EQ (host.recording.loadFileAsString(), "audio");

    // The same name in another letter case is another file where names tell
    // case apart, and the same file where they don't.
    windows->alerts.clear();
    command->chooseExportFile();
    choose (folder / "TAKE 3.WAV");
    // Only where file names are case sensitive is the upper-case name a separate file that may be
    // exported.
    EXPECT_EQ (windows->jobs.size(), juce::File::areFileNamesCaseSensitive() ? 1u : 0u);
    EXPECT_EQ (windows->alerts.size(), juce::File::areFileNamesCaseSensitive() ? 0u : 1u);
}

TEST_F (CommandTest, OneMomentWhileAMeasurementTheExportNeedsIsRunning)
{
    struct Case
    {
        const char* name;
        std::function<void (FakeHost&)> set;
        const char* message;
        int measurementsStarted;
    };
    const char* const hum = "Hum removal is still measuring the hum through the recording. Try again in a second.";
    const char* const sibilance = "De-essing is still finding the sibilants above the frequency you chose. Try again in a second.";
    const char* const loudness = "Loudness control is measuring the result, to land it on the target. Try again in a second.";
    const char* const cleanup = "The clean-up tools are still listening to the recording. Try again in a second.";
    // The waits are checked in order: hum first, then sibilance, then clean-up, then loudness.
    // Only a loudness wait starts a measurement, which is why only those cases expect a count of
    // 1.
    const Case cases[] = {
        { "hum removal without its hum track", [] (FakeHost& h) { h.renderSettings.hum.on = true; }, hum, 0 },
        { "hum first, when everything waits", [] (FakeHost& h) {
              h.renderSettings.hum.on = true;
              h.renderSettings.sibilance.on = true;
              h.sibilanceMarks = true;
              h.sibilanceFeatures = false;
              h.loudnessMeasured = false; }, hum, 0 },
        { "sibilants not found at this frequency", [] (FakeHost& h) {
              h.renderSettings.sibilance.on = true;
              h.sibilanceMarks = true;
              h.sibilanceFeatures = false; }, sibilance, 0 },
        { "the compressor on while the clean-up analysis runs", [] (FakeHost& h) {
              h.renderSettings.clean[cleanCompressor].On = true;
              h.cleanupRunning = true; }, cleanup, 0 },
        { "clean-up before loudness", [] (FakeHost& h) {
              h.renderSettings.clean[cleanClicks].On = true;
              h.cleanupRunning = true;
              h.loudnessMeasured = false; }, cleanup, 0 },
        { "loudness not measured", [] (FakeHost& h) { h.loudnessMeasured = false; }, loudness, 1 },
        { "processed result still being measured", [] (FakeHost& h) {
              h.renderSettings.loudness.on = true;
              h.curvePoints = true;
              h.pending = true; }, loudness, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh host for each case, so one case's settings cannot carry into the next.
        FakeHost fresh;
        fresh.recording = host.recording;
        c.set (fresh);
        auto w = std::make_unique<FakeWindows>();
        auto* seen = w.get();
        ExportCommand cmd (fresh, std::move (w));
        cmd.exportTo (folder / "out.wav");
        ASSERT_EQ (seen->alerts.size(), 1u);
        EXPECT_EQ (seen->alerts[0].icon, juce::MessageBoxIconType::InfoIcon);
        EXPECT_EQ (seen->alerts[0].title, "One moment");
        EXPECT_EQ (seen->alerts[0].message, c.message);
        EXPECT_EQ (fresh.measurementsStarted, c.measurementsStarted);
        EXPECT_TRUE (seen->jobs.empty());
        // A held-up export leaves no last export file behind, so the next proposal is unchanged.
        EXPECT_EQ (cmd.getLastExportFile(), juce::File());
    }

    // Sibilance without marks, a processed loudness already measured, or a
    // clean-up analysis running while every clean tool is off, does not hold it up.
    host.cleanupRunning = true;
    host.renderSettings.sibilance.on = true;
    host.sibilanceFeatures = false;
    host.renderSettings.loudness.on = true;
    host.curvePoints = true;
    command->exportTo (folder / "out.wav");
    EXPECT_TRUE (windows->alerts.empty());
    EXPECT_EQ (windows->jobs.size(), 1u);
}

TEST_F (CommandTest, ARecordingTheAnalysesCouldntReadWholeIsNotExported)
{
    // What the analyses made of it (silence where a read failed) would
    // decide the export: it fails at once, naming the recording, before any
    // file is chosen or written, and before anything is measured for it.
    const juce::String why ("Part of Take 3.flac couldn't be read (Input/output error) near 0:05.2 in the recording; "
                            "nothing was saved.");
    const struct
    {
        const char* what;
        bool analysed;
        bool throughTheDialog; // else the file was chosen before the trouble was met
    } cases[] = {
        { "Export Audio once analysed", true, true },
        { "Export Audio when the first analysis couldn't read it", false, true },
        { "the file chosen after the dialog, loudness not yet measured", true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeHost fresh;
        fresh.recording = host.recording;
        fresh.opened = host.opened;
        fresh.analysed = c.analysed;
        // Loudness is not measured, yet no measurement starts: the trouble with the recording is
        // checked before that wait.
        fresh.loudnessMeasured = false;
        fresh.trouble = why;
        auto w = std::make_unique<FakeWindows>();
        auto* seen = w.get();
        ExportCommand cmd (fresh, std::move (w));
        const auto target = folder / "out.wav";
        // An earlier file at the target, to show that it is left untouched.
        ASSERT_TRUE (target.replaceWithText ("the earlier export"));

        // Even with the first analysis not done, Export Audio reports the trouble instead of doing
        // nothing.
        if (c.throughTheDialog)
            cmd.exportAudio();
        else
            cmd.exportTo (target);

        ASSERT_EQ (seen->alerts.size(), 1u);
        EXPECT_EQ (seen->alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (seen->alerts[0].title, "Export failed");
        EXPECT_EQ (seen->alerts[0].message, why);
        EXPECT_EQ (seen->dialogsShown, 0);
        EXPECT_TRUE (seen->proposals.empty());
        EXPECT_TRUE (seen->jobs.empty());
        EXPECT_EQ (fresh.measurementsStarted, 0);
        EXPECT_EQ (cmd.getLastExportFile(), juce::File());
        EXPECT_EQ (target.loadFileAsString(), "the earlier export");
    }
}

TEST_F (CommandTest, OptionsFromTheStoredChoices)
{
    struct Case
    {
        double rate;
        int channels;
        int saveRate, bitDepth, exportChannels;
        ExportOptions expected;
    };
    // Expected options are rate, depth, channels and a float. A stored rate equal to the
    // recording's, or 0, becomes 0.0. Depths other than 16, 24 or 32, such as 18, become 24.
    // Stereo from a mono recording gives 2, and any stored count above 2 also gives 2. Mono from a
    // multi-channel recording gives 1, and a stored layout that matches the recording gives 0.
    const Case cases[] = {
        { 48000.0, 1, 48000, 24, 0, { 0.0, 24, 0, 0.0f } },      // the recording's own rate: no conversion
        { 48000.0, 2, 44100, 16, 1, { 44100.0, 16, 1, 0.0f } },  // a mixdown of two channels
        { 48000.0, 1, 0, 32, 1, { 0.0, 32, 0, 0.0f } },          // mono stored from a stereo recording: as recorded
        { 44100.0, 1, 96000, 18, 2, { 96000.0, 24, 2, 0.0f } },  // stereo from mono; odd depths are 24
        { 44100.0, 1, 0, 24, 9, { 0.0, 24, 2, 0.0f } },          // above 2 counts as 2
        { 44100.0, 2, 0, 24, 2, { 0.0, 24, 0, 0.0f } },          // stereo from stereo is as recorded
        { 44100.0, 6, 0, 24, 1, { 0.0, 24, 1, 0.0f } },
    };
    for (const auto& c : cases)
    {
        host.rate = c.rate;
        host.channels = c.channels;
        // The stored values are overwritten on each pass, so every case reads only its own.
        host.settings.setValue ("saveRate", c.saveRate);
        host.settings.setValue ("bitDepth", c.bitDepth);
        host.settings.setValue ("exportChannels", c.exportChannels);
        command->exportTo (folder / "out.wav");
        ASSERT_FALSE (windows->jobs.empty());
        EXPECT_EQ (windows->jobs.back().options, c.expected) << c.rate << " " << c.channels << " " << c.exportChannels;
    }
}

TEST_F (CommandTest, ToolAndLoudnessLinesOfTheReport)
{
    // With no tool on and loudness control off, both report lines are empty.
    command->exportTo (folder / "a.wav");
    EXPECT_EQ (windows->jobs.back().toolSummary, juce::String());
    EXPECT_EQ (windows->jobs.back().loudnessSummary, juce::String());

    host.renderSettings.sibilance.on = true;
    host.sibilanceMarks = true;
    host.renderSettings.bleed.on = true;          // no marks: no line
    host.activeCleanTools = { 6, 0, 2 };
    host.renderSettings.loudness.on = true;
    host.curvePoints = true;
    command->exportTo (folder / "b.wav");
    // The sibilance line comes before the clean tools, and bleed adds nothing while it has no
    // marks.
    EXPECT_EQ (windows->jobs.back().toolSummary, "sibilance line\nclean line 0\nclean line 2\nclean line 6");
    EXPECT_EQ (windows->jobs.back().loudnessSummary, "Loudness -16 LUFS");

    host.bleedMarks = true;
    host.measured = ExportCommand::ProcessedLoudness { -16.04f, -1.26f, 5.54f };
    command->exportTo (folder / "c.wav");
    EXPECT_EQ (windows->jobs.back().toolSummary, "sibilance line\nbleed line\nclean line 0\nclean line 2\nclean line 6");
    // The measurement is appended with one decimal each: -16.04 shows as -16.0, -1.26 as -1.3 and
    // 5.54 as 5.5.
    EXPECT_EQ (windows->jobs.back().loudnessSummary,
               "Loudness -16 LUFS. Measured: integrated -16.0 LUFS, true peak -1.3 dBTP, loudness range 5.5 LU");
}
