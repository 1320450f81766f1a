// The main component's menus, keys and ways of opening files in process,
// under the display: what the menus offer as the state changes, the keys
// that edit and undo, the recent list, dropped files, the Open dialog, an
// export from its menu command to the checked file on disk, and what the
// timer keeps up to date.

#include "MainComponentTestSupport.h"
#include "app/ExportDialog.h"
#include "app/MainComponent.h"
#include "model/RecordingMemory.h"
#include "render/RecordingFormats.h"
#include "support/TestData.h"
#include "ui/HistoryList.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace
{
using namespace vellora::test;
namespace ids = commandIds;

using KP = juce::KeyPress;
// Each plain key carries its character as the text character and no modifiers, while the Ctrl keys
// below pass 0 as the text character; G and F are keys the window is expected to take even with no
// recording open.
const KP keyG ('g', 0, 'g'), keyF ('f', 0, 'f');
// Ctrl+Shift+Z is one of the two redo keys the undo test presses; the other, Ctrl+Y, is built
// where it is used.
const KP ctrlZ ('z', juce::ModifierKeys::ctrlModifier, 0), ctrlShiftZ ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);
const KP ctrlS ('s', juce::ModifierKeys::ctrlModifier, 0), ctrlO ('o', juce::ModifierKeys::ctrlModifier, 0);
// Ctrl+Shift+E brings up the Export dialog in the export test, and is among the keys that must do
// nothing while nothing is open.
const KP ctrlShiftE ('e', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);

/** The item of a menu (or of its submenus) with an id; null when there is none. */
const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, int id)
{
    // The iterator searches recursively, so items inside submenus are found too, and the first
    // item with the id in walk order is returned.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id)
            return &it.getItem();
    return nullptr;
}

/** The submenu of a menu with a text; null when there is none. */
const juce::PopupMenu* findSubMenu (const juce::PopupMenu& menu, const juce::String& text)
{
    // Unlike findItem, only the top level is walked, so a submenu is found only in the menu that
    // holds it directly; an item with the text but no submenu is passed over.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text && it.getItem().subMenu != nullptr)
            return it.getItem().subMenu.get();
    return nullptr;
}

/** The file dialog on screen with a title, once it has come up; null when none came. */
juce::FileChooserDialogBox* waitForFileDialog (const juce::String& title)
{
    juce::FileChooserDialogBox* box = nullptr;
    // The dialog comes up after the key or command is handled, so messages are pumped for up to 3
    // s; the lookup is stored in box on every try, so a timeout returns null.
    pumpUntil ([&] { return (box = findWindow<juce::FileChooserDialogBox> (title)) != nullptr; }, 3000);
    return box;
}

/** Picks a file in a file dialog as typing its name and pressing the dialog's button does. */
void choose (juce::FileChooserDialogBox& box, const juce::File& file)
{
    auto* browser = findChild<juce::FileBrowserComponent> (box);
    ASSERT_NE (browser, nullptr);
    // The root is set before the file name so the name is taken inside the target's folder, as
    // typing a bare name into the dialog would be.
    browser->setRoot (file.getParentDirectory());
    browser->setFileName (file.getFileName());
    // Result 1 stands for the dialog's confirm button; posted messages are then delivered so the
    // chooser's callback runs, and the short pump lets the work it starts begin.
    box.exitModalState (1);
    deliverPostedMessages();
    pump (50);
}

/** The title of the alert on screen; empty when none. */
juce::String alertTitle()
{
    auto* alert = currentAlert();
    // An empty title when no alert is up lets the drop cases compare with "" to mean no message at
    // all.
    return alert != nullptr ? alert->getName() : juce::String();
}

//==============================================================================
struct CommandsTest : ::testing::Test
{
    // Members are constructed in declaration order, so the look, the data folder and the temporary
    // folder exist before the constructor body makes the window.
    ScopedLook look;
    ScopedDataFolder data;
    TempFolder files;
    std::unique_ptr<MainComponent> main;

    CommandsTest() { main = std::make_unique<MainComponent>(); }

    ~CommandsTest() override
    {
        // The window goes first, while the folders it may be writing into still exist, and any
        // alert a test leaves up (the last question in the failed-recent test) is then closed so
        // none outlives the test.
        main.reset();
        dismissAlerts();
    }

    /** A copy of the speech recording in the test's own folder. */
    juce::File speechCopy (const juce::String& name) const
    {
        const auto file = files / name;
        file.getParentDirectory().createDirectory();
        // A subfolder in the name, as in "shows/a.wav", is created first; an existing file is not
        // copied over, so asking twice for one name returns the same file, including one a test
        // has since overwritten.
        if (! file.existsAsFile())
            dataFile ("speech-48k-mono.wav").copyFileTo (file);
        return file;
    }

