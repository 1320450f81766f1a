// The loudness panel: its targets, states and texts, the measurement table
// with its verdicts, the layout, and the presets with their settings value.

#include "panels/LoudnessPanel.h"
#include "panels/LoudnessPanelLayout.h"
#include "support/TestData.h"

#include "PanelTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using vellora::test::control;

// Builds a measurement flagged as measured, so the panel treats it as real figures. The
// short-term, momentary and range values default to -20, -18 and 4 when a case does not care about
// them.
vellora::LoudnessMeasurement figures (float integrated, float truePeak, float shortTerm = -20.0f,
                                      float momentary = -18.0f, float range = 4.0f)
{
    vellora::LoudnessMeasurement m;
    m.measured = true;
    m.integratedLufs = integrated;
    m.truePeakMaxDb = truePeak;
    m.shortTermMaxLufs = shortTerm;
    m.momentaryMaxLufs = momentary;
    m.loudnessRangeLu = range;
    return m;
}

/** A panel with a settings file of its own for the presets. */
struct LoudnessPanelTest : ::testing::Test
{
    // The declaration order sets the teardown order: the panel goes first, then the settings file,
    // then the folder. So the panel's raw settings pointer never outlives the file it points to.
    vellora::test::TempFolder folder;
    std::unique_ptr<SettingsFile> settings;
    LoudnessPanel panel;
    int changes = 0, compares = 0, renders = 0;

    LoudnessPanelTest()
    {
        // Each test gets a settings file in its own temporary folder. Saved presets from one test
        // therefore never reach another.
        settings = std::make_unique<SettingsFile> (folder / "Vellora.settings");
        panel.settings = settings.get();
        // The three callbacks only count their calls. The tests then check how many reports an
        // action made, including none.
        panel.onChange = [this] { ++changes; };
        panel.onCompare = [this] { ++compares; };
        panel.onRender = [this] { ++renders; };
        panel.setSize (420, 560);
    }

    // control() fails the test when the id is missing. That way a renamed control shows up as a
    // failure rather than a crash.
    juce::ComboBox& presets() { return control<juce::ComboBox> (panel, "preset"); }
    juce::Slider& slider (const char* id) { return control<juce::Slider> (panel, id); }
    juce::Button& button (const char* id) { return control<juce::Button> (panel, id); }

    // Synchronous notification runs the combo box's change handling before this returns. The next
    // expectation then sees the chosen preset already applied.
    void choose (int itemId) { presets().setSelectedId (itemId, juce::sendNotificationSync); }

    void storePresets (const juce::String& xml)
    {
        // Writes the raw XML under the same key the panel saves to. Calling updateState afterwards
        // is what lets the test pick these presets from the box.
        settings->setValue ("loudnessPresets", xml);
        panel.updateState();
    }
};
} // namespace

TEST_F (LoudnessPanelTest, AFreshPanel)
{
    // A separate panel with no settings, size or callbacks, so only its defaults are checked.
    LoudnessPanel fresh;
    const auto t = fresh.getTargets();
    // Default targets start with control off, which is why Render reads as not rendered in the
    // summary below.
    EXPECT_TRUE (t.equalsIncludingOn (LoudnessTargets()));
    EXPECT_EQ (t.integrated, -24.0f);
    EXPECT_EQ (t.maxBoost, 18.0f);
    EXPECT_EQ (t.maxCut, 12.0f);

    EXPECT_FALSE (control<juce::Component> (fresh, "render").isEnabled());
    EXPECT_FALSE (control<juce::Component> (fresh, "compare").isEnabled());
    EXPECT_EQ (fresh.getStatusText(), "Open a recording to measure its loudness.");
    EXPECT_EQ (control<juce::ComboBox> (fresh, "preset").getText(), "ATSC A/85: -24 LKFS, -2 dBTP");
    EXPECT_EQ (fresh.getRowStatus(), "Loudness...");
    EXPECT_FALSE (control<juce::Component> (fresh, "cap").isEnabled());
    EXPECT_EQ (fresh.getSummary(), "Loudness (not rendered): -24.0 LUFS integrated, peaks under -2.0 dBTP, "
                                   "evened out (tolerance 2.0 LU)");
}

