// The main window's menus and shortcuts as plain data, and the choices of the
// ways to open a file: tables of states and what they give.

#include "app/MainMenus.h"
#include "app/OpeningChoices.h"
#include "render/RecordingFormats.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
namespace ids = commandIds;

/** A menu as lines: "id text [shortcut] greyed ticked", "---" for a separator,
    "> text" for a submenu followed by its entries indented.
*/
juce::StringArray describe (const std::vector<MenuEntry>& entries, const juce::String& indent = {})
{
    // One line per entry, with the greyed and ticked flags added after the text for every kind, so
    // a greyed submenu reads "> Open Recent greyed".
    juce::StringArray lines;
    for (const auto& e : entries)
    {
        juce::String line = indent;
        switch (e.kind)
        {
            case MenuEntry::Kind::separator:   line << "---"; break;
            case MenuEntry::Kind::header:      line << "# " << e.text; break;
            // Only the ID is written, so the expected lines do not depend on what the history list
            // holds.
            case MenuEntry::Kind::historyList: line << e.id << " {history list}"; break;
            case MenuEntry::Kind::submenu:     line << "> " << e.text; break;
            case MenuEntry::Kind::item:
                line << e.id << " " << e.text;
                // The bracket is left out when there is no shortcut, as in "5 Exit".
                if (e.shortcut.isNotEmpty())
                    line << " [" << e.shortcut << "]";
                break;
        }
        if (! e.enabled)
            line << " greyed";
        if (e.ticked)
            line << " ticked";
        lines.add (line);
        // Children are added right after their submenu line, two spaces deeper per level.
        if (e.kind == MenuEntry::Kind::submenu)
            lines.addArray (describe (e.children, indent + "  "));
    }
    return lines;
}

juce::StringArray menu (int index, const MenuState& state)
{
    return describe (mainMenus::buildMenu (index, state));
}

/** A recording open and analysed, playing, with a history of three steps at step 1. */
MenuState workingState()
{
    // The flags differ from a default MenuState, so the expected ticks in MenusWhileWorking come
    // out the other way round from those at start.
    MenuState s;
    s.editReady = true;
    s.hasPlaybackSource = true;
    s.playing = true;
    s.loopOn = true;
    s.hearEdited = false;
    s.hearCuts = true;
    s.historyDescriptions = { "Opened talk.wav (auto threshold -45.0 dB)", "Threshold -45.0 → -42.5 dB", "Removed 0:01.2" };
    // With three steps at index 1, Undo names step 1's text and Redo names step 2's ("Removed
    // 0:01.2").
    s.historyIndex = 1;
    s.canResetClip = true;
    s.projectFileName = "talk.vl";
    s.recentPaths = { "/shows/talk.vl", "/shows/ep1.wav" };
    s.hideInfo = true;
    s.showColourKey = false;
    s.thresholdLineShown = false;
    s.descriptionsOn = false;
    return s;
}
} // namespace