    void waitUntilOpen (const juce::File& file)
    {
        // Checking the file as well as the analysis means an earlier recording that is already
        // analysed does not end the wait for a newly opened one.
        ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed() && main->getRecordingFile() == file; }, analysisTimeoutMs))
            << file.getFullPathName();
    }

    void openAndWait (const juce::File& file)
    {
        main->openRecording (file);
        waitUntilOpen (file);
    }

    // The cast is dereferenced unchecked, so the "waveform" id must name a WaveformView.
    WaveformView& waveform() { return *dynamic_cast<WaveformView*> (findById (*main, "waveform")); }

    /** Drags over the waveform from one time to another, in seconds of the recording. */
    void select (double fromSeconds, double toSeconds)
    {
        auto& view = waveform();
        const auto y = view.levelToY (-10.0f);
        // Seconds become frames at 48 kHz, the rate of the copied speech file: select (2.0, 4.0)
        // drags from frame 96000 to 192000 at the height of -10 dB.
        const juce::Point<float> from (view.frameToX (fromSeconds * 48000.0), y), to (view.frameToX (toSeconds * 48000.0), y);
        view.mouseDown (mouseEventAt (view, from, juce::ModifierKeys::leftButtonModifier, 1));
        // The drag and the release carry the press point, so the view sees one gesture from press
        // to release.
        view.mouseDrag (mouseEventAt (view, to, juce::ModifierKeys::leftButtonModifier, 1, from));
        view.mouseUp (mouseEventAt (view, to, {}, 1, from));
    }

    // The result says whether the window took the key, which the tests check for bound keys and
    // for an unbound one.
    bool press (const KP& key) { return main->keyPressed (key); }

    // This refers to the live list in the edit; tests copy it when they need to compare with a
    // later state.
    const std::vector<Interval>& removed() const { return main->getEdit().getHandEdits().removeRanges.intervals(); }

    // The menu is rebuilt from the window's current state on each call, so enablement, ticks and
    // texts are read as they are now.
    juce::PopupMenu menu (int index) { return main->getMenuForIndex (index, mainMenus::getMenuBarNames()[index]); }

    bool isEnabled (int menuIndex, int id)
    {
        const auto m = menu (menuIndex);
        const auto* item = findItem (m, id);
        // A missing item counts as disabled, so a check for enabled fails rather than crashing.
        return item != nullptr && item->isEnabled;
    }

    juce::String textOf (int menuIndex, int id)
    {
        const auto m = menu (menuIndex);
        const auto* item = findItem (m, id);
        // "(none)" is a text no real item has, so a missing item fails any comparison with an
        // expected name.
        return item != nullptr ? item->text : juce::String ("(none)");
    }
};
} // namespace

