// The main window's controls in process, under the display: the settings
// file they start from and write back, the Pauses controls that rerun the
// edit and become undo steps, the mode buttons, the dock, and the keyboard
// focus that stays with the window.

#include "MainComponentTestSupport.h"
#include "app/MainComponent.h"
#include "support/TestData.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace
{
using namespace vellora::test;

// Separator that the history's step descriptions put between an old and a new value, with a space
// on each side; the expected step texts below are built from it.
const juce::String arrow = juce::String::fromUTF8 (" \xe2\x86\x92 ");

/** Writes a settings file as the program keeps it: XML values by key. */
void writeSettings (const juce::File& file, const std::map<juce::String, juce::String>& values)
{
    juce::PropertiesFile::Options options;
    // XML is the format readSettings parses, so a file written here reads back with the same keys
    // and values.
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile settings (file, options);
    for (const auto& [key, value] : values)
        settings.setValue (key, value);
    // Inside a void helper, a failed save ends only this helper with a failure, not the whole
    // test.
    ASSERT_TRUE (settings.save());
}

/** The settings file as it is on disk now. */
std::unique_ptr<juce::PropertiesFile> readSettings (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // Each call builds a fresh PropertiesFile that loads the file as it is now, so polling with
    // this helper sees writes made after an earlier call.
    return std::make_unique<juce::PropertiesFile> (file, options);
}

// Members are built in declaration order, so the look and the test data folder exist before any
// MainComponent and outlive it.
struct MainWindowControlsTest : ::testing::Test
{
    ScopedLook look;
    ScopedDataFolder data;
    TempFolder files;
    std::unique_ptr<MainComponent> main;

    ~MainWindowControlsTest() override
    {
        // The destructor body runs before the members are destroyed, so the window goes first. Any
        // settings it writes while closing still land in the scoped data folder.
        main.reset();
        dismissAlerts();
    }

    // The settings file lives in the scoped data folder, so each test starts from its own file.
    juce::File settingsFile() const { return data / "Vellora.settings"; }

    // A MainComponent reads the settings file when it is constructed. Callers reset the previous
    // one first, so only one window exists at a time.
    void start() { main = std::make_unique<MainComponent>(); }

    template <typename Type = juce::Component>
    Type& control (const char* id)
    {
        // The lookup is by component ID. A missing control and a control of another type both
        // yield null here.
        auto* found = dynamic_cast<Type*> (findById (*main, id));
        if (found == nullptr)
            throw std::runtime_error (std::string ("no control ") + id);
        return *found;
    }

    juce::Slider& slider (const char* id) { return control<juce::Slider> (id); }
    juce::Button& button (const char* id) { return control<juce::Button> (id); }
    juce::String status() { return control<juce::Label> ("status").getText(); }

    /** Clicks a button as a mouse click does (toggling it first when it toggles). */
    void click (const char* id)
    {
        // JUCE's triggerClick delivers the click through a posted message, so the queue is drained
        // before the caller inspects the result.
        button (id).triggerClick();
        deliverPostedMessages();
    }

    void openSpeech()
    {
        main->openRecording (dataFile ("speech-48k-mono.wav"));
        // Analysis runs in the background; a recording that is not analysed within
        // analysisTimeoutMs fails here.
        ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs));
    }

    /** Waits past the history's quiet period, so the last change becomes a step. */
    juce::String nextStep()
    {
        // Counting the entries first means only a step added after this call ends the wait.
        const auto before = main->getHistory().getEntries().size();
        pumpUntil ([&] { return main->getHistory().getEntries().size() > before; });
        return main->getHistory().getEntries().back().description;
    }
};
} // namespace

