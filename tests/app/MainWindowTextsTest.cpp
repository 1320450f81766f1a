// Every text of the main window and of the windows it opens, at the start size
// and at the smallest size the window allows: with the speech recording open
// and analysed, each tab of the tool dock in front in turn, then the About box,
// Audio Setup, the user guide, the export options and the update checker's
// windows. No label, button or link may be cut: each must fit its box in the
// font it is drawn in, squeezed sideways no further than it allows. Writes a
// picture of each for a person to look at (tests/ui-screenshots/texts-*.png).

#include "MainComponentTestSupport.h"
#include "app/MainComponent.h"
#include "app/MainMenus.h"
#include "app/UpdaterDialogs.h"
#include "support/TestData.h"
#include "ui/TextFit.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace vellora::test;

struct Size
{
    int width, height;
};

juce::String sizeName (const Size& s)
{
    return juce::String (s.width) + "x" + juce::String (s.height);
}

/** Each tab of the dock with a short name for its picture. */
struct Tab
{
    ToolTabId id;
    const char* name;
};

constexpr Tab dockTabs[] = { { toolTabs::pauses, "pauses" },          { toolTabs::voice, "voice" },
                             { toolTabs::loudness, "loudness" },      { toolTabs::firstCleanTool + 2, "noise" },
                             { toolTabs::hum, "hum" },                { toolTabs::bleed, "bleed" },
                             { toolTabs::firstCleanTool + 0, "clicks" }, { toolTabs::sibilance, "sibilance" },
                             { toolTabs::firstCleanTool + 1, "plosives" }, { toolTabs::firstCleanTool + 10, "consonants" },
                             { toolTabs::firstCleanTool + 4, "breaths" }, { toolTabs::firstCleanTool + 8, "mush" },
                             { toolTabs::firstCleanTool + 6, "compressor" } };

/** The top-level window with a title; null when there is none. */
juce::Component* windowTitled (const juce::String& title)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* w = juce::TopLevelWindow::getTopLevelWindow (i); w->getName() == title && w->isShowing())
            return w;
    return nullptr;
}

struct MainWindowTexts : ::testing::TestWithParam<Size>
{
    ScopedLook look;
    ScopedDataFolder data;
    std::unique_ptr<MainComponent> main;
    std::unique_ptr<DesktopHarness> window;

    MainWindowTexts()
    {
        main = std::make_unique<MainComponent>();
        main->setSize (GetParam().width, GetParam().height);
        window = std::make_unique<DesktopHarness> (*main);
    }

    ~MainWindowTexts() override
    {
        dismissAlerts();
        window.reset();
        main.reset();
    }

    void openSpeech()
    {
        main->openRecording (dataFile ("speech-48k-mono.wav"));
        ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs));
    }

    /** Checks every text below a component and keeps a picture of it. */
    void checkTexts (juce::Component& root, const juce::String& picture)
    {
        pump (60);
        writeScreenshot (root.createComponentSnapshot (root.getLocalBounds()), "texts-" + picture + ".png");
        auto cut = cutTexts (root);
        // Below about 1500 pixels the recording's name keeps only its shortest
        // room and ends in an ellipsis; its tooltip holds the whole path.
        std::erase_if (cut, [] (const CutText& c) { return c.where == "name"; });
        EXPECT_TRUE (cut.empty()) << picture << ":\n" << describe (cut);
    }
};
} // namespace