//==============================================================================
TEST_F (CommandsTest, NothingOpenGreysTheWorkCommandsAndTheirKeysDoNothing)
{
    for (const auto id : { ids::saveProject, ids::saveProjectAs, ids::exportAudio })
        EXPECT_FALSE (isEnabled (mainMenus::fileMenu, id)) << id;
    EXPECT_TRUE (isEnabled (mainMenus::fileMenu, ids::open));
    EXPECT_EQ (textOf (mainMenus::editMenu, ids::undo), "Undo");
    EXPECT_FALSE (isEnabled (mainMenus::editMenu, ids::undo));
    EXPECT_EQ (findSubMenu (menu (mainMenus::editMenu), "History"), nullptr);
    EXPECT_FALSE (isEnabled (mainMenus::playbackMenu, ids::play));
    EXPECT_TRUE (isEnabled (mainMenus::playbackMenu, ids::hearCuts));

    // The keys are taken, and nothing comes of them.
    for (const auto& key : { ctrlS, ctrlShiftE, keyF, keyG, ctrlZ })
        EXPECT_TRUE (press (key)) << key.getTextDescription();
    // An unbound key comes back untaken, which shows the true results above come from the bindings
    // and not from every key being swallowed.
    EXPECT_FALSE (press (KP ('x', 0, 'x')));
    pump (100);
    EXPECT_EQ (currentAlert(), nullptr);
    // A file chooser or the Export dialog would count as a modal component here; none may have
    // been started.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (findWindow<juce::DialogWindow> ("Export"), nullptr);
    EXPECT_TRUE (main->getHistory().getEntries().empty());

    // Every command of the work without a recording: nothing breaks.
    for (const auto id : { ids::saveProject, ids::exportAudio, ids::saveProjectAs, ids::undo, ids::redo, ids::resetClip,
                           ids::keepCutSection, ids::removeSelection, ids::play, ids::backToStart, ids::stop,
                           ids::nextSection, ids::previousSection, ids::loop, 900, 1005, 777 })
        main->menuItemSelected (id, 0);
    // After every command, bare numeric ids included, the only requirement is that no dialog was
    // left waiting.
    pump (100);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (CommandsTest, GRemovesTheSelectionCtrlZBringsItBackAndTheMenusSayWhat)
{
    openAndWait (speechCopy ("talk.wav"));
    EXPECT_TRUE (isEnabled (mainMenus::fileMenu, ids::saveProject));
    EXPECT_TRUE (isEnabled (mainMenus::fileMenu, ids::exportAudio));
    EXPECT_TRUE (isEnabled (mainMenus::playbackMenu, ids::play));
    // With a recording open, the History submenu appears in the Edit menu, where it was absent
    // before.
    EXPECT_NE (findSubMenu (menu (mainMenus::editMenu), "History"), nullptr);

    select (2.0, 4.0);
    ASSERT_TRUE (press (keyG));
    ASSERT_EQ (removed().size(), 1u);
    // The drag was given in pixels, so each end is checked to within 0.05 s, 2400 frames at 48
    // kHz, rather than exactly.
    EXPECT_NEAR ((double) removed()[0].start / 48000.0, 2.0, 0.05);
    EXPECT_NEAR ((double) removed()[0].end / 48000.0, 4.0, 0.05);

    // Undo records the change as its own step first, then goes back before it.
    ASSERT_TRUE (press (ctrlZ));
    EXPECT_TRUE (removed().empty());
    // Two entries remain after the undo; index 1 holds the removal, and the Redo item is named
    // after it while Undo, with nothing earlier to go back to, is bare and disabled.
    ASSERT_EQ (main->getHistory().getEntries().size(), 2u);
    const auto step = main->getHistory().getEntries()[1].description;
    EXPECT_EQ (textOf (mainMenus::editMenu, ids::undo), "Undo");
    EXPECT_FALSE (isEnabled (mainMenus::editMenu, ids::undo));
    EXPECT_EQ (textOf (mainMenus::editMenu, ids::redo), "Redo " + step);
    EXPECT_TRUE (isEnabled (mainMenus::editMenu, ids::redo));

    // Both redo keys go forward again.
    ASSERT_TRUE (press (ctrlShiftZ));
    EXPECT_EQ (removed().size(), 1u);
    EXPECT_EQ (textOf (mainMenus::editMenu, ids::undo), "Undo " + step);
    EXPECT_EQ (textOf (mainMenus::editMenu, ids::redo), "Redo");
    press (ctrlZ);
    // Ctrl+Y after an undo must redo just as Ctrl+Shift+Z did.
    press (KP ('y', juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ (removed().size(), 1u);

    // Reset Clip returns to the opening state as one more step.
    EXPECT_TRUE (isEnabled (mainMenus::editMenu, ids::resetClip));
    main->menuItemSelected (ids::resetClip, mainMenus::editMenu);
    EXPECT_TRUE (removed().empty());
    EXPECT_EQ (main->getHistory().getEntries().back().description, "Reset clip");
    // Once the edit equals the opening state again, Reset Clip disables itself.
    EXPECT_FALSE (isEnabled (mainMenus::editMenu, ids::resetClip));
}

TEST_F (CommandsTest, TheHistoryListJumpsOnlyWhileTheWindowLives)
{
    openAndWait (speechCopy ("talk.wav"));
    select (2.0, 4.0);
    press (keyG);
    press (ctrlZ);
    ASSERT_EQ (main->getHistory().getEntries().size(), 2u);

    // ASSERT in a lambda returning void leaves only the lambda on failure; the history list is the
    // custom component of an item in the History submenu, and a row click is simulated on it.
    auto pick = [&] (juce::PopupMenu& m, int row)
    {
        const auto* sub = findSubMenu (m, "History");
        ASSERT_NE (sub, nullptr);
        const auto* item = findItem (*sub, ids::historyList);
        ASSERT_NE (item, nullptr);
        auto* list = dynamic_cast<HistoryList*> (item->customComponent.get());
        ASSERT_NE (list, nullptr);
        list->listBoxItemClicked (row, mouseEventAt (*list, {}, {}, 1));
    };

    // The newest step is the top row.
    auto m = menu (mainMenus::editMenu);
    // Rows run newest first, so row 0 is history index 1, the removal: the jump redoes it and one
    // range is removed again.
    pick (m, 0);
    // The jump is posted, so it takes effect only once the posted messages are delivered.
    deliverPostedMessages();
    EXPECT_EQ (main->getHistory().getIndex(), 1);
    EXPECT_EQ (removed().size(), 1u);

    // A pick that arrives after the window has gone is dropped.
    auto later = menu (mainMenus::editMenu);
    // This pick is posted while the window lives; after the window is destroyed the test only
    // requires the queue to drain with deliverPostedMessages returning true.
    pick (later, 1);
    main.reset();
    EXPECT_TRUE (deliverPostedMessages());
}

TEST_F (CommandsTest, ViewPlaybackAndOptionsCommandsSwitchTheirControls)
{
    openAndWait (speechCopy ("talk.wav"));
    auto& settings = main->getSettingsFile();

    main->menuItemSelected (ids::hearCuts, mainMenus::playbackMenu);
    // Choosing Hear cuts from the menu turns on the "cuts" button and ticks the item; the
    // headphones button for pauses turning on as well shows the button's click handler ran rather
    // than only its state being set.
    EXPECT_TRUE (dynamic_cast<juce::Button*> (findById (*main, "cuts"))->getToggleState());
    EXPECT_TRUE (findItem (menu (mainMenus::playbackMenu), ids::hearCuts)->isTicked);
    EXPECT_TRUE (dynamic_cast<juce::Button*> (findById (*main, "pausesHeadphones"))->getToggleState())
        << "the mode button's own handler ran";
    main->menuItemSelected (ids::hearEdited, mainMenus::playbackMenu);
    EXPECT_TRUE (dynamic_cast<juce::Button*> (findById (*main, "edited"))->getToggleState());

    main->menuItemSelected (ids::showThresholdLine, mainMenus::optionsMenu);
    // Turning the threshold line off leaves the menu item unticked while the eye button shows on,
    // the two showing opposite senses.
    EXPECT_TRUE (dynamic_cast<juce::Button*> (findById (*main, "thresholdLine"))->getToggleState()) << "the eye says hidden";
    EXPECT_FALSE (findItem (menu (mainMenus::optionsMenu), ids::showThresholdLine)->isTicked);

    main->menuItemSelected (ids::showDescriptions, mainMenus::optionsMenu);
    // The default passed is true, so a false read proves a false value was written rather than the
    // key being absent.
    EXPECT_FALSE (settings.getBoolValue ("infoLine", true));
    main->menuItemSelected (ids::showColourKey, mainMenus::optionsMenu);
    EXPECT_FALSE (settings.getBoolValue ("showColourKey", true));

    const auto waveBefore = waveform().getBounds();
    main->menuItemSelected (ids::hideInfo, mainMenus::viewMenu);
    EXPECT_TRUE (settings.getBoolValue ("hideInfo", false));
    EXPECT_TRUE (findItem (menu (mainMenus::viewMenu), ids::hideInfo)->isTicked);
    // The hidden info line's height is given to the waveform, so it grows.
    EXPECT_GT (waveform().getHeight(), waveBefore.getHeight()) << "the info line's room goes to the waveform";

    // Loop over a selection, then Back to Start.
    select (1.0, 2.0);
    main->menuItemSelected (ids::loop, mainMenus::playbackMenu);
    EXPECT_TRUE (findItem (menu (mainMenus::playbackMenu), ids::loop)->isTicked);
    // The selection starts at 1.0 s, so a playhead moved there is at frame 48000 or later.
    EXPECT_GE (waveform().getPlayhead(), 48000) << "the playhead went to the selection";
    main->menuItemSelected (ids::backToStart, mainMenus::playbackMenu);
    // Back to Start must land before 0.5 s, 24000 frames, since the start of the edit is where the
    // trimmed leading silence ends.
    EXPECT_LT (waveform().getPlayhead(), 48000 / 2) << "at the start of the edit (the trimmed silence is skipped)";
}

//==============================================================================
TEST_F (CommandsTest, RecentFilesAreCleanedAndPickingOneKeepsTheWorkAndRestoresItsEdits)
{
    // Opening a, b, c and then b again leaves the list as b, c, a; deleting c then leaves b and a
    // once the File menu cleans it.
    const auto a = speechCopy ("shows/a.wav"), b = speechCopy ("shows/b.wav"), c = speechCopy ("shows/c.wav");
    openAndWait (a);
    select (2.0, 4.0);
    press (keyG);
    const auto edits = removed();
    openAndWait (b);
    openAndWait (c);
    ASSERT_EQ (main->getRecentFiles().getNumFiles(), 3);

    // A file that has gone leaves the list when the File menu opens.
    openAndWait (b);
    c.deleteFile();
    {
        const auto file = menu (mainMenus::fileMenu);
        const auto* recent = findSubMenu (file, "Open Recent");
        ASSERT_NE (recent, nullptr);
        // Entry ids count up from firstRecent in list order, newest first, and the third id has no
        // item after the clean-up.
        EXPECT_EQ (findItem (*recent, ids::firstRecent)->text, b.getFullPathName());
        EXPECT_EQ (findItem (*recent, ids::firstRecent + 1)->text, a.getFullPathName());
        EXPECT_EQ (findItem (*recent, ids::firstRecent + 2), nullptr);
        EXPECT_NE (findItem (*recent, ids::clearRecent), nullptr);
    }
    // The cleaned list is stored as full paths joined by newlines, newest first.
    EXPECT_EQ (main->getSettingsFile().getValue ("recentFiles"), b.getFullPathName() + "\n" + a.getFullPathName());

    // Picking the open entry does nothing; picking another opens it with its
    // remembered edits and no question.
    main->switchToRecent (1, b.getFullPathName());
    // The calls with 1 and 0 leave b open and analysed; the one with 2 opens a, which the wait
    // below expects.
    EXPECT_TRUE (main->isAnalysed());
    main->switchToRecent (0, b.getFullPathName());
    main->switchToRecent (2, b.getFullPathName());
    waitUntilOpen (a);
    pump (100);
    EXPECT_EQ (currentAlert(), nullptr) << alertTitle();
    // No question came up, and a's earlier removal comes back exactly as it was remembered.
    EXPECT_EQ (removed(), edits);

    // File > Open Recent opens by place; Clear Recent empties the list.
    main->menuItemSelected (ids::firstRecent + 1, mainMenus::fileMenu);
    waitUntilOpen (b);
    main->menuItemSelected (ids::clearRecent, mainMenus::fileMenu);
    EXPECT_EQ (main->getRecentFiles().getNumFiles(), 0);
    EXPECT_EQ (main->getSettingsFile().getValue ("recentFiles"), "");
    // With the list empty, the Clear Recent item is no longer offered.
    EXPECT_FALSE (findItem (menu (mainMenus::fileMenu), ids::clearRecent) != nullptr);
}

TEST_F (CommandsTest, APickedRecentFileThatFailsToOpenSparesNoLaterQuestion)
{
    const auto a = speechCopy ("a.wav"), spoilt = speechCopy ("spoilt.wav"), b = speechCopy ("b.wav");
    openAndWait (a);
    select (2.0, 4.0);
    press (keyG);
    openAndWait (spoilt);
    openAndWait (b);
    // spoilt is overwritten only after it was opened, so it fails only when picked again from the
    // list.
    spoilt.replaceWithText ("no longer audio");

    // The list has b, spoilt, a: the spoilt one fails to open.
    main->switchToRecent (2, b.getFullPathName());
    // The alert appears asynchronously, so messages are pumped for up to 2 s.
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 2000));
    EXPECT_EQ (alertTitle(), "Can't open file");
    dismissAlerts();
    // The failed open leaves b, the recording that was open, in place.
    EXPECT_EQ (main->getRecordingFile(), b);

    // The next recording with remembered edits still asks.
    openAndWait (a);
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 2000));
    // a's removal was remembered, so the question must still come for it even though an earlier
    // pick failed.
    EXPECT_EQ (alertTitle(), "Continue where you left off?");
}