//==============================================================================
TEST_F (MainWindowControlsTest, SettingsFilesGiveTheirControls)
{
    // One settings file and the values every control should show after a window starts from it.
    struct Case
    {
        const char* what;
        std::map<juce::String, juce::String> file;
        double volume, pan;
        int outputMode;
        bool timeLeft, infoOn, infoShown;
        int overviewHeight;
    };
    // Each table row shows clamping: volume 3 becomes 0.0 and -100 becomes -60.0, pan50 80 becomes
    // 50 and -70 becomes -50, overview height 500 becomes 160 and 3 becomes 20. An unknown output
    // mode such as 5 becomes 2. The older "pan" key is read at half scale, so 40 gives 20.
    // hideInfo hides the info button but leaves it toggled on.
    const Case cases[] = {
        { "no settings file", {}, 0.0, 0.0, 2, false, true, true, 44 },
        { "stored preferences",
          { { "volumeDb", "-12.5" }, { "pan50", "-20" }, { "outputMode", "1" }, { "clockRemaining", "1" },
            { "infoLine", "0" }, { "overviewHeight", "90" } },
          -12.5, -20.0, 1, true, false, true, 90 },
        { "out of range",
          { { "volumeDb", "3" }, { "pan50", "80" }, { "outputMode", "5" }, { "hideInfo", "1" }, { "overviewHeight", "500" } },
          0.0, 50.0, 2, false, true, false, 160 },
        { "below the range", { { "volumeDb", "-100" }, { "pan50", "-70" }, { "overviewHeight", "3" } },
          -60.0, -50.0, 2, false, true, true, 20 },
        { "an older version's pan", { { "pan", "40" } }, 0.0, 20.0, 2, false, true, true, 44 },
        { "not numbers",
          { { "volumeDb", "nan" }, { "pan50", "inf" }, { "outputMode", "1e999" }, { "clockRemaining", "abc" },
            { "infoLine", "nan" }, { "hideInfo", "inf" }, { "overviewHeight", "-nan" } },
          0.0, 0.0, 2, false, true, true, 44 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Deleting first keeps a case from reading what the previous window wrote. An empty map
        // then means no file at all, which tests the defaults.
        settingsFile().deleteFile();
        if (! c.file.empty())
            writeSettings (settingsFile(), c.file);
        start();

        EXPECT_EQ (slider ("volume").getValue(), c.volume);
        EXPECT_EQ (slider ("pan").getValue(), c.pan);
        EXPECT_EQ (main->getOutputModeChoice().getSelectedId(), c.outputMode);
        EXPECT_EQ (control<vellora::ui::TimeDisplay> ("clock").getShowTimeLeft(), c.timeLeft);
        EXPECT_EQ (button ("info").getToggleState(), c.infoOn);
        // Empty bounds mean the button is hidden, which is what hideInfo controls, separate from
        // its toggle state.
        EXPECT_EQ (! button ("info").getBounds().isEmpty(), c.infoShown);
        EXPECT_EQ (main->getWaveformView().getOverviewHeight(), c.overviewHeight);
        // Guards the "not numbers" case, where a parsed nan or inf must not reach the knob.
        EXPECT_TRUE (std::isfinite (slider ("volume").getValue()));
        // Destroying the window now means the next case deletes whatever this one wrote.
        main.reset();
    }

    // The older pan key is read, never written: moving the knob writes the new one.
    writeSettings (settingsFile(), { { "pan", "40" } });
    start();
    // The tooltip already shows the converted older value, R 20 from a stored 40.
    EXPECT_TRUE (slider ("pan").getTooltip().startsWith ("Playback pan: R 20. "));
    // Synchronous notification runs the slider's listeners before the next line.
    slider ("pan").setValue (-5.0, juce::sendNotificationSync);
    // The file is read right after destruction, without the three-second wait, so closing the
    // window must write the pending settings.
    main.reset();
    const auto written = readSettings (settingsFile());
    EXPECT_EQ (written->getDoubleValue ("pan50"), -5.0);
    EXPECT_EQ (written->getValue ("pan"), juce::String ("40"));
}

TEST_F (MainWindowControlsTest, AMovedControlReachesTheSettingsFileThreeSecondsLater)
{
    start();
    // The harness puts the window on the desktop so that the moves, presses and drags below go
    // through real mouse handling.
    DesktopHarness window (*main);
    auto& volume = slider ("volume");
    auto& readout = control<juce::Label> ("readout");

    // A real drag down the volume knob: the readout shows the value beside it.
    const auto centre = volume.getBounds().getCentre().toFloat();
    window.move (centre);
    window.press (centre);
    // Eight drag steps of 5 pixels carry the mouse 40 pixels below the centre, where it is
    // released; dragging down turns the knob down.
    for (int step = 1; step <= 8; ++step)
        window.drag (centre + juce::Point<float> (0.0f, 5.0f * (float) step));
    window.release (centre + juce::Point<float> (0.0f, 40.0f));

    const auto dragged = volume.getValue();
    EXPECT_LT (dragged, -1.0) << "the knob turned down";
    EXPECT_TRUE (readout.isVisible());
    // The readout shows the value with one decimal and " dB", for example -3.2 dB.
    EXPECT_EQ (readout.getText(), juce::String (dragged, 1) + " dB");
    // The readout sits 6 pixels to the right of the knob.
    EXPECT_EQ (readout.getX(), volume.getRight() + 6);

    // Turning the info line off is a second setting change, checked on disk alongside the volume.
    click ("info");
    EXPECT_FALSE (button ("info").getToggleState());

    // Not written at once, but once three quiet seconds have passed. A busy
    // machine can only make the wait longer, so only its least is checked.
    EXPECT_FALSE (readSettings (settingsFile())->containsKey ("volumeDb"));
    // The clock starts after the first check, so the measured wait is a little shorter than the
    // real one. The 2500 ms floor leaves room for that under the three seconds.
    const auto changed = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (pumpUntil ([&] { return readSettings (settingsFile())->containsKey ("volumeDb"); }));
    EXPECT_GE (juce::Time::getMillisecondCounter() - changed, 2500u) << "written only after the quiet period";
    const auto onDisk = readSettings (settingsFile());
    EXPECT_DOUBLE_EQ (onDisk->getDoubleValue ("volumeDb"), dragged);
    // The default of true means a missing key would fail this check, just as a wrong value would.
    EXPECT_FALSE (onDisk->getBoolValue ("infoLine", true));
    EXPECT_TRUE (pumpUntil ([&] { return ! readout.isVisible(); })) << "the readout fades after 1.2 s";
}

TEST_F (MainWindowControlsTest, PauseControlsRerunTheEditAndBecomeUndoSteps)
{
    start();
    openSpeech();
    const auto& edit = main->getEdit();
    // Right after analysis the automatic threshold is on, and this is the value it picked.
    const auto picked = slider ("threshold").getValue();
    EXPECT_TRUE (button ("autoThreshold").getToggleState());
    EXPECT_EQ (edit.getPauseParams().threshold, (float) picked);

    // The threshold moved by hand: the edit at once, the robot lets go, one step.
    slider ("threshold").setValue (-40.0, juce::sendNotificationSync);
    EXPECT_EQ (edit.getPauseParams().threshold, -40.0f);
    EXPECT_EQ (main->getWaveformView().getData().threshold, -40.0f);
    // The step text holds the old value with one decimal, for example "Threshold -35.2" then the
    // separator then "-40.0 dB".
    EXPECT_EQ (nextStep(), "Threshold " + juce::String (picked, 1) + arrow + "-40.0 dB");
    EXPECT_FALSE (button ("autoThreshold").getToggleState());

    // Dragging the threshold line sets the slider, rounded to 0.1 dB.
    auto& waveform = control<WaveformView> ("waveform");
    // Calls the waveform's callback directly, as a drag of the threshold line would; -42.04 is
    // rounded to -42.0.
    waveform.onThresholdChanged (-42.04f);
    EXPECT_EQ (slider ("threshold").getValue(), -42.0);
    EXPECT_EQ (edit.getPauseParams().threshold, -42.0f);
    EXPECT_EQ (nextStep(), "Threshold -40.0" + arrow + "-42.0 dB");

    // The robot picks again.
    click ("autoThreshold");
    // Turning the automatic threshold back on restores the value picked at the start.
    EXPECT_EQ (slider ("threshold").getValue(), picked);
    EXPECT_TRUE (button ("autoThreshold").getToggleState());
    // Consumes the step for that change, so the next nextStep call waits for the keep instead.
    nextStep();

    // Double-clicking a cut pause keeps it.
    const auto cuts = edit.getDetection().cuts;
    ASSERT_GE (cuts.size(), 3u);
    // The ASSERT above guarantees a third cut exists; its midpoint is a point inside that cut
    // pause.
    waveform.onKeepPause ((cuts[2].start + cuts[2].end) / 2);
    EXPECT_EQ (edit.getHandEdits().keptPoints.size(), 1u);
    // The status ends with two spaces and the count of kept pauses.
    EXPECT_TRUE (status().endsWith ("  1 kept")) << status();
    EXPECT_TRUE (nextStep().startsWith ("Kept the pause at "));

    // Sliders, choice and toggle.
    slider ("minGap").setValue (800.0, juce::sendNotificationSync);
    EXPECT_EQ (edit.getPauseParams().minGap, 800.0f);
    // A larger minimum gap cuts only the longer pauses, so fewer cuts remain than in the copy
    // taken before.
    EXPECT_LT (edit.getDetection().cuts.size(), cuts.size());
    EXPECT_EQ (nextStep(), "Cut pauses longer than 500" + arrow + "800 ms");

    // Item 2 turns keepPart off, and the slider for the kept part of a pause is disabled with it.
    control<juce::ComboBox> ("pauseMode").setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FALSE (edit.getPauseParams().keepPart);
    EXPECT_FALSE (slider ("keepPause").isEnabled());
    EXPECT_EQ (nextStep(), juce::String ("Pauses: Full silence"));

    click ("trim");
    EXPECT_FALSE (edit.getPauseParams().trimEnds);
    EXPECT_EQ (nextStep(), juce::String ("Trim start / end off"));

    // The Pauses switch: nothing cut in the saved file, the controls disabled.
    click ("pausesSwitch");
    EXPECT_TRUE (edit.isBypassed());
    EXPECT_TRUE (edit.getDetection().cuts.empty());
    // The saved file cuts nothing while bypassed, but listening still skips the detected pauses.
    EXPECT_FALSE (edit.getListeningCuts().empty()) << "Edited still skips the pauses";
    EXPECT_FALSE (slider ("threshold").isEnabled());
    EXPECT_EQ (button ("pausesRow").getButtonText(), juce::String ("Pauses: off"));
    EXPECT_TRUE (status().startsWith ("Pauses off: ")) << status();
    EXPECT_EQ (nextStep(), juce::String ("Pauses off"));

    click ("pausesSwitch");
    EXPECT_FALSE (edit.isBypassed());
    EXPECT_TRUE (slider ("threshold").isEnabled());
    // Once back on, the row's text counts the current cuts, for example "Pauses: 7 muted".
    EXPECT_EQ (button ("pausesRow").getButtonText(),
               "Pauses: " + juce::String ((int) edit.getDetection().cuts.size()) + " muted");
    EXPECT_EQ (nextStep(), juce::String ("Pauses on"));
}

TEST_F (MainWindowControlsTest, OutputModeStoresItsKeyAndRenamesThePauseModes)
{
    start();
    openSpeech();
    auto& output = main->getOutputModeChoice();
    auto& pauseMode = control<juce::ComboBox> ("pauseMode");
    auto& keepPause = control<vellora::ui::BarSlider> ("keepPause");

    // With the default output mode 2, the pause controls use the room-tone names and the status
    // says Muting.
    EXPECT_EQ (pauseMode.getText(), juce::String ("Leave room tone"));
    EXPECT_EQ (keepPause.getNameLabel().getText(), juce::String ("Room tone kept"));
    EXPECT_TRUE (status().startsWith ("Muting 7 pauses: ")) << status();

    output.setSelectedId (1, juce::sendNotificationSync);
    // The choice is written to the in-memory settings at once, without waiting for the settings
    // file's quiet period.
    EXPECT_EQ (main->getSettingsFile().getIntValue ("outputMode"), 1);
    EXPECT_EQ (pauseMode.getText(), juce::String ("Shorten pauses to"));
    EXPECT_EQ (pauseMode.getItemText (1), juce::String ("Remove pauses"));
    EXPECT_EQ (keepPause.getNameLabel().getText(), juce::String ("Shorten to"));
    // In mode 1 the same seven pauses are described as cut, with the length before the separator
    // starting at 0:15.5.
    EXPECT_TRUE (status().startsWith ("Cutting 7 pauses: 0:15.5" + arrow)) << status();
    EXPECT_TRUE (control<juce::Label> ("status").getTooltip().endsWith (" Mute or cut is chosen in the Export window."));

    output.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (main->getSettingsFile().getIntValue ("outputMode"), 2);
    // Back in mode 2, the second pause mode is named Full silence again.
    EXPECT_EQ (pauseMode.getItemText (1), juce::String ("Full silence"));
}

TEST_F (MainWindowControlsTest, ModeButtonsAndThePausesHeadphonesGoTogether)
{
    start();
    openSpeech();
    // The Pauses tab is opened first because the headphones button belongs to it.
    main->openToolTab (toolTabs::pauses, true);

    click ("cuts");
    EXPECT_TRUE (button ("pausesHeadphones").getToggleState());
    EXPECT_TRUE (status().startsWith ("Hearing only the cuts   |   Muting ")) << status();

    click ("edited");
    EXPECT_FALSE (button ("pausesHeadphones").getToggleState());
    EXPECT_TRUE (status().startsWith ("Muting ")) << status();

    // The headphones button is a second way to pick Cuts, and it turns Edited off.
    click ("pausesHeadphones");
    EXPECT_TRUE (button ("cuts").getToggleState());
    EXPECT_FALSE (button ("edited").getToggleState());

    // Closing the Pauses tab while its cuts are heard goes back to Edited.
    main->openToolTab (toolTabs::pauses, false);
    EXPECT_TRUE (button ("edited").getToggleState());
    EXPECT_FALSE (button ("pausesHeadphones").getToggleState());

    // Original clears both Edited and the headphones.
    click ("original");
    EXPECT_FALSE (button ("edited").getToggleState());
    EXPECT_FALSE (button ("pausesHeadphones").getToggleState());
}

TEST_F (MainWindowControlsTest, AProjectsSettingsComeBackIntoTheControls)
{
    const auto recording = dataFile ("speech-48k-mono.wav");
    const auto project = files / "show.vl";
    // The project names the test recording by full path and byte size. Every pause setting is
    // stored as an attribute, with bypass on.
    ASSERT_TRUE (project.replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VelloraSession path=\"" + recording.getFullPathName()
        + "\" size=\"" + juce::String (recording.getSize()) + "\" project=\"1\" threshold=\"-33\" minGap=\"800\" pad=\"150\" "
        "fade=\"20\" keepPause=\"400\" minSpeech=\"60\" pauseMode=\"2\" trimEnds=\"0\" bypass=\"1\"/>\n"));

    start();
    main->openProject (project);
    // Opening is asynchronous; the wait ends only when the recording is analysed and this project
    // has become the current one.
    ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed() && main->getProjectFile() == project; }, analysisTimeoutMs));
    // A short extra pump lets the controls take up the project's values.
    pump (50);

    EXPECT_EQ (slider ("threshold").getValue(), -33.0);
    EXPECT_EQ (slider ("minGap").getValue(), 800.0);
    EXPECT_EQ (slider ("pad").getValue(), 150.0);
    EXPECT_EQ (slider ("fade").getValue(), 20.0);
    EXPECT_EQ (slider ("keepPause").getValue(), 400.0);
    EXPECT_EQ (slider ("minSpeech").getValue(), 60.0);
    EXPECT_EQ (control<juce::ComboBox> ("pauseMode").getSelectedId(), 2);
    EXPECT_FALSE (button ("trim").getToggleState());
    EXPECT_TRUE (button ("bypass").getToggleState());
    // The Pauses switch shows the opposite of bypass, so bypass="1" leaves it off.
    EXPECT_FALSE (button ("pausesSwitch").getToggleState());
    EXPECT_FALSE (slider ("keepPause").isEnabled());
    EXPECT_TRUE (main->getEdit().isBypassed());
    EXPECT_EQ (button ("pausesRow").getButtonText(), juce::String ("Pauses: off"));
    EXPECT_EQ (main->getHistory().getEntries().size(), 1u) << "applying the project's settings is no new step";
    // Waiting again shows that no delayed step appears afterwards either.
    pump (700);
    EXPECT_EQ (main->getHistory().getEntries().size(), 1u);
}

