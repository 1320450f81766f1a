// The clean tools in the main window, in process, on a recording with two
// inserted clicks: the Clicks row, tab and panel as the clean-up analysis
// delivers, the switch as an undo step kept in the recording's memory, the
// sensitivity moving the marks and kept in the settings file, the headphones
// and "Play only these" and what closing a tab turns off, stepping, the
// colour key, the render settings and the export report's lines.

#include "app/MainComponent.h"
#include "MainComponentFixture.h"
#include "model/RecordingMemory.h"
#include "support/ClickFixture.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

//==============================================================================
/** Reaches the clean tools' state in the main window. */
struct MainComponentCleanToolsProbe
{
    static MainComponent::CleanToolSlot& slot (MainComponent& m, int id) { return *m.cleanSlots[(std::size_t) id]; }
    static CleanupPanel& panel (MainComponent& m, int id = cleanClicks) { return slot (m, id).panel; }
    static RenderSettings renderSettings (MainComponent& m) { return m.buildRenderSettings(); }
    static ListenTarget listenTarget (MainComponent& m) { return m.getListenTarget(); }
    static std::vector<Interval> playOnlyMarks (MainComponent& m) { return m.getPlayOnlyMarks(); }
    static bool exportActive (MainComponent& m, int id) { return m.isCleanToolActive (id); }
    static juce::String exportLine (MainComponent& m, int id) { return m.getCleanToolDockStatus (id); }
    static SessionSettings capture (MainComponent& m) { return m.captureSettings(); }
    static void apply (MainComponent& m, const SessionSettings& s) { m.applySettings (s); }
    static void timerTick (MainComponent& m) { m.timerCallback(); }
    static std::int64_t stopPosition (MainComponent& m) { return m.transportCommands.getStopPosition(); }
    static void stopPlayback (MainComponent& m) { m.stopPlayback(); }
    static juce::Component* panelOfTab (MainComponent& m, ToolTabId tab) { return m.getToolPanel (tab); }
    static ColourKey& colourKey (MainComponent& m) { return m.colourKey; }
    static juce::String status (MainComponent& m) { return m.statusLabel.getText(); }
    static void stopListening (MainComponent& m) { m.stopListening(); }
};

namespace
{
using namespace vellora::test;
using Probe = MainComponentCleanToolsProbe;

constexpr int cleanupTimeoutMs = 60000;
const ToolTabId clicksTab = toolTabs::firstCleanTool + cleanClicks;

struct MainComponentCleanToolsTest : MainComponentToolTest<Probe>
{
    juce::File recording = files / "talk with clicks.wav";

    MainComponentCleanToolsTest() { main = std::make_unique<MainComponent>(); }

    CleanupPanel& panel (int id = cleanClicks) { return Probe::panel (*main, id); }
    MainComponent::ToolRow& row (int id = cleanClicks) { return Probe::slot (*main, id).row; }

    /** Opens the recording with the clicks and waits for the clean-up features. */
    void openAndWait()
    {
        ASSERT_TRUE (writeSpeechWithClicks (recording));
        main->openRecording (recording);
        ASSERT_TRUE (pumpUntil ([&] { return main->getCleanupFeatures() != nullptr; }, cleanupTimeoutMs));
    }

    /** Opens the Clicks tab the way the user does: the Tools tab, then the row. */
    void openClicksTab()
    {
        if (! main->isDockOpen())
            click (controlIn (*main, "toolsTab"));
        click (row());
        ASSERT_EQ (main->getFrontTab(), clicksTab);
    }

    const MarkList& marks() { return main->getClickMap()->stretches; }
};
} // namespace