//==============================================================================
TEST (MainMenus, MenusAtStartWithNothingOpen)
{
    // A default-constructed state stands for nothing open: every command that needs a recording or
    // a history is greyed, and Open Recent is an empty, greyed submenu.
    const MenuState nothing;
    EXPECT_EQ (mainMenus::getMenuBarNames(), juce::StringArray ({ "File", "Edit", "View", "Playback", "Options", "Help" }));

    // Index 6 lies past the six menu bar names and must give an empty list.
    const std::pair<int, juce::StringArray> expected[] = {
        { mainMenus::fileMenu, { "1 Open Recording... [ctrl + O]", "> Open Recent greyed", "---",
                                 "2 Save Project... [ctrl + S] greyed", "6 Save Project As... [ctrl + shift + S] greyed", "---",
                                 "3 Export Audio... [ctrl + shift + E] greyed", "---", "5 Exit" } },
        { mainMenus::editMenu, { "10 Undo [ctrl + Z] greyed", "11 Redo [ctrl + Y] greyed", "---",
                                 "13 Keep Cut Section [F] greyed", "14 Remove Selection [G] greyed", "12 Reset Clip greyed" } },
        { mainMenus::viewMenu, { "51 Hide Info" } },
        { mainMenus::playbackMenu, { "20 Play [spacebar] greyed", "22 Stop greyed", "21 Back to Start [home] greyed",
                                     "27 Previous Section [cursor left] greyed", "26 Next Section [cursor right] greyed",
                                     "29 Loop [ctrl + L] greyed", "---", "23 Hear Original", "24 Hear Edited ticked",
                                     "25 Hear Only the Cuts" } },
        { mainMenus::optionsMenu, { "4 Audio Setup...", "---", "30 Show Colour Key ticked",
                                    "31 Show Threshold Line ticked", "---", "32 Show Descriptions ticked", "---",
                                    "33 Open Data Folder" } },
        { mainMenus::helpMenu, { "41 How to Use Vellora [F1]", "---", "42 Check for Updates...",
                                 "40 About Vellora" } },
        { 6, {} },
    };

    for (const auto& [index, lines] : expected)
        EXPECT_EQ (menu (index, nothing), lines) << "menu " << index << ":\n" << menu (index, nothing).joinIntoString ("\n");
}

TEST (MainMenus, MenusWhileWorking)
{
    const auto s = workingState();

    // The Help menu is left out here because nothing in the state changes it.
    const std::pair<int, juce::StringArray> expected[] = {
        { mainMenus::fileMenu, { "1 Open Recording... [ctrl + O]", "> Open Recent", "  900 /shows/talk.vl",
                                 "  901 /shows/ep1.wav", "  ---", "  43 Clear Recent", "---",
                                 "2 Save Project (talk.vl) [ctrl + S]", "6 Save Project As... [ctrl + shift + S]", "---",
                                 "3 Export Audio... [ctrl + shift + E]", "---", "5 Exit" } },
        { mainMenus::editMenu, { "10 Undo Threshold -45.0 → -42.5 dB [ctrl + Z]", "11 Redo Removed 0:01.2 [ctrl + Y]", "---",
                                 "13 Keep Cut Section [F]", "14 Remove Selection [G]", "12 Reset Clip", "---",
                                 "> History", "  60 {history list}" } },
        { mainMenus::viewMenu, { "51 Hide Info ticked" } },
        { mainMenus::playbackMenu, { "20 Pause [spacebar]", "22 Stop", "21 Back to Start [home]",
                                     "27 Previous Section [cursor left]", "26 Next Section [cursor right]",
                                     "29 Loop [ctrl + L] ticked", "---", "23 Hear Original", "24 Hear Edited",
                                     "25 Hear Only the Cuts ticked" } },
        { mainMenus::optionsMenu, { "4 Audio Setup...", "---", "30 Show Colour Key", "31 Show Threshold Line",
                                    "---", "32 Show Descriptions", "---", "33 Open Data Folder" } },
    };

    for (const auto& [index, lines] : expected)
        EXPECT_EQ (menu (index, s), lines) << "menu " << index << ":\n" << menu (index, s).joinIntoString ("\n");
}

TEST (MainMenus, OpenRecentShowsEachByteThatIsNotTextAsTheNameLabelDoes)
{
    // Each such byte, and each control character, as U+FFFD; every other
    // character as it is.
    auto s = workingState();
    s.recentPaths.clear();
    // An explicit end pointer passes the bytes to the String as they are; the first two paths hold
    // bytes the expected lines show as U+FFFD, the third is plain text.
    for (const auto* path : { "/m/Rendez-vous \xe0 Paris.wav", "/m/caf\xc3\xa9\x01.wav", "/m/~draft.wav" })
        s.recentPaths.add (juce::String (juce::CharPointer_UTF8 (path), juce::CharPointer_UTF8 (path + std::strlen (path))));

    const auto lines = menu (mainMenus::fileMenu, s);
    EXPECT_EQ (lines[2], juce::String::fromUTF8 ("  900 /m/Rendez-vous \xef\xbf\xbd Paris.wav"));
    EXPECT_EQ (lines[3], juce::String::fromUTF8 ("  901 /m/caf\xc3\xa9\xef\xbf\xbd.wav"));
    EXPECT_EQ (lines[4], "  902 /m/~draft.wav");
}

