/*
 * Holds the main window's menus and keyboard shortcuts as plain data. One constant shortcut table
 * serves both key lookup and the shortcut text shown beside menu items, so the two cannot drift
 * apart. Each menu has a builder that reads a MenuState snapshot and returns MenuEntry values, and
 * buildMenu picks the builder by menu-bar index. Nothing here keeps state between calls: a menu is
 * rebuilt from the state passed in each time.
 */
#include "app/MainMenus.h"

#include "storage/StoredPath.h"

namespace
{
namespace ids = commandIds;

// Modifiers are stored as raw flag ints so the shortcut table can be a constant array; keyOf turns
// them back into ModifierKeys.
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int ctrlShift = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier;

/** One keyboard shortcut: its key, the command it runs and whether the menu shows it. */
struct Shortcut
{
    int keyCode;
    int modifiers;
    int command;
    bool shownInMenu;
};

/** The fifteen shortcuts, in the order a key press is compared with them.
    Letters are lower case; redo has a second key that no menu item shows.
*/
const Shortcut shortcuts[] = {
    { juce::KeyPress::spaceKey, 0, ids::play, true },
    { juce::KeyPress::homeKey, 0, ids::backToStart, true },
    { juce::KeyPress::rightKey, 0, ids::nextSection, true },
    { juce::KeyPress::leftKey, 0, ids::previousSection, true },
    { juce::KeyPress::F1Key, 0, ids::help, true },
    { 'l', ctrl, ids::loop, true },
    { 'f', 0, ids::keepCutSection, true },
    { 'g', 0, ids::removeSelection, true },
    { 'z', ctrl, ids::undo, true },
    { 'z', ctrlShift, ids::redo, false },
    { 'y', ctrl, ids::redo, true },
    { 'o', ctrl, ids::open, true },
    { 'e', ctrlShift, ids::exportAudio, true },
    { 's', ctrlShift, ids::saveProjectAs, true },
    { 's', ctrl, ids::saveProject, true },
};

// Builds the comparable KeyPress from a table row, with no text character.
juce::KeyPress keyOf (const Shortcut& s)
{
    return juce::KeyPress (s.keyCode, juce::ModifierKeys (s.modifiers), 0);
}

//==============================================================================
MenuEntry separator()
{
    MenuEntry e;
    e.kind = MenuEntry::Kind::separator;
    return e;
}

// Fills the shortcut column from the table, so any item whose command has a shown shortcut gets
// its text with no extra work. Redo therefore shows ctrl + Y, never ctrl + shift + Z.
MenuEntry item (int id, const juce::String& text, bool enabled, bool ticked = false)
{
    MenuEntry e;
    e.id = id;
    e.text = text;
    e.enabled = enabled;
    e.ticked = ticked;
    e.shortcut = mainMenus::shortcutText (id);
    return e;
}

MenuEntry submenu (const juce::String& text, bool enabled, std::vector<MenuEntry> children)
{
    MenuEntry e;
    e.kind = MenuEntry::Kind::submenu;
    e.text = text;
    e.enabled = enabled;
    e.children = std::move (children);
    return e;
}

//==============================================================================
std::vector<MenuEntry> fileMenu (const MenuState& s)
{
    std::vector<MenuEntry> recent;
    // Recent ids run from 900 to 999, so at most 100 paths are listed and any beyond that are
    // dropped. For example, three paths get ids 900, 901 and 902, with the newest first.
    for (int i = 0; i < s.recentPaths.size() && ids::firstRecent + i <= ids::lastRecent; ++i)
        recent.push_back (item (ids::firstRecent + i, storePath (s.recentPaths[i]).text, true)); // as the name label shows it
    // Clear Recent and its separator appear only when at least one recent entry exists.
    if (! recent.empty())
    {
        recent.push_back (separator());
        recent.push_back (item (ids::clearRecent, "Clear Recent", true));
    }

    const auto saveText = s.projectFileName.isEmpty() ? juce::String ("Save Project...")
                                                      : "Save Project (" + s.projectFileName + ")";
    // The Open Recent submenu is greyed when there are no paths, and its children are then empty.
    const auto hasRecent = ! s.recentPaths.isEmpty();

    return {
        item (ids::open, "Open Recording...", true),
        submenu ("Open Recent", hasRecent, std::move (recent)),
        separator(),
        item (ids::saveProject, saveText, s.editReady),
        item (ids::saveProjectAs, "Save Project As...", s.editReady),
        separator(),
        item (ids::exportAudio, "Export Audio...", s.editReady),
        separator(),
        item (ids::exit, "Exit", true),
    };
}

std::vector<MenuEntry> editMenu (const MenuState& s)
{
    const auto count = s.historyDescriptions.size();
    const auto index = s.historyIndex;
    // Step 0 is the starting point and cannot be undone, hence index > 0. With count 3 and index
    // 2, Undo names step 2 and Redo is greyed because 3 < 3 fails. With index -1 (no history),
    // both are greyed.
    const auto canUndo = index > 0 && index < count;
    const auto canRedo = index >= 0 && index + 1 < count;

    std::vector<MenuEntry> entries {
        item (ids::undo, canUndo ? "Undo " + s.historyDescriptions[index] : juce::String ("Undo"), canUndo),
        item (ids::redo, canRedo ? "Redo " + s.historyDescriptions[index + 1] : juce::String ("Redo"), canRedo),
        separator(),
        item (ids::keepCutSection, "Keep Cut Section", s.editReady),
        item (ids::removeSelection, "Remove Selection", s.editReady),
        item (ids::resetClip, "Reset Clip", s.editReady && s.canResetClip),
    };

    // The History submenu exists only when there is at least one step. It holds a single
    // historyList entry that stands for the whole list of undo steps.
    if (count > 0)
    {
        MenuEntry list;
        list.kind = MenuEntry::Kind::historyList;
        list.id = ids::historyList;
        list.text = "History";
        entries.push_back (separator());
        entries.push_back (submenu ("History", true, { list }));
    }

    return entries;
}

std::vector<MenuEntry> playbackMenu (const MenuState& s)
{
    const auto source = s.hasPlaybackSource;
    // Section navigation needs both a loaded source and a finished first analysis, while play,
    // stop and loop need only the source.
    const auto sections = source && s.editReady;

    return {
        item (ids::play, s.playing ? "Pause" : "Play", source),
        item (ids::stop, "Stop", source),
        item (ids::backToStart, "Back to Start", source),
        item (ids::previousSection, "Previous Section", sections),
        item (ids::nextSection, "Next Section", sections),
        item (ids::loop, "Loop", source, s.loopOn),
        separator(),
        item (ids::hearOriginal, "Hear Original", true, s.hearOriginal),
        item (ids::hearEdited, "Hear Edited", true, s.hearEdited),
        item (ids::hearCuts, "Hear Only the Cuts", true, s.hearCuts),
    };
}

std::vector<MenuEntry> optionsMenu (const MenuState& s)
{
    return {
        item (ids::audioSetup, "Audio Setup...", true),
        separator(),
        item (ids::showColourKey, "Show Colour Key", true, s.showColourKey),
        item (ids::showThresholdLine, "Show Threshold Line", true, s.thresholdLineShown),
        separator(),
        item (ids::showDescriptions, "Show Descriptions", true, s.descriptionsOn),
        separator(),
        item (ids::openDataFolder, "Open Data Folder", true),
    };
}

std::vector<MenuEntry> helpMenu()
{
    return {
        item (ids::help, "How to Use Vellora", true),
        separator(),
        item (ids::checkForUpdates, "Check for Updates...", true),
        item (ids::about, "About Vellora", true),
    };
}
} // namespace