TEST_F (CommandsTest, TheQuestionAboutRememberedEditsStaysCentredOnTheWindow)
{
    const auto a = speechCopy ("a.wav"), b = speechCopy ("b.wav");
    openAndWait (a);
    select (2.0, 4.0);
    press (keyG);
    openAndWait (b);

    // The window is put on the desktop at (100, 80) so screen positions can be compared.
    DesktopHarness window (*main, { 100, 80 });
    const auto centredOnWindow = [&]
    {
        auto* alert = currentAlert();
        // Centres are compared exactly, so the alert must be centred to the pixel.
        return alert != nullptr && alert->getScreenBounds().getCentre() == main->getScreenBounds().getCentre();
    };

    openAndWait (a);
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 2000));
    EXPECT_EQ (alertTitle(), "Continue where you left off?");
    EXPECT_TRUE (pumpUntil (centredOnWindow, 1000));

    // The window moves (the window manager maximises it as the program
    // starts): the question follows.
    window.moveTo ({ 300, 150 });
    EXPECT_TRUE (pumpUntil (centredOnWindow, 1000));

    // A question placed elsewhere (by a window manager) goes back to the middle.
    currentAlert()->setTopLeftPosition (0, 0);
    EXPECT_FALSE (centredOnWindow());
    EXPECT_TRUE (pumpUntil (centredOnWindow, 1000));
}