TEST_F (MainWindowControlsTest, ToolsTabAndPausesRowDriveTheDock)
{
    start();
    auto& section = control ("pauseSection");
    auto& row = button ("pausesRow");
    // Every press of the Tools tab goes through a real click, with the posted click message
    // delivered.
    const auto toolsTab = [this] { click ("toolsTab"); };

    EXPECT_FALSE (main->isDockOpen());
    toolsTab();
    EXPECT_TRUE (main->isDockOpen());
    EXPECT_EQ (main->getFrontTab(), toolTabs::toolsList);
    EXPECT_TRUE (row.isVisible() && control ("toolsList").isVisible());
    toolsTab();
    EXPECT_FALSE (main->isDockOpen());
    EXPECT_FALSE (control ("toolsList").isVisible());

    toolsTab();
    // The Pauses row brings its tab forward: the section shows, the row itself hides, and a Pauses
    // tab appears.
    click ("pausesRow");
    EXPECT_EQ (main->getFrontTab(), toolTabs::pauses);
    EXPECT_TRUE (section.isVisible());
    EXPECT_TRUE (button ("pausesTab").isVisible());
    EXPECT_FALSE (row.isVisible());
    // The section ends at the window's 10-pixel right margin.
    EXPECT_EQ (section.getRight(), main->getWidth() - 10);

    // With a tool in front, Tools brings the list forward; again, it closes the dock.
    toolsTab();
    EXPECT_EQ (main->getFrontTab(), toolTabs::toolsList);
    EXPECT_FALSE (section.isVisible());
    EXPECT_TRUE (row.getToggleState()) << "the Pauses tab stays open";
    toolsTab();
    EXPECT_FALSE (main->isDockOpen());
    EXPECT_FALSE (button ("pausesTab").isVisible());

    // The tab's cross closes it; the list comes forward.
    toolsTab();
    // Clicking the tab brings Pauses forward again; closing it then brings the list forward while
    // the dock stays open.
    click ("pausesTab");
    EXPECT_EQ (main->getFrontTab(), toolTabs::pauses);
    main->openToolTab (toolTabs::pauses, false);
    EXPECT_EQ (main->getFrontTab(), toolTabs::toolsList);
    EXPECT_TRUE (main->isDockOpen());
    EXPECT_FALSE (row.getToggleState());
}