TEST_F (LoudnessPanelTest, StatesAndTexts)
{
    // Before repaints only the table; the owner refreshes the rest.
    panel.setBefore (figures (-27.84f, -3.0f));
    // -27.84 is shown to one decimal, as -27.8.
    EXPECT_EQ (panel.getRowStatus(), "Loudness: now -27.8 LUFS");
    panel.updateState();
    // setBefore alone leaves the status text stale; only updateState moves it on from the "Open a
    // recording" text.
    EXPECT_EQ (panel.getStatusText(), "Set the targets, then Render. Nothing changes until you do.");
    EXPECT_TRUE (button ("render").isEnabled());
    EXPECT_FALSE (button ("compare").isEnabled());

    // Render: on, "Rendered", the estimate heading, Compare allowed.
    button ("render").triggerClick();
    // Runs the message loop for up to 50 ms so anything the click posted is delivered before the
    // counts are read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (renders, 1);
    EXPECT_TRUE (panel.getTargets().on);
    EXPECT_EQ (button ("render").getButtonText(), "Rendered");
    EXPECT_EQ (panel.getRowStatus(), "Loudness: -24.0 LUFS");
    EXPECT_EQ (panel.getAfterHeading(), "After (est.)");
    EXPECT_EQ (panel.getStatusText(), "Measured on the file as it will be saved (after the cuts and the other tools).");
    panel.setMeasuring (true);
    EXPECT_EQ (panel.getStatusText(), "Measuring the saved result...");
    // The after heading loses "(est.)" once setAfter receives true.
    panel.setAfter (figures (-24.1f, -2.2f), true);
    EXPECT_EQ (panel.getAfterHeading(), "After");

    // Compare, then Render up: Compare goes with it, silently.
    button ("compare").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (compares, 1);
    EXPECT_TRUE (panel.isComparing());
    EXPECT_TRUE (panel.getStatusText().startsWith ("Comparing:"));
    // Clicking Render again switches control off and ends comparing. The compare count stays at 1,
    // so no compare report is made.
    button ("render").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (panel.isComparing());
    EXPECT_EQ (compares, 1) << "releasing Compare with Render reports nothing";

    // The strays label.
    const struct { bool on, tame; int count; const char* text; } strays[] = {
        { true, true, -1, "Tame strays [dB]" },
        { false, true, 3, "Tame strays [dB]" },
        { true, false, 3, "Tame strays [dB]" },
        { true, true, 0, "Strays: 0 down [dB]" },
        { true, true, 7, "Strays: 7 down [dB]" },
    };
    // The count appears only while control is on, strays are tamed and the count is zero or more.
    // A count of -1, control off, or taming off all leave the plain label.
    for (const auto& s : strays)
    {
        auto t = panel.getTargets();
        t.on = s.on;
        t.tameStrays = s.tame;
        panel.setTargets (t);
        panel.setStraysDown (s.count);
        // The label has no id in use here, so it is found by its text, which contains "trays" in
        // every state.
        const auto* label = [&]() -> juce::Label*
        {
            for (auto* child : panel.getChildren())
                if (auto* l = dynamic_cast<juce::Label*> (child); l != nullptr && (l->getText().contains ("trays")))
                    return l;
            return nullptr;
        }();
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getText(), s.text) << s.count << (s.on ? " on" : " off") << (s.tame ? " tame" : "");
    }

    // The cap: off disables its slider and choice, whose choice still counts.
    auto t = panel.getTargets();
    // With the cap off, the cap type is still kept. Here momentary stays chosen even though its
    // combo box is disabled.
    t.shortTermOn = false;
    t.momentary = true;
    panel.setTargets (t);
    EXPECT_FALSE (slider ("cap").isEnabled());
    EXPECT_FALSE (control<juce::ComboBox> (panel, "capType").isEnabled());
    EXPECT_TRUE (panel.getTargets().momentary);

    // Clearing returns both texts to their opening state.
    panel.clearMeasurements();
    EXPECT_EQ (panel.getStatusText(), "Open a recording to measure its loudness.");
    EXPECT_EQ (panel.getRowStatus(), "Loudness...");
}

