// The About box, the user guide and Audio Setup: their texts and layouts as
// tables, the guide checked against the menus and keys it names, and the
// windows opened from the main component's commands and keys and closed the
// way a user closes them.

#include "MainComponentTestSupport.h"
#include "app/AboutContent.h"
#include "app/AudioSetup.h"
#include "app/BuildSettings.h"
#include "app/MainComponent.h"
#include "app/UserGuide.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
using namespace vellora::test;
namespace ids = commandIds;
using GuideRun = userGuide::Run;

//==============================================================================
/** The menu paths a text names ("File > Open Recording..."), each as the menu and what follows its " > ". */
std::vector<std::pair<juce::String, juce::String>> menuPathsIn (const juce::String& text)
{
    // Pairs come out grouped by menu, in the order getMenuBarNames gives, and each rest runs to
    // the end of the whole text. For "See File > Open Recording... first", the pair is ("File",
    // "Open Recording... first"). namesAnEntry only checks how the rest starts, so the trailing
    // prose does no harm.
    std::vector<std::pair<juce::String, juce::String>> paths;
    for (const auto& menu : mainMenus::getMenuBarNames())
    {
        const auto mark = menu + " > ";
        // Searching again from at + 1 finds every later occurrence of the mark. indexOf returns -1
        // once none is left, which ends the loop.
        for (int at = text.indexOf (mark); at >= 0; at = text.indexOf (at + 1, mark))
            paths.emplace_back (menu, text.substring (at + mark.length()));
    }
    return paths;
}

/** An entry's text as a guide names it: without a trailing "..." or a " (...)". */
juce::String nameOf (const MenuEntry& entry)
{
    // The "..." cut comes first, then the " (" cut. For example, "Open Recording..." becomes "Open
    // Recording", and "Export (WAV)..." becomes "Export (WAV)" and then "Export".
    return entry.text.upToFirstOccurrenceOf ("...", false, false).upToFirstOccurrenceOf (" (", false, false);
}

/** True when the text after a menu's " > " starts with one of its entries (and so on down submenus). */
bool namesAnEntry (const std::vector<MenuEntry>& entries, const juce::String& rest)
{
    for (const auto& entry : entries)
    {
        const auto name = nameOf (entry);
        // Separators and entries with an empty name can't be named, so they are skipped. Any other
        // entry must be a prefix of the rest.
        if (entry.kind == MenuEntry::Kind::separator || name.isEmpty() || ! rest.startsWith (name))
            continue;

        // What follows the entry's whole text, or its name: nothing more, or a submenu's entry.
        auto after = rest.substring (rest.startsWith (entry.text) ? entry.text.length() : name.length());
        // Plain prose after the entry ends the path. A further " > " must name one of this entry's
        // children; substring (3) drops that " > ". If the children don't match, the loop goes on
        // to later entries that share the prefix.
        if (! after.startsWith (" > ") || namesAnEntry (entry.children, after.substring (3)))
            return true;
    }
    return false;
}

/** Every menu entry there is: with nothing open, and in a state that shows them all. */
std::vector<MenuEntry> everyEntryOf (int menuIndex)
{
    // The menu is built twice: with a default state, and with a state holding a recent path, two
    // history descriptions at index 1, and playback on. The two lists are joined, so entries that
    // appear in only one state are still found. Entries present in both appear twice, which is
    // harmless because one match is enough.
    auto entries = mainMenus::buildMenu (menuIndex, {});
    MenuState s;
    s.recentPaths = { "/shows/talk.wav" };
    s.historyDescriptions = { "Opened talk.wav", "Threshold -45.0 → -42.5 dB" };
    s.historyIndex = 1;
    s.playing = true;
    for (auto& e : mainMenus::buildMenu (menuIndex, s))
        entries.push_back (std::move (e));
    return entries;
}