TEST_F (CommandsTest, TheRecordingsNameOpensTheRecentList)
{
    openAndWait (speechCopy ("talk.wav"));
    DesktopHarness window (*main);

    auto& name = *dynamic_cast<vellora::ui::NameLabel*> (findById (*main, "name"));
    ASSERT_TRUE (name.onClick != nullptr);
    // dismissAllActiveMenus returns true only if a menu was open, proving the click dropped one
    // down; the pump lets the dismissal finish.
    name.onClick();
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "a list dropped down";
    pump (50);
}

//==============================================================================
TEST_F (CommandsTest, SaveProjectAsksForANameOnceAndThenWritesThere)
{
    const auto recording = speechCopy ("work/talk.wav");
    openAndWait (recording);
    select (2.0, 4.0);
    press (keyG);

    // Without a project, Save asks where, proposing the recording's name as a project.
    ASSERT_TRUE (press (ctrlS));
    auto* box = waitForFileDialog ("Save the project");
    ASSERT_NE (box, nullptr);
    // The save dialog starts in the recording's own folder.
    EXPECT_EQ (findChild<juce::FileBrowserComponent> (*box)->getRoot(), recording.getParentDirectory());
    const auto project = files / "work/show.vl";
    // The name is picked with a .txt extension, and the file checked for is show.vl, so the
    // extension is replaced by the project's.
    choose (*box, files / "work/show.txt");
    pump (50);

    ASSERT_TRUE (project.existsAsFile()) << "saved under the name with the project extension";
    EXPECT_EQ (main->getProjectFile(), project);
    EXPECT_EQ (textOf (mainMenus::fileMenu, ids::saveProject), "Save Project (show.vl)");
    EXPECT_EQ (main->getRecentFiles().getFile (0), project);
    // The removal is written as a RemoveRange element; after the undo and a second Save the
    // element is gone, showing Save rewrote the same file without a dialog.
    EXPECT_TRUE (project.loadFileAsString().contains ("<RemoveRange"));

    // From now on Save writes there at once.
    press (ctrlZ);
    ASSERT_TRUE (press (ctrlS));
    pump (50);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_FALSE (project.loadFileAsString().contains ("<RemoveRange"));

    // Save As to a name whose project-extension twin exists asks first.
    ASSERT_TRUE (press (juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0)));
    box = waitForFileDialog ("Save the project");
    ASSERT_NE (box, nullptr);
    // show.wav's project twin, show.vl, exists from the first save, so the Replace question comes
    // before anything is written.
    choose (*box, files / "work/show.wav");
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 2000));
    EXPECT_EQ (alertTitle(), "Replace the existing project?");
    dismissAlerts();
}

