// The voice tools' detail views in the main window: once the clean-up
// analysis is in, every view works from it; opening another recording takes
// it away again.

#include "app/MainComponent.h"
#include "MainComponentTestSupport.h"
#include "panels/VoicePanel.h"
#include "repair/CleanupPanel.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

namespace
{
using namespace vellora::test;

// Sixty seconds: how long each test below waits for getCleanupFeatures() to turn non-null before
// the ASSERT fails and ends the test.
constexpr int cleanupTimeoutMs = 60000;
// The exact text every clean tool's view shows while no analysis is known, both before any
// recording is opened and right after another one is.
const juce::String noAnalysis = "Open a recording: the settings are worked out from the voice.";

/** The repair panel of a clean tool, found among the window's children. */
CleanupPanel* cleanPanelOf (juce::Component& root, int kind)
{
    // Depth-first over the children in their order, so the first matching panel wins; unlike
    // findById, `root` itself is never tested.
    for (auto* child : root.getChildren())
    {
        // A panel of another kind is not returned, but the search still goes on below it in the
        // next step.
        if (auto* panel = dynamic_cast<CleanupPanel*> (child); panel != nullptr && panel->getKind() == kind)
            return panel;
        if (auto* found = cleanPanelOf (*child, kind))
            return found;
    }
    return nullptr;
}
} // namespace

TEST (MainComponentVoiceViews, ViewsFollowTheCleanUpAnalysisOfTheOpenRecording)
{
    // Made before MainComponent so VELLORA_DATA_DIR is set while the component starts, and
    // destroyed after it because locals end in reverse order.
    ScopedDataFolder data;
    TempFolder files;
    auto main = std::make_unique<MainComponent>();

    // All four panels and their views must exist before anything is opened, and each view starts
    // with the no-analysis text.
    for (const int kind : { 5, 6, 7, 8 })
    {
        auto* panel = cleanPanelOf (*main, kind);
        ASSERT_NE (panel, nullptr) << kind;
        ASSERT_NE (panel->getView(), nullptr) << kind;
        EXPECT_EQ (panel->getView()->getDescriptionText(), noAnalysis) << kind;
    }

    const auto recording = files / "talk.wav";
    ASSERT_TRUE (dataFile ("speech-48k-mono.wav").copyFileTo (recording));
    main->openRecording (recording);
    ASSERT_TRUE (pumpUntil ([&] { return main->getCleanupFeatures() != nullptr; }, cleanupTimeoutMs));

    // These references are kept past the second openRecording, so the test relies on the same view
    // objects staying in place and only their text changing.
    auto& fixes = *cleanPanelOf (*main, cleanMush)->getView();
    EXPECT_TRUE (fixes.getDescriptionText().contains (" voice (")) << fixes.getDescriptionText();
    EXPECT_GT (fixes.getLargestCount(), 1) << "the speech levels are counted";
    auto& compressor = *cleanPanelOf (*main, cleanCompressor)->getView();
    EXPECT_TRUE (compressor.getDescriptionText().startsWith ("Typical word: ")) << compressor.getDescriptionText();
    for (const int kind : { 5, 7 })
        EXPECT_NE (cleanPanelOf (*main, kind)->getView()->getDescriptionText(), noAnalysis) << kind;

    // Another recording: nothing is known of it until its own analysis is in.
    const auto second = files / "second.wav";
    ASSERT_TRUE (dataFile ("speech-44k1-stereo-16bit.wav").copyFileTo (second));
    main->openRecording (second);
    // Checked right after openRecording with no pumping, so the views must be cleared
    // synchronously inside that call, before the new analysis starts.
    EXPECT_EQ (fixes.getDescriptionText(), noAnalysis);
    EXPECT_EQ (compressor.getDescriptionText(), noAnalysis);
    EXPECT_EQ (compressor.getLargestCount(), 1);

    // The component goes first so that any alert raised while it shuts down is closed while the
    // data folder is still set.
    main.reset();
    dismissAlerts();
}

TEST (MainComponentVoiceViews, PickingAVoiceSetsItForEveryToolAndTheRowSaysSo)
{
    ScopedDataFolder data;
    TempFolder files;
    auto main = std::make_unique<MainComponent>();
    auto* row = findById<juce::Button> (*main, "voiceRow");
    auto* panel = findById<VoicePanel> (*main, "voicePanel");
    ASSERT_NE (row, nullptr);
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (row->getButtonText().startsWith ("Voice")) << row->getButtonText();

    const auto recording = files / "talk.wav";
    ASSERT_TRUE (dataFile ("speech-48k-mono.wav").copyFileTo (recording));
    main->openRecording (recording);
    ASSERT_TRUE (pumpUntil ([&] { return main->getCleanupFeatures() != nullptr; }, cleanupTimeoutMs));
    // The result is ignored here; the EXPECT on the next line reports the row's actual text if the
    // wait ran out.
    pumpUntil ([&] { return row->getButtonText().endsWith ("(Auto)"); }, 2000);
    EXPECT_TRUE (row->getButtonText().endsWith ("(Auto)")) << row->getButtonText();
    EXPECT_TRUE (findById<juce::Label> (*panel, "voicePitch")->getText().startsWith ("Pitch: typically "));

    // The number in the ID matches the setting it gives: voiceType6 leads to C == 6.0 below, while
    // Auto gives 0.0.
    auto* soprano = findById<juce::Button> (*panel, "voiceType6");
    ASSERT_NE (soprano, nullptr);
    soprano->triggerClick();
    pumpUntil ([&] { return row->getButtonText() == "Voice: Soprano"; }, 2000);
    EXPECT_EQ (row->getButtonText(), "Voice: Soprano");
    auto* fixes = cleanPanelOf (*main, cleanMush);
    EXPECT_EQ (fixes->getSettings().C, 6.0f);
    EXPECT_TRUE (fixes->getView()->getDescriptionText().startsWith ("Soprano voice (chosen)")) << fixes->getView()->getDescriptionText();

    findById<juce::Button> (*panel, "voiceAuto")->triggerClick();
    // Auto is undone through the settings: the wait ends once C returns to 0.0, and the row then
    // ends in "(Auto)" again.
    pumpUntil ([&] { return fixes->getSettings().C == 0.0f; }, 2000);
    EXPECT_EQ (fixes->getSettings().C, 0.0f);
    EXPECT_TRUE (row->getButtonText().endsWith ("(Auto)"));

    main.reset();
    dismissAlerts();
}