//==============================================================================
juce::StringArray mainMenus::getMenuBarNames()
{
    return { "File", "Edit", "View", "Playback", "Options", "Help" };
}

// The indices match the mainMenus constants. The View menu is its single Hide Info item built
// inline, and any other index gives an empty menu.
std::vector<MenuEntry> mainMenus::buildMenu (int menuIndex, const MenuState& state)
{
    switch (menuIndex)
    {
        case fileMenu:     return ::fileMenu (state);
        case editMenu:     return ::editMenu (state);
        case viewMenu:     return { item (ids::hideInfo, "Hide Info", true, state.hideInfo) };
        case playbackMenu: return ::playbackMenu (state);
        case optionsMenu:  return ::optionsMenu (state);
        case helpMenu:     return ::helpMenu();
        default:           return {};
    }
}

// Returns the first table row equal to the key, so both ctrl + Z with shift and ctrl + Y reach
// redo.
std::optional<int> mainMenus::commandForKey (const juce::KeyPress& key)
{
    for (const auto& s : shortcuts)
        if (key == keyOf (s))
            return s.command;
    return std::nullopt;
}

// Rows with shownInMenu false are skipped. A command with no shown row gets a default KeyPress,
// which is invalid.
juce::KeyPress mainMenus::shortcutFor (int commandId)
{
    for (const auto& s : shortcuts)
        if (s.command == commandId && s.shownInMenu)
            return keyOf (s);
    return {};
}

juce::String mainMenus::shortcutText (int commandId)
{
    const auto key = shortcutFor (commandId);
    // An invalid key gives empty text, leaving the item's shortcut column blank.
    return key.isValid() ? key.getTextDescription() : juce::String();
}