/** The keys a text names, as the text writes them, with the key press each stands for. */
std::vector<std::pair<juce::String, juce::KeyPress>> keysIn (const juce::String& text)
{
    using KP = juce::KeyPress;
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;
    // Takes the first character of a capture and lower-cases it, so "Ctrl+O" gives the key code
    // 'o'.
    const auto lower = [] (const std::string& s) { return (int) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) s[0]); };

    // Every pattern scans the whole text on its own. The \b after the letter keeps "Ctrl+Shift+S"
    // from also matching the Ctrl pattern, because "S" is followed by "h". F12 maps to F1Key + 11.
    // A bare letter counts only after a lower-case "press ".
    const std::pair<std::regex, std::function<KP (const std::smatch&)>> patterns[] = {
        { std::regex (R"(Ctrl\+Shift\+([A-Z])\b)"), [&] (const std::smatch& m) { return KP (lower (m[1]), ctrl | shift, 0); } },
        { std::regex (R"(Ctrl\+([A-Z])\b)"), [&] (const std::smatch& m) { return KP (lower (m[1]), ctrl, 0); } },
        { std::regex (R"(\bF(\d{1,2})\b)"), [] (const std::smatch& m) { return KP (KP::F1Key + std::stoi (m[1]) - 1, 0, 0); } },
        { std::regex (R"(\bpress ([A-Z])\b)"), [&] (const std::smatch& m) { return KP (lower (m[1]), 0, 0); } },
        { std::regex (R"(\bSpace\b)"), [] (const std::smatch&) { return KP (KP::spaceKey, 0, 0); } },
        { std::regex (R"(\bHome\b)"), [] (const std::smatch&) { return KP (KP::homeKey, 0, 0); } },
        { std::regex (R"(\bLeft arrow\b)"), [] (const std::smatch&) { return KP (KP::leftKey, 0, 0); } },
        { std::regex (R"(\bRight arrow\b)"), [] (const std::smatch&) { return KP (KP::rightKey, 0, 0); } },
    };

    // Keys come out grouped by pattern, not in text order. A key named twice is listed twice.
    std::vector<std::pair<juce::String, juce::KeyPress>> keys;
    const auto subject = text.toStdString();
    for (const auto& [pattern, toKey] : patterns)
        for (std::sregex_iterator it (subject.begin(), subject.end(), pattern), end; it != end; ++it)
            keys.emplace_back (juce::String (it->str()), toKey (*it));
    return keys;
}

/** The guide's places: an environment value, a program folder and an application-data folder. */
DataFolderPlaces places (const juce::String& environment, const juce::File& programFolder)
{
    // The application-data folder is fixed, so the expected line for the user's-folder case can
    // name it exactly.
    return { environment, programFolder, juce::File ("/home/ann/.config") };
}
} // namespace

//==============================================================================
TEST (AboutContent, SaysWhereSettingsAreKept)
{
    // program has a Data folder and bare has none; between them they choose the second and third
    // cases below.
    TempFolder program;
    (program / "Data").createDirectory();
    const TempFolder bare;

    const struct
    {
        const char* name;
        DataFolderPlaces places;
        juce::String line;
    } cases[] = {
        // The environment wins, even over a Data folder beside the program: its full path is shown.
        { "set by the environment", places ("/srv/vellora-data", program.get()), "Settings and sessions: /srv/vellora-data\n" },
        { "beside the program", places ({}, program.get()), "Settings and sessions: the Data folder beside this program.\n" },
        { "the user's folder", places ({}, bare.get()), "Settings and sessions: /home/ann/.config/Vellora\n" },
    };

    for (const auto& c : cases)
    {
        // The version string passed in here shows up in the title as "Vellora v0.083".
        const auto about = AboutContent::forProgram ("0.083", c.places);
        EXPECT_TRUE (about->getBody().getText().contains (c.line)) << c.name << ":\n" << about->getBody().getText();
    }

    const auto about = AboutContent::forProgram ("0.083", places ({}, bare.get()));
    EXPECT_EQ (about->getTitle().getText(), "Vellora v0.083\nby Ostrel");
    EXPECT_EQ (about->getLink().getButtonText(), vellora::buildSettings::makerAddress);
    EXPECT_EQ (about->getLink().getURL().toString (false), vellora::buildSettings::makerPage);
    EXPECT_TRUE (about->getLink().getTooltip().isEmpty());
    EXPECT_TRUE (about->getBody().getText().contains ("JUCE"));
    EXPECT_TRUE (about->getBody().getText().contains ("ASIO is a trademark"));
    // The default bounds match the first layout case, 480 by 300.
    EXPECT_EQ (about->getBounds(), juce::Rectangle<int> (0, 0, 480, 300));

    // A build from the repository points at no real server.
    EXPECT_TRUE (juce::String (vellora::buildSettings::updateServerHost).endsWith (".invalid"));
    EXPECT_TRUE (juce::URL (vellora::buildSettings::makerPage).getDomain().endsWith (".invalid"));
}