TEST (MainMenus, UndoAndRedoFollowTheHistoryIndex)
{
    struct Case
    {
        int entries, index;
        const char* undo;
        const char* redo;
    };
    // Undo names the entry at the index and Redo the one after it; index 0 is the first entry, so
    // Undo is greyed there (3 steps at 0 gives greyed Undo and "Redo step 1").
    const Case cases[] = {
        { 0, -1, "10 Undo [ctrl + Z] greyed", "11 Redo [ctrl + Y] greyed" },
        { 1, 0, "10 Undo [ctrl + Z] greyed", "11 Redo [ctrl + Y] greyed" },
        { 3, 0, "10 Undo [ctrl + Z] greyed", "11 Redo step 1 [ctrl + Y]" },
        { 3, 1, "10 Undo step 1 [ctrl + Z]", "11 Redo step 2 [ctrl + Y]" },
        { 3, 2, "10 Undo step 2 [ctrl + Z]", "11 Redo [ctrl + Y] greyed" },
    };

    for (const auto& c : cases)
    {
        MenuState s;
        s.editReady = true;
        for (int i = 0; i < c.entries; ++i)
            s.historyDescriptions.add ("step " + juce::String (i));
        s.historyIndex = c.index;

        const auto lines = menu (mainMenus::editMenu, s);
        EXPECT_EQ (lines[0], c.undo) << c.entries << " steps at " << c.index;
        EXPECT_EQ (lines[1], c.redo) << c.entries << " steps at " << c.index;
        // The History submenu appears exactly when there is at least one entry.
        EXPECT_EQ (lines.contains ("> History"), c.entries > 0);
    }
}

TEST (MainMenus, FifteenShortcutsEachRunOneCommand)
{
    using KP = juce::KeyPress;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    // Letters arrive in either case, with or without their text character.
    const std::pair<KP, int> keys[] = {
        { KP (KP::spaceKey, 0, ' '), ids::play },
        { KP (KP::homeKey), ids::backToStart },
        { KP (KP::rightKey), ids::nextSection },
        { KP (KP::leftKey), ids::previousSection },
        { KP (KP::F1Key), ids::help },
        { KP ('L', ctrl, 0), ids::loop },
        { KP ('f', 0, 'f'), ids::keepCutSection },
        { KP ('G', 0, 'g'), ids::removeSelection },
        { KP ('Z', ctrl, 0), ids::undo },
        { KP ('Z', ctrl | shift, 0), ids::redo },
        { KP ('y', ctrl, 0), ids::redo },
        { KP ('O', ctrl, 0), ids::open },
        { KP ('E', ctrl | shift, 0), ids::exportAudio },
        { KP ('S', ctrl | shift, 0), ids::saveProjectAs },
        { KP ('s', ctrl, 0), ids::saveProject },
    };
    for (const auto& [key, command] : keys)
        EXPECT_EQ (mainMenus::commandForKey (key), std::optional<int> (command)) << key.getTextDescription();

    // Other keys go on to the parent: a plain S, shift + G, ctrl + G, Escape.
    for (const auto& key : { KP ('s', 0, 's'), KP ('g', shift, 'G'), KP ('g', ctrl, 0), KP (KP::escapeKey) })
        EXPECT_FALSE (mainMenus::commandForKey (key).has_value()) << key.getTextDescription();

    // Redo's second key is not what its menu item shows.
    EXPECT_EQ (mainMenus::shortcutText (ids::redo), "ctrl + Y");
    // An item without a shortcut gives an empty string, not a placeholder.
    EXPECT_EQ (mainMenus::shortcutText (ids::exit), "");
}

