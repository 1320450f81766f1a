#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <optional>
#include <vector>

//==============================================================================
/** The numbers of the main window's commands: the ids of its menu items, and
    what its keyboard shortcuts run.
*/
namespace commandIds
{
inline constexpr int open = 1;              /**< File > Open Recording... */
inline constexpr int saveProject = 2;       /**< File > Save Project */
inline constexpr int exportAudio = 3;       /**< File > Export Audio... */
inline constexpr int audioSetup = 4;        /**< Options > Audio Setup... */
inline constexpr int exit = 5;              /**< File > Exit */
inline constexpr int saveProjectAs = 6;     /**< File > Save Project As... */
inline constexpr int undo = 10;             /**< Edit > Undo */
inline constexpr int redo = 11;             /**< Edit > Redo */
inline constexpr int resetClip = 12;        /**< Edit > Reset Clip */
inline constexpr int keepCutSection = 13;   /**< Edit > Keep Cut Section */
inline constexpr int removeSelection = 14;  /**< Edit > Remove Selection */
inline constexpr int play = 20;             /**< Playback > Play / Pause */
inline constexpr int backToStart = 21;      /**< Playback > Back to Start */
inline constexpr int stop = 22;             /**< Playback > Stop */
inline constexpr int hearOriginal = 23;     /**< Playback > Hear Original */
inline constexpr int hearEdited = 24;       /**< Playback > Hear Edited */
inline constexpr int hearCuts = 25;         /**< Playback > Hear Only the Cuts */
inline constexpr int nextSection = 26;      /**< Playback > Next Section */
inline constexpr int previousSection = 27;  /**< Playback > Previous Section */
inline constexpr int loop = 29;             /**< Playback > Loop */
inline constexpr int showColourKey = 30;    /**< Options > Show Colour Key */
inline constexpr int showThresholdLine = 31;/**< Options > Show Threshold Line */
inline constexpr int showDescriptions = 32; /**< Options > Show Descriptions */
inline constexpr int openDataFolder = 33;   /**< Options > Open Data Folder */
inline constexpr int about = 40;            /**< Help > About Vellora */
inline constexpr int help = 41;             /**< Help > How to Use Vellora */
inline constexpr int checkForUpdates = 42;  /**< Help > Check for Updates... */
inline constexpr int clearRecent = 43;      /**< File > Open Recent > Clear Recent */
inline constexpr int hideInfo = 51;         /**< View > Hide Info */
inline constexpr int historyList = 60;      /**< Edit > History: the list of undo steps */
inline constexpr int firstRecent = 900;     /**< File > Open Recent: 900 + the entry's place, 0 the newest */
inline constexpr int lastRecent = 999;
inline constexpr int firstHistoryJump = 1000; /**< A jump to undo step (id - 1000) */
} // namespace commandIds

//==============================================================================
/** What the menus are made from: the main window's state at the moment a menu opens. */
struct MenuState
{
    bool editReady = false;              /**< The first analysis of the open recording has finished. */
    bool hasPlaybackSource = false;      /**< A recording is loaded for playback. */
    bool playing = false;                /**< The active transport plays. */
    bool loopOn = false;                 /**< Loop is on. */
    bool hearOriginal = false;           /**< The Original mode button is on. */
    bool hearEdited = true;              /**< The Edited mode button is on. */
    bool hearCuts = false;               /**< The Cuts mode button is on. */
    juce::StringArray historyDescriptions; /**< Every undo step's description, oldest first. */
    std::int32_t historyIndex = -1;      /**< The step in force; -1 without history. */
    bool canResetClip = false;           /**< Reset Clip would change something. */
    juce::String projectFileName;        /**< The open project's file name; empty when none. */
    juce::StringArray recentPaths;       /**< The recent files' full paths, newest first (missing ones already taken out). */
    bool hideInfo = false;               /**< The info line is taken away. */
    bool showColourKey = true;           /**< The colour key is shown. */
    bool thresholdLineShown = true;      /**< The threshold line is visible (the eye button is off). */
    bool descriptionsOn = true;          /**< The info button is on. */
};

//==============================================================================
/** One entry of a menu: an item, a separator, a submenu or the History list. */
struct MenuEntry
{
    /** What the entry is. */
    enum class Kind
    {
        item,        /**< A command with an id. */
        separator,   /**< A line between groups. */
        submenu,     /**< A submenu holding `children`. */
        historyList, /**< The list of undo steps (id 60), made from the state's history. */
        header,      /**< A section header: a title that is not an item. */
    };

    Kind kind = Kind::item;
    int id = 0;                      /**< The command id of an item; 0 otherwise. */
    juce::String text;               /**< The item's or submenu's text. */
    bool enabled = true;             /**< Greyed when false. */
    bool ticked = false;             /**< Shown with a tick. */
    juce::String shortcut;           /**< The shortcut column's text; empty when the item has no key. */
    std::vector<MenuEntry> children; /**< A submenu's entries. */
};

//==============================================================================
/**
    The main window's menu bar and keyboard shortcuts as plain data: which
    menus there are, what each holds for a given state (texts, ids, shortcut
    texts, what is greyed and what is ticked), and which command each of the
    fifteen shortcuts runs. The window turns the entries into popup menus each
    time a menu opens, and sends a chosen item and a pressed shortcut to the
    same command dispatch.
*/
namespace mainMenus
{
/** The menu bar's names, left to right: File, Edit, View, Playback, Options, Help. */
juce::StringArray getMenuBarNames();

/** The menu bar indices. */
inline constexpr int fileMenu = 0, editMenu = 1, viewMenu = 2, playbackMenu = 3, optionsMenu = 4, helpMenu = 5;

/** The entries of one menu for a state; empty for an index outside the menu bar. */
std::vector<MenuEntry> buildMenu (int menuIndex, const MenuState& state);

/** The command a key press runs, checked in the shortcuts' fixed order; none for any other key. */
std::optional<int> commandForKey (const juce::KeyPress& key);

/** The key press shown beside a command's menu item; an invalid KeyPress when it has none. */
juce::KeyPress shortcutFor (int commandId);

/** The text of a command's shortcut as the menu shows it ("ctrl + O", "spacebar"); empty when it has none. */
juce::String shortcutText (int commandId);
} // namespace mainMenus