TEST_F (CommandsTest, AutoSwitchedOffAloneIsAnUndoStepAndTheMemoryAndTheProjectKeepIt)
{
    const auto recording = speechCopy ("talk.wav");
    openAndWait (recording);
    // Controls are found again on each call because main is replaced later in the test, and
    // pointers into the old window would dangle.
    const auto robot = [&] { return dynamic_cast<juce::Button*> (findById (*main, "autoThreshold")); };
    const auto threshold = [&] { return dynamic_cast<juce::Slider*> (findById (*main, "threshold"))->getValue(); };
    const auto clickRobot = [&]
    {
        // triggerClick acts through a posted message, so the posted messages are delivered before
        // the state is read.
        robot()->triggerClick();
        deliverPostedMessages();
    };
    const auto steps = [&] { return main->getHistory().getEntries().size(); };
    ASSERT_TRUE (robot()->getToggleState());
    const auto picked = threshold();

    // The robot let go with the threshold where it is: an undo step of its own.
    clickRobot();
    ASSERT_FALSE (robot()->getToggleState());
    // The step arrives after the click, so the wait is for two entries: the opening state and
    // "Auto threshold off".
    ASSERT_TRUE (pumpUntil ([&] { return steps() == 2; }));
    EXPECT_EQ (main->getHistory().getEntries().back().description, "Auto threshold off");
    press (ctrlZ);
    EXPECT_TRUE (robot()->getToggleState());
    press (ctrlShiftZ);
    EXPECT_FALSE (robot()->getToggleState());
    // After undo and redo the threshold is still the one Auto had picked; letting go of Auto alone
    // does not move it.
    EXPECT_EQ (threshold(), picked);

    // The memory takes it at the timer's next save, as any setting.
    const auto storedAuto = [&] () -> std::optional<bool>
    {
        const auto stored = RecordingMemory::load (recording, std::numeric_limits<std::int64_t>::max(), SessionSettings(), data.get());
        // An empty optional means nothing is stored yet; it compares unequal to false, so the wait
        // below ends only once false has been written.
        return stored ? std::optional<bool> (stored->settings.autoThreshold) : std::nullopt;
    };
    EXPECT_TRUE (pumpUntil ([&] { return storedAuto() == false; }, analysisTimeoutMs));

    // And so does a project.
    ASSERT_TRUE (press (ctrlS));
    auto* box = waitForFileDialog ("Save the project");
    ASSERT_NE (box, nullptr);
    const auto project = files / "show.vl";
    choose (*box, project);
    ASSERT_TRUE (project.existsAsFile());
    // The project stores the switch as auto="0".
    EXPECT_TRUE (project.loadFileAsString().contains (" auto=\"0\"")) << project.loadFileAsString();

    // Opened again, the recording offers it back with its other edits.
    main = std::make_unique<MainComponent>();
    openAndWait (recording);
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 2000));
    ASSERT_EQ (alertTitle(), "Continue where you left off?");
    juce::Button* continueButton = nullptr;
    // The alert's Continue button is found among its children by its text and clicked.
    for (auto* child : currentAlert()->getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == "Continue")
            continueButton = b;
    ASSERT_NE (continueButton, nullptr);
    continueButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() == nullptr; }, 2000));
    EXPECT_FALSE (robot()->getToggleState());
    EXPECT_EQ (threshold(), picked);

    // The project alone brings it back too.
    ASSERT_TRUE (RecordingMemory::currentFileFor (recording, data.get()).deleteFile());
    main = std::make_unique<MainComponent>();
    main->openProject (project);
    ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed() && main->getProjectFile() == project; }, analysisTimeoutMs));
    EXPECT_FALSE (robot()->getToggleState());
    EXPECT_EQ (threshold(), picked);
}

//==============================================================================
TEST_F (CommandsTest, TwoDroppedRecordingsOpenTheFirstWithTheSecondAsTheOtherSpeakersTrack)
{
    const auto host = speechCopy ("drop/host.wav"), guest = speechCopy ("drop/guest.wav");
    const juce::StringArray both { host.getFullPathName(), guest.getFullPathName() };

    // Of the two dropped paths the first opens as the recording and the second becomes the other
    // speaker's track, shown by file name.
    EXPECT_TRUE (main->isInterestedInFileDrag (both));
    main->filesDropped (both, 10, 10);
    waitUntilOpen (host);
    EXPECT_EQ (main->getOtherTrack(), guest);
    EXPECT_EQ (dynamic_cast<juce::Label*> (findById (*main, "bleedTrack"))->getText(), "Other speaker: guest.wav");

    // The recording memory keeps it, so it comes back with the recording.
    select (2.0, 3.0);
    // The removal gives the memory something to keep, and opening another recording is what the
    // test relies on to have host's memory written.
    press (keyG);
    main->openRecording (speechCopy ("drop/next.wav"));
    // The memory is written on a thread of its own.
    const auto load = [&] { return RecordingMemory::load (host, std::numeric_limits<std::int64_t>::max(), {}, data.get()); };
    ASSERT_TRUE (pumpUntil ([&] { return load().has_value(); }));
    const auto stored = load();
    ASSERT_TRUE (stored.has_value());
    // The stored memory holds the other track as its full path.
    EXPECT_EQ (stored->otherTrackPath, guest.getFullPathName());
}