TEST_F (MainWindowControlsTest, NoControlTakesTheKeyboardFocus)
{
    start();
    int checked = 0;
    // The visitor is held in a std::function so that it can call itself on each child.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        if (dynamic_cast<juce::Button*> (&c) != nullptr || dynamic_cast<juce::Slider*> (&c) != nullptr
            || dynamic_cast<juce::ComboBox*> (&c) != nullptr)
        {
            ++checked;
            EXPECT_FALSE (c.getWantsKeyboardFocus()) << c.getComponentID() << " " << c.getName();
        }
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (*main);
    // The output mode choice is visited as well, so it is checked whether or not the walk from the
    // window reaches it.
    visit (main->getOutputModeChoice());
    // The lower bound shows that the walk really reached the window's controls rather than passing
    // with nothing checked.
    EXPECT_GE (checked, 30);
    EXPECT_TRUE (main->getWantsKeyboardFocus()) << "the window keeps it for its shortcuts";
}

TEST_F (MainWindowControlsTest, IconButtonsDrawOnlyTheirIconAtTheSizeOfTheButton)
{
    // The window's own icon buttons, each in the states it shows: no background
    // or outline, and the icon in a centred square of side min (24, W - 6, H - 8).
    // Icons drawn on their 24-unit grid (canvas) lie inside that square; the
    // others fill it.
    start();
    // The Pauses tab is opened so that its buttons get bounds and can be painted.
    main->openToolTab (toolTabs::pauses, true);
    // Buttons that toggle appear once per state, because each state may draw a different icon.
    const struct
    {
        const char* id;
        bool toggled, canvas;
    } cases[] = {
        { "backToStart", false, false }, { "previous", false, false }, { "play", false, false },
        { "next", false, false },        { "stop", false, false },     { "loop", false, false },
        { "loop", true, false },         { "autoThreshold", false, false }, { "autoThreshold", true, false },
        { "thresholdLine", false, true }, { "thresholdLine", true, true }, { "info", true, true },
        { "info", false, true },         { "pausesHeadphones", false, false }, { "pausesHeadphones", true, false },
    };
    for (const auto& c : cases)
    {
        auto& b = button (c.id);
        SCOPED_TRACE (juce::String (c.id) + (c.toggled ? " on" : " off") + " " + b.getBounds().toString());
        EXPECT_TRUE (b.getButtonText().isEmpty());
        ASSERT_FALSE (b.getBounds().isEmpty());

        // No notification, so setting the state only changes how the button paints and does not
        // drive the window.
        b.setToggleState (c.toggled, juce::dontSendNotification);
        const auto image = paintToImage (b);
        const int w = image.getWidth(), h = image.getHeight();

        // Counts the visible pixels in a 2-pixel band along every edge, where a fill or an outline
        // would show.
        int edgeInk = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2)
                    edgeInk += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        EXPECT_EQ (edgeInk, 0) << "no fill and no outline";

        // For a 26 by 26 button the side is min (24, 20, 18), which is 18.
        const float side = std::min ({ 24.0f, (float) w - 6.0f, (float) h - 8.0f });
        const auto square = juce::Rectangle<float> (side, side).withCentre ({ (float) w / 2.0f, (float) h / 2.0f });
        const auto ink = inkBounds (image, 0x40).toFloat();
        ASSERT_FALSE (ink.isEmpty());
        // One pixel of slack allows for anti-aliased edges at the square's border.
        EXPECT_TRUE (square.expanded (1.0f).contains (ink)) << ink.toString() << " in " << square.toString();
        // Icons on their own grid leave some margin and need only reach 60 % of the side; the
        // others must span the side to within 1.5 pixels.
        if (c.canvas)
            EXPECT_GE (std::max (ink.getWidth(), ink.getHeight()), side * 0.6f);
        else
            EXPECT_NEAR (std::max (ink.getWidth(), ink.getHeight()), side, 1.5f);
    }

    EXPECT_EQ (button ("trim").getTooltip(), juce::String ("Also cut the silence before the first word and after the last"));
}