TEST_F (LoudnessPanelTest, TableAndVerdicts)
{
    using Row = LoudnessTableRow;
    LoudnessTargets t;
    t.truePeak = -2.0f;
    t.integrated = -16.0f;
    t.tolerance = 1.0f;
    t.shortTermOn = true;
    t.momentary = true;
    t.shortTerm = -10.0f;

    // Each case pairs a reading with the expected verdict. For true peak against -2.0, -1.96
    // passes and -1.94 fails. For integrated -16 with tolerance 1, -15.0 passes and -17.1 fails.
    // For the momentary cap of -10, -9.95 passes and -9.8 fails. Rows without a limit give no
    // verdict.
    const struct { Row row; float after; std::optional<bool> verdict; } cases[] = {
        { Row::truePeak, -1.96f, true }, { Row::truePeak, -1.94f, false },
        { Row::integrated, -15.0f, true }, { Row::integrated, -17.1f, false },
        { Row::momentaryMax, -9.95f, true }, { Row::momentaryMax, -9.8f, false },
        { Row::shortTermMax, -5.0f, std::nullopt }, // only the maximum switched on gets a verdict
        { Row::loudnessRange, 30.0f, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (loudnessVerdict (c.row, t, c.after), c.verdict) << (int) c.row << " " << c.after;

    // The cells as drawn.
    panel.setBefore (figures (-100.0f, -6.0f, -20.0f, -18.0f, 0.0f));
    EXPECT_EQ (panel.getCellText (Row::integrated, 0), "-");
    EXPECT_EQ (panel.getRowStatus(), "Loudness: now - LUFS");
    EXPECT_EQ (panel.getCellText (Row::loudnessRange, 0), "0.0");
    EXPECT_EQ (panel.getCellText (Row::truePeak, 0), "-6.0");

    panel.setAfter (figures (-24.0f, -1.96f), false);
    // The after column stays blank while control is off, even though figures were given.
    EXPECT_EQ (panel.getCellText (Row::truePeak, 1), "-") << "After shows only while control is on";

    auto on = panel.getTargets();
    on.on = true;
    on.shortTermOn = true;
    on.momentary = true;
    panel.setTargets (on);
    // -1.96 is drawn as -2.0 and takes the colour of a passing verdict. -1.94, set next, takes the
    // failing colour.
    EXPECT_EQ (panel.getCellText (Row::truePeak, 1), "-2.0");
    EXPECT_EQ (panel.getCellColour (Row::truePeak, 1), juce::Colour (0xff3ddc6a));
    panel.setAfter (figures (-24.0f, -1.94f), false);
    EXPECT_EQ (panel.getCellColour (Row::truePeak, 1), juce::Colour (0xffff783e));
    // With momentary as the cap, the short-term row has no verdict and stays in the panel grey.
    // The before column is always grey.
    EXPECT_EQ (panel.getCellColour (Row::shortTermMax, 1), juce::Colour (0xffc5cacf)) << "momentary is the cap";
    EXPECT_NE (panel.getCellColour (Row::momentaryMax, 1), juce::Colour (0xffc5cacf));
    EXPECT_EQ (panel.getCellColour (Row::truePeak, 0), juce::Colour (0xffc5cacf));
}

TEST_F (LoudnessPanelTest, Layout)
{
    const auto l = layoutLoudnessPanel ({ 0, 0, 420, 560 }, 120);
    const auto column = 120 + 74;
    EXPECT_EQ (l.render, juce::Rectangle<int> (420 - 12 - 104, 11, 104, 28));
    EXPECT_EQ (l.compare.getRight(), l.render.getX() - 6);
    EXPECT_EQ (l.presetLabel.getWidth(), 172);
    for (const auto& slider : { l.truePeak, l.integrated, l.cap, l.tolerance, l.strays })
        EXPECT_EQ (slider.getX(), 12 + column) << "every slider starts at one x";
    EXPECT_EQ (l.capType.getY(), l.cap.getY() + 3);
    EXPECT_EQ (l.capType.getHeight(), 24);
    EXPECT_EQ (l.leveler.getWidth(), (420 - 24) / 2 + 20);
    EXPECT_EQ (l.table.getHeight(), 142);
    EXPECT_TRUE (l.statusVisible);
    EXPECT_EQ (l.status.getHeight(), 40);

    // The narrowest label column is 172.
    EXPECT_EQ (layoutLoudnessPanel ({ 0, 0, 420, 560 }, 20).truePeak.getX(), 12 + 172);

    // Less than 20 pixels under the table: no status line.
    const auto bottomOfTable = l.table.getBottom() + 4 + 10;
    EXPECT_FALSE (layoutLoudnessPanel ({ 0, 0, 420, bottomOfTable + 19 }, 120).statusVisible);
    EXPECT_TRUE (layoutLoudnessPanel ({ 0, 0, 420, bottomOfTable + 20 }, 120).statusVisible);

    // A tiny panel squeezes rows instead of overlapping them.
    const auto tiny = layoutLoudnessPanel ({ 0, 0, 10, 10 }, 120);
    EXPECT_TRUE (tiny.table.isEmpty());
    EXPECT_FALSE (tiny.statusVisible);
}

TEST_F (LoudnessPanelTest, BuiltInPresetsMatchAndApply)
{
    EXPECT_EQ (presets().getText(), "ATSC A/85: -24 LKFS, -2 dBTP");
    // Moving one slider by 0.1 is enough to leave the built-in match: the box shows Custom and one
    // change is reported.
    slider ("integrated").setValue (-23.9, juce::sendNotificationSync);
    EXPECT_EQ (presets().getText(), "Custom");
    EXPECT_EQ (changes, 1);

    // Podcast matches whatever the cap, leveler, gate and strays say.
    auto t = panel.getTargets();
    t.integrated = -16.0f;
    t.truePeak = -1.0f;
    t.shortTermOn = true;
    t.evenOut = false;
    t.gate = false;
    t.strayDb = 9.0f;
    // Only integrated and true peak decide a built-in match. The cap switch, evening out, gate and
    // stray level set here do not stop Podcast from matching.
    panel.setTargets (t);
    EXPECT_EQ (presets().getText(), "Podcast: -16 LUFS, -1 dBTP");
    EXPECT_EQ (panel.getPresetName(), "Podcast");

    // Choosing EBU R128 changes only the two targets, reports once, keeps Render.
    panel.setBefore (figures (-20.0f, -3.0f));
    // Render is switched on without notification, so no render is reported, yet control counts as
    // on.
    button ("render").setToggleState (true, juce::dontSendNotification);
    changes = 0;
    // Item 2 is EBU R128 here. Choosing it rewrites only the two targets and keeps control and the
    // other settings.
    choose (2);
    const auto after = panel.getTargets();
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (after.integrated, -23.0f);
    EXPECT_EQ (after.truePeak, -1.0f);
    EXPECT_TRUE (after.on);
    EXPECT_TRUE (after.shortTermOn);
    EXPECT_FALSE (after.evenOut);
    EXPECT_EQ (after.strayDb, 9.0f);
    EXPECT_EQ (presets().getText(), "EBU R128: -23 LUFS, -1 dBTP");
    EXPECT_EQ (panel.getPresetName(), "EBU R128");
}

TEST_F (LoudnessPanelTest, UserPresetsAreSavedReplacedAndDeleted)
{
    // The fixture's settings file starts with no presets.
    EXPECT_TRUE (panel.loadPresets().empty());

    // The Save dialog offers the matching preset's short name, or "My targets".
    choose (LoudnessPanel::saveItemId);
    // Choosing Save opens a modal AlertWindow. The test reads its name field and closes it with
    // result 0, which acts as Cancel.
    auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "ATSC A/85");
    dialog->exitModalState (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (panel.loadPresets().empty()) << "Cancel saves nothing";

    slider ("integrated").setValue (-20.0, juce::sendNotificationSync);
    choose (LoudnessPanel::saveItemId);
    dialog = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (dialog, nullptr);
    // After the slider moves to -20, no preset matches, so the offered name falls back to "My
    // targets".
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "My targets");
    dialog->exitModalState (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // Saved twice under one name typed with blanks: one preset, trimmed, at the end.
    panel.saveDialogFinished (1, "  Mine  ");
    slider ("tolerance").setValue (3.0, juce::sendNotificationSync);
    panel.saveDialogFinished (1, "Other");
    slider ("tolerance").setValue (4.0, juce::sendNotificationSync);
    panel.saveDialogFinished (1, "  Mine  ");
    panel.saveDialogFinished (1, "   ");
    panel.saveDialogFinished (0, "Cancelled");
    auto saved = panel.loadPresets();
    ASSERT_EQ (saved.size(), 2u);
    EXPECT_EQ (saved[0].name, "Other");
    EXPECT_EQ (saved[1].name, "Mine");
    EXPECT_EQ (saved[1].targets.tolerance, 4.0f);
    EXPECT_EQ (presets().getText(), "Mine");
    // Stored values are written with one decimal, so -20 becomes "-20.0".
    EXPECT_TRUE (settings->getValue ("loudnessPresets").contains ("name=\"Mine\" integrated=\"-20.0\""));

    // Choosing a user preset applies it.
    choose (LoudnessPanel::firstUserPresetId);
    EXPECT_EQ (panel.getTargets().tolerance, 3.0f);

    // Two presets with equal targets: the box shows the later, the name is the earlier.
    panel.saveDialogFinished (1, "Twin");
    EXPECT_EQ (presets().getSelectedId(), LoudnessPanel::firstUserPresetId + 2);
    EXPECT_EQ (panel.getPresetName(), "Other");

    // Deleting asks nothing and reports no change; the last one takes the heading with it.
    changes = 0;
    // Each delete removes the first user preset, so three deletes empty the list. None of them
    // calls onChange.
    for (int i = 0; i < 3; ++i)
        choose (LoudnessPanel::firstDeleteItemId);
    EXPECT_TRUE (panel.loadPresets().empty());
    EXPECT_EQ (changes, 0);
    bool heading = false, deleteMenu = false;
    // Once no user presets are left, neither the "Your presets" heading nor the delete submenu
    // remains in the menu.
    for (juce::PopupMenu::MenuItemIterator it (*presets().getRootMenu()); it.next();)
    {
        heading = heading || it.getItem().text == "Your presets";
        deleteMenu = deleteMenu || it.getItem().text == "Delete a Preset";
    }
    EXPECT_FALSE (heading);
    EXPECT_FALSE (deleteMenu);
}

TEST_F (LoudnessPanelTest, StoredPresetsAreReadSafely)
{
    // One preset has no name. One has only a name. One has non-finite numbers and a gate of 0. One
    // is louder than the integrated slider allows.
    storePresets ("<LoudnessPresets>"
                  "<Preset integrated=\"-20\"/>"
                  "<Preset name=\"Only a name\"/>"
                  "<Preset name=\"Broken\" integrated=\"nan\" truePeak=\"inf\" tolerance=\"-inf\" strayDb=\"1e999\" gate=\"0\"/>"
                  "<Preset name=\"Loud\" integrated=\"-5\" shortTermOn=\"1\"/>"
                  "</LoudnessPresets>");
    const auto presetsRead = panel.loadPresets();
    // The nameless preset is dropped. "Only a name" becomes index 0 and takes every default.
    ASSERT_EQ (presetsRead.size(), 3u) << "a preset without a name is skipped";
    EXPECT_TRUE (presetsRead[0].targets.equalsIncludingOn (LoudnessTargets()));

    const auto& broken = presetsRead[1].targets;
    // Each non-finite value falls back to its default: -24, -2, 2 and 4. The valid gate="0" is
    // still read as off.
    EXPECT_EQ (broken.integrated, -24.0f);
    EXPECT_EQ (broken.truePeak, -2.0f);
    EXPECT_EQ (broken.tolerance, 2.0f);
    EXPECT_EQ (broken.strayDb, 4.0f);
    EXPECT_FALSE (broken.gate);

    EXPECT_EQ (presetsRead[2].targets.integrated, -5.0f) << "not clamped when read";
    // Applying "Loud" passes -5 through the slider, which limits it to -10.
    choose (LoudnessPanel::firstUserPresetId + 2);
    EXPECT_EQ (panel.getTargets().integrated, -10.0f) << "the slider limits it when applied";

    // No settings: no user presets, the Save item greyed.
    panel.settings = nullptr;
    panel.updateState();
    EXPECT_TRUE (panel.loadPresets().empty());
    EXPECT_FALSE (presets().isItemEnabled (LoudnessPanel::saveItemId));
}