//==============================================================================
TEST (OpeningChoices, RecentListLinesAndTicks)
{
    const juce::StringArray recent { "/home/me/talks/ep1.wav", "/home/me/shows/talk.vl", "/home/me/old.show.vellora" };
    // The path passed second is the one ticked; each line is the file name, four spaces, then the
    // parent folder's name, with "(project)" added for .vl and .vellora.
    const auto lines = describe (openingChoices::recentPopup (recent, "/home/me/shows/talk.vl"));

    EXPECT_EQ (lines, juce::StringArray ({ "# Worked on lately", "1 ep1.wav    talks", "2 talk.vl    shows  (project) ticked",
                                           "3 old.show.vellora    me  (project)", "---", "1000 Open..." }))
        << lines.joinIntoString ("\n");

    // An empty list gives a greyed placeholder with ID -1; the header, separator and "1000
    // Open..." stay.
    EXPECT_EQ (describe (openingChoices::recentPopup ({}, {})),
               juce::StringArray ({ "# Worked on lately", "-1 Nothing yet: what you open is listed here greyed", "---",
                                    "1000 Open..." }));
}

TEST (OpeningChoices, TheOpenDialogStartsWhereTheUserLastWorked)
{
    vellora::test::TempFolder folder;
    const auto recording = folder / "now/take.wav";
    // File::create also makes the missing "now" folder, so the first case opens a file that
    // exists.
    recording.create();
    const auto last = folder / "last";
    last.createDirectory();
    (folder / "older").createDirectory();
    const auto gone = (folder / "gone/ep.wav").getFullPathName();
    const auto older = (folder / "older/ep.wav").getFullPathName(); // the file itself need not exist

    struct Case
    {
        juce::File open;
        juce::String lastFolder;
        juce::StringArray recent;
        juce::File expected;
    };
    // An existing file is used itself, a missing one gives the last folder, a missing last folder
    // gives the folder of the first recent path whose folder exists, and nothing usable (or a
    // relative folder) gives a default File.
    const Case cases[] = {
        { recording, last.getFullPathName(), { older }, recording },
        { folder / "now/missing.wav", last.getFullPathName(), { older }, last },
        { {}, (folder / "no such").getFullPathName(), { gone, older }, folder / "older" },
        { {}, "", { gone }, {} },
        { {}, "relative/folder", {}, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (openingChoices::openDialogStart (c.open, c.lastFolder, c.recent), c.expected)
            << c.open.getFullPathName() << " / " << c.lastFolder;

    juce::AudioFormatManager formats;
    registerRecordingFormats (formats);
    const auto patterns = openingChoices::openDialogPatterns (formats);
    EXPECT_TRUE (patterns.contains ("*.wav")) << patterns;
    // The recording patterns come first and the two project patterns always end the list.
    EXPECT_TRUE (patterns.endsWith (";*.vl;*.vellora")) << patterns;
}

TEST (OpeningChoices, WhichDropsTheWindowTakes)
{
    juce::AudioFormatManager formats;
    registerRecordingFormats (formats);

    struct Case
    {
        juce::StringArray paths;
        bool accepted;
    };
    // Accepted are one or two recordings or one project, whatever the case of the extension; empty
    // lists, mixes, three files, paths without an extension, folders and relative paths are all
    // refused.
    const Case cases[] = {
        { { "/a/one.wav" }, true },
        { { "/a/one.WAV", "/a/two.flac" }, true },
        { { "/a/show.vl" }, true },
        { { "/a/show.VELLORA" }, true },
        { {}, false },
        { { "/a/one.wav", "/a/notes.txt" }, false },
        { { "/a/one.wav", "/a/two.wav", "/a/three.wav" }, false },
        { { "/a/show.vl", "/a/one.wav" }, false },
        { { "/a/one.wav", "/a/show.vl" }, false },
        { { "/a/take.d/noextension" }, false }, // the dot is in the folder's name
        { { "/a/folder" }, false },
        { { "relative.wav" }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (openingChoices::acceptsDrop (c.paths, formats), c.accepted) << c.paths.joinIntoString (", ");
}