TEST_F (CommandsTest, BadDropsLeaveTheOpenWorkAsItWas)
{
    const auto host = speechCopy ("drop/host.wav"), guest = speechCopy ("drop/guest.wav");
    main->filesDropped ({ host.getFullPathName(), guest.getFullPathName() }, 0, 0);
    waitUntilOpen (host);
    select (2.0, 3.0);
    press (keyG);
    // The edits are copied now so each bad drop can be compared against them.
    const auto edits = removed();

    const auto folder = files / "drop/a folder";
    folder.createDirectory();
    const auto folderNamedLikeAudio = files / "drop/take.wav";
    folderNamedLikeAudio.createDirectory();
    const auto text = files / "drop/notes.wav";
    text.replaceWithText ("not audio");
    const auto notAProject = files / "drop/show.vl";
    notAProject.replaceWithText ("<Other/>");
    const auto orphan = files / "drop/orphan.vl";
    // A session file whose recording path does not exist, which must give the Recording not found
    // message.
    orphan.replaceWithText ("<VelloraSession version=\"1\" path=\"" + (files / "gone/away.wav").getFullPathName()
                            + "\" size=\"10\" project=\"1\"/>");

    struct Case
    {
        juce::StringArray paths;
        const char* alert; // the message the drop gives, or nothing
    };
    // An empty alert means the drop is ignored silently: a folder alone, and a drop of three paths
    // even though two are the open pair.
    const Case cases[] = {
        { { folder.getFullPathName() }, "" },
        { { host.getFullPathName(), guest.getFullPathName(), text.getFullPathName() }, "" },
        { { folderNamedLikeAudio.getFullPathName() }, "Can't open file" },
        { { text.getFullPathName() }, "Can't open file" },
        { { text.getFullPathName(), guest.getFullPathName() }, "Can't open file" },
        { { notAProject.getFullPathName() }, "Can't open project" },
        { { orphan.getFullPathName() }, "Recording not found" },
    };

    for (const auto& c : cases)
    {
        const auto name = c.paths.joinIntoString (", ");
        main->filesDropped (c.paths, 0, 0);
        // The alert, when there is one, shows asynchronously, so messages are pumped before
        // reading its title.
        pump (100);
        EXPECT_EQ (alertTitle(), c.alert) << name;
        dismissAlerts();

        // Whatever the drop, the open recording, the other track, the analysis and the edits stay
        // as they were.
        EXPECT_EQ (main->getRecordingFile(), host) << name;
        EXPECT_EQ (main->getOtherTrack(), guest) << name;
        EXPECT_TRUE (main->isAnalysed()) << name;
        EXPECT_EQ (removed(), edits) << name;
    }
}

TEST_F (CommandsTest, TheOpenDialogStartsAtTheOpenRecordingAndOpensWhatIsPicked)
{
    const auto first = speechCopy ("one/first.wav"), second = speechCopy ("two/second.wav");
    openAndWait (first);

    // Cancelled: nothing changes.
    ASSERT_TRUE (press (ctrlO));
    auto* box = waitForFileDialog ("Open a recording or a Vellora project");
    ASSERT_NE (box, nullptr);
    auto* browser = findChild<juce::FileBrowserComponent> (*box);
    ASSERT_NE (browser, nullptr);
    // The dialog starts in the folder of the open recording.
    EXPECT_EQ (browser->getRoot(), first.getParentDirectory());
    // Result 0 is a cancel, which must leave the first recording open.
    box->exitModalState (0);
    pump (100);
    EXPECT_EQ (main->getRecordingFile(), first);

    main->menuItemSelected (ids::open, mainMenus::fileMenu);
    box = waitForFileDialog ("Open a recording or a Vellora project");
    ASSERT_NE (box, nullptr);
    // A file in another folder is picked, and it opens and is analysed.
    choose (*box, second);
    waitUntilOpen (second);
}