TEST (AboutContent, LayoutStacksTitleLinkAndBody)
{
    // The expected rectangles follow these rules. The title is min(h, 44) tall. The link sits
    // right under the title, linkWidth + 6 wide, with a height clipped to what is left: 24, 6, or
    // 0. The body starts 14 below the link's bottom, with its height floored at 0. For example,
    // with h = 50 the link is 50 - 44 = 6 tall and the body starts at 44 + 6 + 14 = 64.
    const struct
    {
        int w, h, linkWidth;
        juce::Rectangle<int> title, link, body;
    } cases[] = {
        { 480, 300, 150, { 0, 0, 480, 44 }, { 0, 44, 156, 24 }, { 0, 82, 480, 218 } },
        { 480, 50, 150, { 0, 0, 480, 44 }, { 0, 44, 156, 6 }, { 0, 64, 480, 0 } },
        { 200, 30, 10, { 0, 0, 200, 30 }, { 0, 30, 16, 0 }, { 0, 44, 200, 0 } },
    };
    for (const auto& c : cases)
    {
        const auto l = AboutContent::layout (c.w, c.h, c.linkWidth);
        EXPECT_EQ (l.title, c.title) << c.w << " x " << c.h;
        EXPECT_EQ (l.link, c.link) << c.w << " x " << c.h;
        EXPECT_EQ (l.body, c.body) << c.w << " x " << c.h;
    }
}

//==============================================================================
TEST (UserGuide, HeadingsAreBoldAfterAnEmptyLineAndEverythingElseIsBody)
{
    // "# " starts a heading only at the start of a line, and the marker is dropped. Every heading
    // after the first text gets an added "\n" run, even when the source already has an empty line,
    // which is why the first case shows two. A final "\n" run always closes the text, so even ""
    // yields one.
    const std::pair<juce::String, std::vector<GuideRun>> cases[] = {
        { "# Getting started\nOpen a file.\n\n# Tools\n## not a heading\n#nor this\n",
          { { "Getting started\n", true }, { "Open a file.\n", false }, { "\n", false }, { "\n", false },
            { "Tools\n", true }, { "## not a heading\n", false }, { "#nor this\n", false }, { "\n", false } } },
        { "Plain first line\n# Tools", { { "Plain first line\n", false }, { "\n", false }, { "Tools\n", true }, { "\n", false } } },
        { "", { { "\n", false } } },
    };

    for (const auto& [guide, runs] : cases)
        EXPECT_EQ (userGuide::parse (guide), runs) << guide;
}

TEST (UserGuide, TheGuideHasItsSeventeenSectionsAndNamesOnlyWhatExists)
{
    const auto guide = userGuide::text();
    EXPECT_EQ (userGuide::headings (guide),
               juce::StringArray ({ "Getting started", "The waveform", "The info line", "Your work", "Tools",
                                    "Mouse and keys", "Playback buttons", "The controls", "Loudness (Tools)",
                                    "Mute or cut (Length, in the Export window)", "Hum removal", "Sibilance",
                                    "Speaker bleed", "Clean-up tools: noise, clicks, plosives, consonants, breaths",
                                    "Compressor", "Export", "Version" }));
    EXPECT_FALSE (guide.containsIgnoreCase ("enhance"));
    // The guide must use "\n" line ends only, with no carriage returns.
    EXPECT_FALSE (guide.containsChar ('\r'));

    // Every menu path it names is a path of the menus.
    const auto names = mainMenus::getMenuBarNames();
    const auto paths = menuPathsIn (guide);
    // The lower bound ensures the scan really found paths, so the loop can't pass vacuously.
    EXPECT_GT (paths.size(), 20u);
    for (const auto& [menu, rest] : paths)
        EXPECT_TRUE (namesAnEntry (everyEntryOf (names.indexOf (menu)), rest))
            << menu << " > " << rest.upToFirstOccurrenceOf ("\n", false, false);

    // Every key it names is one of the window's shortcuts.
    const auto keys = keysIn (guide);
    EXPECT_GT (keys.size(), 15u);
    for (const auto& [written, key] : keys)
        EXPECT_TRUE (mainMenus::commandForKey (key).has_value()) << written;
}

//==============================================================================
TEST (AudioSetup, TheNoteKeepsToTheBottomWhateverTheSize)
{
    juce::AudioDeviceManager devices;
    AudioSetup setup (devices);
    EXPECT_EQ (setup.getNote().getText(), AudioSetup::noteText());
    EXPECT_TRUE (AudioSetup::noteText().startsWith ("Buffer size: with \"Windows Audio\" (shared)"));

    for (const auto& [w, h] : { std::pair (640, 520), std::pair (900, 700), std::pair (300, 200), std::pair (100, 60) })
    {
        setup.setSize (w, h);
        const auto note = setup.getNote().getBounds();
        // n caps the note's band at the window height. The note sits 16 in from each side and 6 in
        // from the top and bottom of that band, and jmax keeps its size from going negative. For
        // example, at 300 by 200 the width is 268.
        const auto n = juce::jmin (h, AudioSetup::noteHeight);
        EXPECT_EQ (note, juce::Rectangle<int> (16, h - n + 6, juce::jmax (w - 32, 0), juce::jmax (n - 12, 0))) << w << " x " << h;
        EXPECT_GE (note.getY(), h - AudioSetup::noteHeight) << w << " x " << h;
        EXPECT_LE (note.getBottom(), h) << w << " x " << h;
    }
}