TEST_F (MainWindowControlsTest, TheInfoLineDescribesWhatIsUnderTheMouse)
{
    start();
    DesktopHarness window (*main);
    openSpeech();
    auto& hint = control<juce::Label> ("hint");
    auto& statusLabel = control<juce::Label> ("status");
    // The timer refreshes the line: each move waits until it shows what is
    // expected there (or, when it must stay empty, for a few ticks).
    const auto moveTo = [&] (juce::Point<float> position, const std::function<bool()>& shown)
    {
        window.move (position);
        // With no condition to wait for, a fixed 120 ms pump gives the timer a few ticks to leave
        // the line empty.
        if (shown == nullptr)
            pump (120);
        else
            pumpUntil (shown);
    };
    const auto over = [&] (const char* id, const std::function<bool()>& shown)
    {
        // The control's bounds are converted into the window's coordinates, and the mouse goes to
        // their centre.
        moveTo (main->getLocalArea (&control (id), control (id).getLocalBounds()).getCentre().toFloat(), shown);
    };
    const auto hintStartsWith = [&] (const juce::String& text)
    {
        // The label is captured by reference and the text by value, so the predicate outlives the
        // call that built it.
        return [&hint, text] { return hint.isVisible() && hint.getText().startsWith (text); };
    };

    over ("volume", hintStartsWith (slider ("volume").getTooltip()));
    EXPECT_EQ (hint.getText(), slider ("volume").getTooltip());
    EXPECT_TRUE (hint.isVisible());
    // While a hint shows, the status label is hidden in its place.
    EXPECT_FALSE (statusLabel.isVisible());

    over ("waveform", hintStartsWith ("Click: move the playhead."));
    EXPECT_TRUE (hint.getText().startsWith ("Click: move the playhead. Drag: select, then F keeps")) << hint.getText();

    // Over nothing that explains itself, the status comes back.
    moveTo ({ (float) main->getWidth() / 2.0f, 2.0f }, [&] { return ! hint.isVisible(); });
    EXPECT_FALSE (hint.isVisible());
    EXPECT_TRUE (statusLabel.isVisible());
    EXPECT_TRUE (statusLabel.getText().startsWith ("Muting 7 pauses: "));

    // With the info button off the line stays empty, whatever the mouse is over.
    click ("info");
    // With the info line off there is nothing to wait for, so the move uses the fixed pump.
    over ("volume", nullptr);
    EXPECT_FALSE (hint.isVisible());
    EXPECT_FALSE (statusLabel.isVisible());
}
