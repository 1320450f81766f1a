// The whole main window in a real window on the display, with the speech
// recording open and analysed and the Pauses tool in the dock, at the start
// size and at the smallest size the window allows. Writes the pictures to the
// build tree (tests/ui-screenshots/main-1280x780.png, main-1180x620.png) for a
// person to look at, and checks that the laid-out controls neither overlap
// nor cut their texts.

#include "MainComponentTestSupport.h"
#include "app/MainComponent.h"
#include "support/TestData.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace vellora::test;

constexpr int nameChevron = 18, shortestName = 80;

struct Size
{
    int width, height;
    const char* file;
};

/** Pixel width of a label's text in its own font, with its borders. */
int labelNeeds (const juce::Label& label)
{
    const auto border = label.getBorderSize();
    return border.getLeftAndRight() + juce::roundToInt (label.getFont().getStringWidthFloat (label.getText()));
}

/** The bounds of a component relative to another that contains it. */
juce::Rectangle<int> boundsIn (juce::Component& root, juce::Component& c)
{
    return root.getLocalArea (c.getParentComponent(), c.getBounds());
}
} // namespace

//==============================================================================
struct MainWindowScreenshotTest : ::testing::TestWithParam<Size>
{
    ScopedLook look;
    ScopedDataFolder data;
    std::unique_ptr<MainComponent> main;

    MainWindowScreenshotTest()
    {
        main = std::make_unique<MainComponent>();
    }

    ~MainWindowScreenshotTest() override
    {
        main.reset();
        dismissAlerts();
    }

    juce::Component& control (const char* id)
    {
        auto* c = findById (*main, id);
        EXPECT_NE (c, nullptr) << id;
        return c != nullptr ? *c : *main;
    }
};

TEST_P (MainWindowScreenshotTest, TheWholeWindowWithARecordingOpen)
{
    const auto size = GetParam();
    main->setSize (size.width, size.height);
    DesktopHarness window (*main);

    main->openRecording (dataFile ("speech-48k-mono.wav"));
    ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs));
    main->openToolTab (toolTabs::pauses, true);
    window.move ({ (float) main->getWidth() / 2.0f, 2.0f }); // over nothing: the info line shows the status
    pump (200);

    const auto image = main->createComponentSnapshot (main->getLocalBounds());
    const auto file = writeScreenshot (image, size.file);
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();

    // The top bar's controls, left to right, never overlap.
    const char* const topBar[] = { "name", "original", "edited", "cuts", "clock", "backToStart", "previous", "play",
                                   "stop", "next", "loop", "panLabel", "pan", "volumeLabel", "volume", "pausesTab", "toolsTab" };
    for (size_t i = 1; i < std::size (topBar); ++i)
    {
        const auto before = boundsIn (*main, control (topBar[i - 1]));
        const auto after = boundsIn (*main, control (topBar[i]));
        EXPECT_LE (before.getRight(), after.getX()) << topBar[i - 1] << " runs into " << topBar[i];
    }

    // The top bar keeps room for three open tabs, so below about 1500 pixels
    // the name gets the 80 pixels kept for it and ends in an ellipsis (its
    // tooltip holds the whole path).
    auto& name = dynamic_cast<juce::Label&> (control ("name"));
    EXPECT_GE (name.getWidth(), std::min (labelNeeds (name) + nameChevron, shortestName));
    EXPECT_EQ (name.getTooltip(), dataFile ("speech-48k-mono.wav").getFullPathName());
    auto& status = dynamic_cast<juce::Label&> (control ("status"));
    EXPECT_TRUE (status.isVisible());
    EXPECT_TRUE (status.getText().startsWith ("Muting 7 pauses: ")) << status.getText();

    // Every row of the Pauses section: its label holds its text and ends before its control.
    const char* const rows[][2] = { { "threshold", "threshold" }, { "longPauses", "pauseMode" }, { "keepPause", "keepPause" },
                                    { "minGap", "minGap" }, { "minSpeech", "minSpeech" }, { "pad", "pad" }, { "fade", "fade" } };
    for (const auto& row : rows)
    {
        auto& c = control (row[1]);
        auto* label = juce::String (row[0]) == "longPauses" ? dynamic_cast<juce::Label*> (&control (row[0]))
                                                             : &dynamic_cast<vellora::ui::BarSlider&> (c).getNameLabel();
        ASSERT_NE (label, nullptr);
        EXPECT_GE (label->getWidth(), labelNeeds (*label)) << row[0] << " is cut";
        EXPECT_LE (boundsIn (*main, *label).getRight(), boundsIn (*main, c).getX()) << row[0] << " runs into its control";
        EXPECT_TRUE (main->getLocalBounds().contains (boundsIn (*main, c))) << row[1];
    }

    // The section, the waveform and the info line stay inside the window and apart.
    const auto section = boundsIn (*main, control ("pauseSection"));
    const auto waveform = boundsIn (*main, control ("waveform"));
    const auto infoLine = boundsIn (*main, status);
    EXPECT_TRUE (main->getLocalBounds().contains (section));
    EXPECT_LE (section.getBottom(), waveform.getBottom());
    EXPECT_LE (waveform.getBottom(), infoLine.getY());
    EXPECT_LE (infoLine.getBottom(), main->getHeight());
    EXPECT_TRUE (section.contains (boundsIn (*main, control ("trim"))));
}

INSTANTIATE_TEST_SUITE_P (Sizes, MainWindowScreenshotTest,
                          ::testing::Values (Size { 1280, 780, "main-1280x780.png" },
                                             Size { 1180, 620, "main-1180x620.png" }));