//==============================================================================
struct HelpWindowsTest : ::testing::Test
{
    ScopedLook look;
    ScopedDataFolder data;
    std::unique_ptr<MainComponent> main = std::make_unique<MainComponent>();

    // main goes first so the windows it owns close. Alerts are then dismissed, and messages still
    // queued are delivered, so nothing is left over for the next test.
    ~HelpWindowsTest() override
    {
        main.reset();
        dismissAlerts();
        deliverPostedMessages();
    }

    /** Sends a key to the component that has the keyboard focus in a window, as the window system does. */
    static void pressIn (juce::Component& window, juce::Component& focused, const juce::KeyPress& key)
    {
        // Focus is taken first so the peer routes the key to this component. The ASSERT only
        // returns from this helper, so the caller still runs on.
        focused.grabKeyboardFocus();
        ASSERT_NE (window.getPeer(), nullptr);
        window.getPeer()->handleKeyPress (key);
    }
};

TEST_F (HelpWindowsTest, AboutOpensFromTheMenuAndReturnClosesIt)
{
    main->menuItemSelected (ids::about, mainMenus::helpMenu);
    // The alert comes up asynchronously, so the test pumps messages for up to 3000 ms.
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 3000));

    auto* box = currentAlert();
    EXPECT_EQ (box->getName(), "About Vellora");
    EXPECT_EQ (box->getNumButtons(), 1);
    auto* content = findChild<AboutContent> (*box);
    ASSERT_NE (content, nullptr);
    EXPECT_TRUE (content->getTitle().getText().startsWith ("Vellora v"));

    // The SafePointer goes null when the box is deleted, so the wait ends only once Return has
    // really closed it.
    juce::Component::SafePointer<juce::Component> watched (box);
    pressIn (*box, *box, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([&] { return watched == nullptr; }, 3000));
}

TEST_F (HelpWindowsTest, F1OpensTheGuideAtItsTopAndEscapeClosesIt)
{
    ASSERT_TRUE (main->keyPressed (juce::KeyPress (juce::KeyPress::F1Key)));
    auto* window = findWindow<juce::DialogWindow> ("How to Use Vellora");
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    // The guide is not modal, so the main window stays usable while it is open.
    EXPECT_FALSE (window->isCurrentlyModal());
    EXPECT_TRUE (window->isResizable());

    auto* guide = findChild<juce::TextEditor> (*window);
    ASSERT_NE (guide, nullptr);
    EXPECT_TRUE (guide->isReadOnly());
    EXPECT_EQ (guide->getCaretPosition(), 0);
    EXPECT_TRUE (guide->getText().startsWith ("Getting started\n"));
    // The heading markers are stripped, and sections are separated by an empty line, following
    // parse.
    EXPECT_TRUE (guide->getText().contains ("\n\nThe waveform\n"));

    // Help again: a second window; Escape in the guide closes only its own.
    main->menuItemSelected (ids::help, mainMenus::helpMenu);
    int open = 0;
    // Windows are counted by name: a second Help opens a new window rather than raising the first.
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        open += juce::TopLevelWindow::getTopLevelWindow (i)->getName() == "How to Use Vellora" ? 1 : 0;
    EXPECT_EQ (open, 2);

    juce::Component::SafePointer<juce::Component> watched (window);
    // Escape goes to the read-only editor that has focus, yet it still closes its window.
    pressIn (*window, *guide, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (pumpUntil ([&] { return watched == nullptr; }, 3000));
    EXPECT_NE (findWindow<juce::DialogWindow> ("How to Use Vellora"), nullptr);
}

TEST_F (HelpWindowsTest, AudioSetupShowsTheDevicesAndGoesWithTheMainWindow)
{
    main->menuItemSelected (ids::audioSetup, mainMenus::optionsMenu);
    auto* window = findWindow<juce::DialogWindow> ("Audio Setup");
    ASSERT_NE (window, nullptr);
    EXPECT_FALSE (window->isCurrentlyModal());
    EXPECT_NE (findChild<juce::AudioDeviceSelectorComponent> (*window), nullptr);
    EXPECT_NE (findChild<AudioSetup> (*window), nullptr);

    // Its selector works on the main window's device manager: the window goes first.
    juce::Component::SafePointer<juce::Component> watched (window);
    main.reset();
    // The check runs with no message pumping, so the window must go in the same step as main,
    // before the device manager it uses is gone.
    EXPECT_EQ (watched, nullptr);
    EXPECT_EQ (findWindow<juce::DialogWindow> ("Audio Setup"), nullptr);
}