TEST_F (MainComponentCleanToolsTest, ClicksAreFoundShownAndRepairedAsAnUndoStep)
{
    EXPECT_EQ (row().getButtonText(), "Clicks...");
    EXPECT_EQ (control<juce::Label> ("toolStatus").getText(), "Open a recording to use this.");
    EXPECT_EQ (panel().getSettings().A, 50.0f);

    ASSERT_TRUE (writeSpeechWithClicks (recording));
    main->openRecording (recording);
    ASSERT_TRUE (pumpUntil ([&] { return main->isCleanupRunning(); }, analysisTimeoutMs));
    EXPECT_EQ (row().getButtonText(), "Clicks...");
    EXPECT_EQ (control<juce::Label> ("toolStatus").getText(), "Listening to the recording...");
    ASSERT_TRUE (pumpUntil ([&] { return main->getCleanupFeatures() != nullptr; }, cleanupTimeoutMs));

    // Both inserted clicks are marked; the row counts them in the colour of marks left alone.
    ASSERT_NE (main->getClickMap(), nullptr);
    for (const auto at : insertedClicks)
    {
        bool covered = false;
        for (const auto& [start, end] : marks())
            covered = covered || (start <= at && at < end);
        EXPECT_TRUE (covered) << at;
    }
    const auto n = juce::String ((int) marks().size());
    EXPECT_EQ (row().getButtonText(), "Clicks: " + n + " found");
    EXPECT_EQ (row().findColour (juce::TextButton::textColourOffId).getARGB(), 0xfff6b99au);
    EXPECT_TRUE (row().getTooltip().startsWith ("Found " + n + " clicks, left as they are. Find the wet ticks"));
    EXPECT_FALSE (Probe::exportActive (*main, cleanClicks));

    // The Tools tab and the Clicks row bring the panel forward; the key names the marks.
    openClicksTab();
    EXPECT_TRUE (panel().isVisible());
    EXPECT_TRUE (Probe::slot (*main, cleanClicks).tab.isVisible());
    EXPECT_TRUE (row().getToggleState());
    EXPECT_TRUE (keyNames().contains ("Click")) << keyNames();
    EXPECT_FALSE (keyNames().contains ("Click (repaired)"));

    // "Repair clicks": the snapshot repairs, the row, the key and the export report say so.
    click (control ("switch"));
    auto settings = Probe::renderSettings (*main);
    EXPECT_TRUE (settings.clean[cleanClicks].On);
    EXPECT_EQ (settings.clickMap, main->getClickMap());
    EXPECT_TRUE (main->getPlaybackSettings().clean[cleanClicks].On) << "playback was rebuilt with it";
    EXPECT_EQ (row().getButtonText(), "Clicks: repairing " + n);
    EXPECT_EQ (row().findColour (juce::TextButton::textColourOffId).getARGB(), 0xffb1b9f9u);
    EXPECT_TRUE (keyNames().contains ("Click (repaired)")) << keyNames();
    EXPECT_TRUE (Probe::exportActive (*main, cleanClicks));
    EXPECT_EQ (Probe::exportLine (*main, cleanClicks), "Repairing " + n + " clicks");

    // It is an undo step; the window's Ctrl+Z takes it back.
    ASSERT_TRUE (pumpUntil ([&] { return lastStep() == "Repair clicks on"; })) << lastStep();
    EXPECT_TRUE (main->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (panel().getSettings().On);
    EXPECT_FALSE (Probe::renderSettings (*main).clean[cleanClicks].On);
    EXPECT_EQ (row().getButtonText(), "Clicks: " + n + " found");

    // Switched on again, the recording's memory keeps it.
    click (control ("switch"));
    const auto memoryFile = RecordingMemory::fileFor (recording, data.get());
    EXPECT_TRUE (pumpUntil ([&] { return memoryFile.loadFileAsString().contains ("cleanclicksOn=\"1\""); }))
        << memoryFile.loadFileAsString();
}

TEST_F (MainComponentCleanToolsTest, SensitivityMovesTheMarksAndIsKeptInTheSettingsFile)
{
    openAndWait();
    openClicksTab();
    const auto atFifty = main->getClickMap();
    auto& sensitivity = control<juce::Slider> ("sensitivity");

    // A move that marks the same clicks keeps the map, so playback need not change.
    const auto features = main->getCleanupFeatures();
    int same = -1;
    for (int value = 49; value >= 40 && same < 0; --value)
        if (vellora::computeClickMap (features, (float) value)->sameMarksAs (*atFifty))
            same = value;
    ASSERT_GE (same, 0) << "some nearby sensitivity marks the same clicks";
    sensitivity.setValue (same, juce::sendNotificationSync);
    EXPECT_EQ (main->getClickMap(), atFifty);
    EXPECT_EQ (main->getSettingsFile().getDoubleValue ("cleanclicksA"), (double) same);

    // The highest sensitivity finds more; the panel and the row follow at once.
    sensitivity.setValue (100.0, juce::sendNotificationSync);
    ASSERT_NE (main->getClickMap(), atFifty);
    const auto more = (int) marks().size();
    EXPECT_GT (more, (int) atFifty->stretches.size());
    EXPECT_EQ (row().getButtonText(), "Clicks: " + juce::String (more) + " found");
    EXPECT_TRUE (control<juce::Label> ("toolStatus").getText().startsWith ("Found " + juce::String (more) + " clicks"));
    EXPECT_EQ (main->getSettingsFile().getDoubleValue ("cleanclicksA"), 100.0);
    EXPECT_FALSE (main->getSettingsFile().containsKey ("cleanclicksOn")) << "the switch is the recording's";

    // A new window starts from the stored sensitivity, switched off.
    main.reset();
    main = std::make_unique<MainComponent>();
    EXPECT_EQ (panel().getSettings().A, 100.0f);
    EXPECT_FALSE (panel().getSettings().On);
}

TEST_F (MainComponentCleanToolsTest, HeadphonesPlayOnlyStepsAndClosingTheTab)
{
    openAndWait();
    openClicksTab();
    const auto clicks = marks();
    ASSERT_GE (clicks.size(), 2u);

    click (control ("listen"));
    EXPECT_EQ (Probe::listenTarget (*main), listenClicks);
    EXPECT_TRUE (Probe::status (*main).startsWith ("Hearing only the clicks being removed")) << Probe::status (*main);

    click (control ("playOnly"));
    const auto played = Probe::playOnlyMarks (*main);
    ASSERT_EQ (played.size(), clicks.size());
    EXPECT_EQ (played.front().start, clicks.front().first);
    EXPECT_EQ (played.back().end, clicks.back().second);

    // Reset Clip lets go of the headphones.
    Probe::stopListening (*main);
    EXPECT_FALSE (panel().isListening());
    EXPECT_EQ (Probe::listenTarget (*main), listenNone);

    // Closing the tab lets go of "Play only these" as well.
    click (control ("listen"));
    main->openToolTab (clicksTab, false);
    EXPECT_FALSE (panel().isListening());
    EXPECT_FALSE (panel().isPlayingOnlyMarks());
    EXPECT_EQ (Probe::listenTarget (*main), listenNone);
    EXPECT_TRUE (Probe::playOnlyMarks (*main).empty());

    // Next plays the first click up to its end; the step text follows the playhead.
    main->openToolTab (clicksTab, true);
    click (control ("nextMark"));
    EXPECT_EQ (Probe::stopPosition (*main), clicks.front().second);
    Probe::timerTick (*main);
    EXPECT_EQ (panel().getStepIndex(), 0);
    EXPECT_TRUE (control<juce::Label> ("stepText").getText().endsWith ("1 of " + juce::String ((int) clicks.size())))
        << control<juce::Label> ("stepText").getText();
    Probe::stopPlayback (*main);
    click (control ("nextMark"));
    EXPECT_EQ (Probe::stopPosition (*main), clicks[1].second);
    Probe::stopPlayback (*main);
}

TEST_F (MainComponentCleanToolsTest, TheOldestOfFourTabsClosesWithItsHeadphones)
{
    openAndWait();
    openClicksTab();
    click (control ("listen"));
    ASSERT_EQ (Probe::listenTarget (*main), listenClicks);

    main->openToolTab (toolTabs::loudness, true);
    main->openToolTab (toolTabs::sibilance, true);
    EXPECT_TRUE (panel().isListening()) << "three tabs: all stay";
    main->openToolTab (toolTabs::pauses, true);
    EXPECT_FALSE (Probe::slot (*main, cleanClicks).tab.isVisible());
    EXPECT_FALSE (panel().isListening());
    EXPECT_EQ (Probe::listenTarget (*main), listenNone);
    EXPECT_FALSE (Probe::slot (*main, cleanClicks).tabOpen);
}

TEST_F (MainComponentCleanToolsTest, ToolsOutOfTheDockStayOffAndOutOfTheReport)
{
    openAndWait();

    // Reverb, EQ, tone and boxiness have no tab; theirs cannot be opened.
    const auto inDock = [] (int id) {
        return id != cleanReverb && id != cleanEq && id != cleanTone && id != cleanBoxiness;
    };
    for (int id = 0; id < numCleanTools; ++id)
        EXPECT_EQ (Probe::panelOfTab (*main, toolTabs::firstCleanTool + id) != nullptr, inDock (id)) << id;
    main->openToolTab (toolTabs::firstCleanTool + cleanEq, true);
    EXPECT_FALSE (main->isDockOpen());

    // Every block switched on (as a project or the memory may say): the
    // snapshot carries only the tools in the dock.
    auto s = Probe::capture (*main);
    for (auto& block : s.clean)
        block.On = true;
    Probe::apply (*main, s);
    for (int id = 0; id < numCleanTools; ++id)
    {
        EXPECT_TRUE (panel (id).getSettings().On) << id;
        EXPECT_EQ (Probe::renderSettings (*main).clean[(std::size_t) id].On, inDock (id)) << id;
    }
    for (const auto id : { cleanReverb, cleanEq, cleanTone, cleanBoxiness })
        EXPECT_FALSE (Probe::exportActive (*main, id)) << id;
    EXPECT_TRUE (Probe::exportActive (*main, cleanClicks));

    // The captured blocks are the panels' own, so an undo step holds them whole.
    const auto back = Probe::capture (*main);
    for (int id = 0; id < numCleanTools; ++id)
        EXPECT_TRUE (cleanToolSettingsEqual (back.clean[(std::size_t) id], s.clean[(std::size_t) id])) << id;

    // Opening again switches every tool off and takes the EQ fixes back to the automatic voice.
    main->openRecording (recording);
    for (int id = 0; id < numCleanTools; ++id)
        EXPECT_FALSE (panel (id).getSettings().On) << id;
    EXPECT_EQ (panel (cleanMush).getSettings().C, 0.0f);
    EXPECT_EQ (row().getButtonText(), "Clicks...");
}

TEST_F (MainComponentCleanToolsTest, ThePlosivesBelowRowNamesTheVoicesFrequencyAtItsLowest)
{
    const auto below = [&] { return dynamic_cast<juce::Slider*> (findById (panel (cleanPlosives), "below")); };
    ASSERT_NE (below(), nullptr);
    EXPECT_EQ (below()->getTextFromValue (50.0), "Auto") << "no voice known yet";
    EXPECT_EQ (below()->getTextFromValue (120.0), "120 Hz");

    // A picked voice (held in the EQ fixes' C, its last digit) sets the plosive band's top.
    struct Case
    {
        float c;
        const char* shown;
    };
    for (const auto& c : { Case { 1.0f, "Auto 150 Hz" }, Case { 3.0f, "Auto 200 Hz" }, Case { 16.0f, "Auto 250 Hz" },
                           Case { 0.0f, "Auto" } })
    {
        auto s = Probe::capture (*main);
        s.clean[cleanMush].C = c.c;
        Probe::apply (*main, s);
        EXPECT_EQ (below()->getTextFromValue (50.0), c.shown) << c.c;
    }

    // Auto with the clean-up analysis in: the voice it hears, always with a frequency.
    openAndWait();
    EXPECT_TRUE (below()->getTextFromValue (50.0).startsWith ("Auto 1")
                 || below()->getTextFromValue (50.0).startsWith ("Auto 2")) << below()->getTextFromValue (50.0);
    EXPECT_TRUE (below()->getTextFromValue (50.0).endsWith (" Hz"));
}