//==============================================================================
TEST_F (CommandsTest, ExportAudioFromItsMenuWritesAndChecksTheEditedFile)
{
    DesktopHarness window (*main);
    const auto recording = speechCopy ("export/interview.wav");
    openAndWait (recording);
    select (2.0, 4.0);
    press (keyG);

    // The dialog, with the pauses cut out at 16 bits.
    ASSERT_TRUE (press (ctrlShiftE));
    juce::DialogWindow* dialogWindow = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (dialogWindow = findWindow<juce::DialogWindow> ("Export")) != nullptr; }, 3000));
    auto* dialog = dynamic_cast<ExportDialog*> (dialogWindow->getContentComponent());
    ASSERT_NE (dialog, nullptr);
    // Length item index 1 is the choice with the pauses cut out, and depth id 16 selects 16 bits;
    // the export must not be muted.
    dialog->getLengthBox().setSelectedItemIndex (1, juce::sendNotificationSync);
    dialog->getDepthBox().setSelectedId (16, juce::sendNotificationSync);
    ASSERT_FALSE (dialog->getChoice().muted);
    dialog->confirm();

    // The save dialog proposes the recording's name with "_vl"; another name is picked.
    auto* box = waitForFileDialog ("Save the edited audio");
    ASSERT_NE (box, nullptr);
    auto* browser = findChild<juce::FileBrowserComponent> (*box);
    EXPECT_EQ (browser->getRoot(), recording.getParentDirectory());
    // A name other than the proposed one is picked, so the file written is the one chosen.
    const auto target = files / "export/interview edited.wav";
    choose (*box, target);

    // Writing and checking the file may take up to 60 s; on failure the message names whatever
    // alert came up instead.
    ASSERT_TRUE (pumpUntil ([] { return findWindow<juce::AlertWindow> ("Saved and checked") != nullptr; }, 60000))
        << "alert: " << alertTitle();
    const auto* report = findWindow<juce::AlertWindow> ("Saved and checked");
    juce::ignoreUnused (report);

    // The file on disk is the edit: the cut pauses and the removed stretch are gone.
    const auto plan = main->getEdit().makeEditPlan (true, false);
    juce::AudioFormatManager formats;
    registerRecordingFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (target));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->lengthInSamples, plan.outputLength);
    // The bound is 15 s, 720000 frames at 48 kHz: the cut pauses and the removed stretch make the
    // file shorter than the recording.
    EXPECT_LT (plan.outputLength, (std::int64_t) (15.0 * 48000.0)) << "shorter than the recording";
    // The chosen bit depth is remembered in the settings file.
    EXPECT_EQ (main->getSettingsFile().getIntValue ("bitDepth"), 16);
    dismissAlerts();
}

//==============================================================================
TEST_F (CommandsTest, TheTimerKeepsTheClockAndLetsTheKnobsReadoutFade)
{
    auto& clock = *dynamic_cast<vellora::ui::TimeDisplay*> (findById (*main, "clock"));
    pump (100);
    EXPECT_EQ (clock.getPosition(), 0);
    // A length of -1 stands for no recording.
    EXPECT_EQ (clock.getLength(), -1) << "no length without a recording";

    // 1.006 s: the length shows in whole hundredths, rounded down.
    const auto file = files / "short.wav";
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        // 48288 frames at 48 kHz is 1.006 s, and the clock shows whole hundredths rounded down, so
        // 100.
        juce::AudioBuffer<float> buffer (1, 48288);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, (i / 4800) % 2 == 0 ? 0.3f * std::sin ((float) i * 0.05f) : 0.0f);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    }
    openAndWait (file);
    // The clock learns the length on the timer's next tick, not at the open.
    EXPECT_TRUE (pumpUntil ([&] { return clock.getLength() >= 0; })) << "the timer's next tick shows the length";
    EXPECT_EQ (clock.getLength(), 100);

    // The readout stays while the knob was moved less than 1.2 s ago.
    auto& volume = *dynamic_cast<juce::Slider*> (findById (*main, "volume"));
    auto& readout = *dynamic_cast<juce::Label*> (findById (*main, "readout"));
    volume.setValue (-6.0, juce::sendNotificationSync);
    ASSERT_TRUE (readout.isVisible());
    // After 600 ms, under the 1.2 s hold, the readout is still shown, and it must then fade within
    // the default wait.
    pump (600);
    EXPECT_TRUE (readout.isVisible());
    EXPECT_TRUE (pumpUntil ([&] { return ! readout.isVisible(); }));
}

//==============================================================================
TEST_F (CommandsTest, PlaybackStaysAsItWasOnceTheRecordingsFileIsGone)
{
    const auto file = speechCopy ("gone.wav");
    openAndWait (file);

    // A click puts the playhead 1.5 s in.
    auto& view = waveform();
    // 1.5 s is frame 72000; the check below asks only that the playhead be past 1 s.
    const juce::Point<float> at (view.frameToX (1.5 * 48000.0), view.levelToY (-10.0f));
    view.mouseDown (mouseEventAt (view, at, juce::ModifierKeys::leftButtonModifier, 1));
    view.mouseUp (mouseEventAt (view, at, {}, 1, at));
    pump (100);
    const auto before = view.getPlayhead();
    ASSERT_GT (before, 48000);

    // The file goes away; a change of what is heard must not swap in a
    // source that plays silence from the start.
    ASSERT_TRUE (file.deleteFile());
    // Each way of hearing is chosen once the file is gone, and the playhead must stay where the
    // click put it instead of jumping back to the start.
    for (const auto id : { ids::hearOriginal, ids::hearCuts, ids::hearEdited })
    {
        main->menuItemSelected (id, mainMenus::playbackMenu);
        pump (100);
        EXPECT_EQ (view.getPlayhead(), before) << id;
    }
    // Play stays enabled, so playback is still there after the file was deleted.
    EXPECT_TRUE (isEnabled (mainMenus::playbackMenu, ids::play)) << "playback is still there";
}