TEST_P (MainWindowTexts, EveryDockTabShowsItsTextsWhole)
{
    const auto size = sizeName (GetParam());
    checkTexts (*main, "empty-" + size);
    openSpeech();
    // The voice's figures and the tools' findings are on show once the clean-up analysis is in.
    ASSERT_TRUE (pumpUntil ([&] { return main->getCleanupFeatures() != nullptr; }, 60000));
    checkTexts (*main, "closed-dock-" + size);

    auto* toolsTab = findById<juce::Button> (*main, "toolsTab");
    ASSERT_NE (toolsTab, nullptr);
    toolsTab->triggerClick();
    ASSERT_TRUE (deliverPostedMessages());
    checkTexts (*main, "tools-" + size);

    for (const auto& tab : dockTabs)
    {
        main->openToolTab (tab.id, true);
        checkTexts (*main, juce::String (tab.name) + "-" + size);
    }

    // The compressor's display in each of its modes (the labels stay, the drawing changes).
    auto* compressor = findById (*main, "compressorPanel");
    ASSERT_NE (compressor, nullptr);
    for (const auto* mode : { "viewMeters", "viewHistory" })
    {
        auto* button = findById<juce::Button> (*compressor, mode);
        ASSERT_NE (button, nullptr) << mode;
        button->triggerClick();
        ASSERT_TRUE (deliverPostedMessages());
        checkTexts (*main, juce::String ("compressor-") + mode + "-" + size);
    }
}

TEST_P (MainWindowTexts, TheWindowsItOpensShowTheirTextsWhole)
{
    const auto size = sizeName (GetParam());
    openSpeech();

    main->menuItemSelected (commandIds::about, mainMenus::helpMenu);
    pump (100);
    auto* about = currentAlert();
    ASSERT_NE (about, nullptr);
    checkTexts (*about, "about-" + size);
    dismissAlerts();

    for (const auto& [command, menu, title] : { std::tuple { commandIds::audioSetup, mainMenus::optionsMenu, "Audio Setup" },
                                                std::tuple { commandIds::help, mainMenus::helpMenu, "How to Use Vellora" },
                                                std::tuple { commandIds::exportAudio, mainMenus::fileMenu, "Export" } })
    {
        main->menuItemSelected (command, menu);
        ASSERT_TRUE (pumpUntil ([&] { return windowTitled (title) != nullptr; }, 5000)) << title;
        auto* w = windowTitled (title);
        checkTexts (*w, juce::String (title).removeCharacters (" ").toLowerCase() + "-" + size);
        if (auto* guide = findChild<juce::TextEditor> (*w))
        {
            // The guide opens at its top: the first heading whole below the top indent.
            auto* scroller = findChild<juce::Viewport> (*guide);
            ASSERT_NE (scroller, nullptr);
            EXPECT_EQ (scroller->getViewPositionY(), 0);
        }

        // Closed as a user closes it: Escape.
        w->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (pumpUntil ([&] { return windowTitled (title) == nullptr; }, 2000)) << title;
    }

    // The update checker's windows, with texts as long as it shows in them.
    AlertQueue alerts (*main);
    UpdaterDialogs dialogs (alerts);
    const char* const questions[][4] = {
        { "Update Available", "Vellora v10.20.300 is available (you have v1.0.0).\n\nIt downloads to "
                              "/home/someone/Downloads as \"Vellora-10.20.300-setup.exe\". This copy stays as it is.",
          "Download", "Not Now" },
        { "Update Downloaded", "Saved as /home/someone/Downloads/Vellora-10.20.300-setup.exe.\n\nOpen it now? "
                               "This window will close (save your work first: unsaved edits are lost).",
          "Open It", "Later" },
    };
    for (const auto& q : questions)
    {
        dialogs.ask (q[0], q[1], q[2], q[3], [] (bool) {});
        ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; })) << q[0];
        checkTexts (*currentAlert(), "update-" + juce::String (q[2]).removeCharacters (" ").toLowerCase() + "-" + size);
        dismissAlerts();
    }

    double progress = 0.4;
    dialogs.openProgress ("Downloading", "Vellora v10.20.300...", progress, [] {});
    pump (100);
    ASSERT_NE (currentAlert(), nullptr);
    checkTexts (*currentAlert(), "update-progress-" + size);
    dialogs.closeProgress();
}

INSTANTIATE_TEST_SUITE_P (Sizes, MainWindowTexts, ::testing::Values (Size { 1280, 780 }, Size { 1180, 620 }),
                          [] (const auto& info) { return sizeName (info.param).toStdString(); });
