// Loudness control in the main window, in process: Before and the curve once
// the recording is analysed, the corrections that land the rendered result
// on the target (with check results posted as the job posts them), what
// resets the correction, muted pauses counting as silence, and the export's
// loudness line.

#include "app/MainComponent.h"
#include "jobs/JobResultMessage.h"
#include "MainComponentFixture.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>

//==============================================================================
/** Reaches the loudness state of the main window and posts check results as
    the after-render job does.
*/
struct MainComponentTestProbe
{
    static LoudnessPanel& panel (MainComponent& m) { return m.loudnessPanel; }
    static std::shared_ptr<const vellora::LoudnessCurve> curve (MainComponent& m) { return m.loudnessCurve; }
    static float correction (MainComponent& m) { return m.loudnessCorrection; }
    static int corrections (MainComponent& m) { return m.loudnessCorrectionCount; }
    static bool checkRequested (MainComponent& m) { return m.quiet.isRequested (DeferredWork::loudnessRender); }
    static const vellora::LoudnessMeasurement& rendered (MainComponent& m) { return m.renderedLoudness; }
    static std::vector<std::uint8_t> blockFlags (MainComponent& m) { return m.makeBlockFlags(); }
    static void stopTimer (MainComponent& m) { m.stopTimer(); }
    static std::optional<ExportCommand::ProcessedLoudness> processed (MainComponent& m) { return m.getProcessedMeasurement(); }

    /** The estimate of the curve in force, as the panel shows it. */
    static float estimate (MainComponent& m)
    {
        const auto basis = m.getLoudnessBasis();
        return vellora::measureLoudness (basis.loudness, basis.truePeaks, m.makeBlockFlags(),
                                         m.loudnessPanel.getTargets().gate, m.loudnessCurve->gainDb)
            .integratedLufs;
    }

    /** Posts a check of the given curve measuring `integrated`, with the current generation. */
    static void postCheck (MainComponent& m, std::shared_ptr<const vellora::LoudnessCurve> c, float integrated)
    {
        vellora::LoudnessMeasurement result;
        result.measured = true;
        result.integratedLufs = integrated;
        result.truePeakMaxDb = -3.0f;
        result.loudnessRangeLu = 4.5f;
        postJobResult (juce::Component::SafePointer<MainComponent> (&m), &MainComponent::loudnessRenderJob,
                       m.loudnessRenderJob.getGeneration(), MainComponent::RenderedLoudness { std::move (c), result },
                       &MainComponent::applyLoudnessRender);
    }
};

namespace
{
using namespace vellora::test;
using Probe = MainComponentTestProbe;

struct MainComponentLoudnessTest : MainComponentToolTest<Probe>
{
    MainComponentLoudnessTest() { main = std::make_unique<MainComponent>(); }

    /** Opens the speech recording, waits for its analysis and stops the timer,
        so that no job of the window's own posts a result meanwhile.
    */
    void openSpeech()
    {
        openAndAnalyse (dataFile ("speech-48k-mono.wav"));
        Probe::stopTimer (*main);
    }

    void check (std::shared_ptr<const vellora::LoudnessCurve> curve, float integrated)
    {
        Probe::postCheck (*main, std::move (curve), integrated);
        ASSERT_TRUE (deliverPostedMessages());
    }
};
} // namespace

TEST_F (MainComponentLoudnessTest, BeforeAtOnceThenTheCurveAndItsEstimate)
{
    EXPECT_EQ (panel().getRowStatus(), "Loudness...");
    openSpeech();

    EXPECT_TRUE (panel().getRowStatus().startsWith ("Loudness: now -")) << panel().getRowStatus();
    EXPECT_EQ (Probe::curve (*main), nullptr) << "no curve while control is off";

    click ("render");
    const auto curve = Probe::curve (*main);
    ASSERT_NE (curve, nullptr);
    EXPECT_EQ (curve->gainDb.size(), main->getLevelAnalysis().blockLoudness.size());
    EXPECT_EQ (panel().getRowStatus(), "Loudness: -24.0 LUFS");
    EXPECT_EQ (panel().getAfterHeading(), "After (est.)");
    EXPECT_NEAR (Probe::estimate (*main), -24.0f, 0.05f);
    EXPECT_TRUE (Probe::checkRequested (*main));

    // A refresh that makes the same curve keeps the same object.
    main->openToolTab (toolTabs::loudness, true);
    EXPECT_EQ (Probe::curve (*main), curve);

    // Control off: no curve, no After column.
    click ("render");
    EXPECT_EQ (Probe::curve (*main), nullptr);
    EXPECT_EQ (panel().getCellText (LoudnessTableRow::integrated, 1), "-");
}

TEST_F (MainComponentLoudnessTest, ChecksAreShownOrCorrectedUpToThreeTimes)
{
    openSpeech();
    click ("render");
    auto curve = Probe::curve (*main);
    ASSERT_NE (curve, nullptr);

    // 0.04 LU off the target: shown as measured, nothing corrected.
    check (curve, -24.04f);
    EXPECT_EQ (Probe::corrections (*main), 0);
    EXPECT_TRUE (Probe::rendered (*main).measured);
    EXPECT_EQ (panel().getAfterHeading(), "After");
    EXPECT_EQ (panel().getCellText (LoudnessTableRow::integrated, 1), "-24.0");
    EXPECT_EQ (Probe::curve (*main), curve);

    // 0.3 LU off: the aim moves by the miss and a new curve asks for a new check.
    check (curve, -24.3f);
    EXPECT_EQ (Probe::corrections (*main), 1);
    EXPECT_NEAR (Probe::correction (*main), 0.3f, 1e-4f);
    EXPECT_NE (Probe::curve (*main), curve);
    EXPECT_FALSE (Probe::rendered (*main).measured);
    EXPECT_TRUE (Probe::checkRequested (*main));
    EXPECT_NEAR (Probe::estimate (*main), -23.7f, 0.05f);

    // A late check of the replaced curve is dropped.
    check (curve, -20.0f);
    EXPECT_EQ (Probe::corrections (*main), 1);

    // Two more misses are corrected; the fourth is shown as it is.
    for (int i = 2; i <= 3; ++i)
    {
        check (Probe::curve (*main), -24.3f);
        EXPECT_EQ (Probe::corrections (*main), i);
    }
    check (Probe::curve (*main), -24.3f);
    EXPECT_EQ (Probe::corrections (*main), 3);
    EXPECT_NEAR (Probe::correction (*main), 0.9f, 1e-3f);
    EXPECT_TRUE (Probe::rendered (*main).measured);
    EXPECT_EQ (panel().getCellText (LoudnessTableRow::integrated, 1), "-24.3");

    // The export's loudness line carries the checked figures.
    const auto processed = Probe::processed (*main);
    ASSERT_TRUE (processed.has_value());
    EXPECT_EQ (processed->integratedLufs, -24.3f);
    EXPECT_EQ (processed->rangeLu, 4.5f);
}

TEST_F (MainComponentLoudnessTest, ATargetResetsTheCorrectionAndSwitchingKeepsIt)
{
    openSpeech();
    click ("render");
    check (Probe::curve (*main), -24.3f);
    ASSERT_NEAR (Probe::correction (*main), 0.3f, 1e-4f);

    // Off and on again: the correction stays.
    click ("render");
    click ("render");
    EXPECT_NEAR (Probe::correction (*main), 0.3f, 1e-4f);
    EXPECT_EQ (Probe::corrections (*main), 0) << "a refresh from a change starts the count again";

    // Another tolerance: back to 0.
    dynamic_cast<juce::Slider*> (findById (panel(), "tolerance"))->setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (Probe::correction (*main), 0.0f);
}

TEST_F (MainComponentLoudnessTest, MutedPausesCountAsSilence)
{
    openSpeech();
    dynamic_cast<juce::Button*> (findById (panel(), "gate"))->triggerClick(); // a plain mean hears the silence
    ASSERT_TRUE (deliverPostedMessages());
    ASSERT_FALSE (panel().getTargets().gate);

    main->getOutputModeChoice().setSelectedId (1, juce::sendNotificationSync);
    const auto cutFlags = Probe::blockFlags (*main);
    const auto cutBefore = panel().getCellText (LoudnessTableRow::integrated, 0).getFloatValue();

    main->getOutputModeChoice().setSelectedId (2, juce::sendNotificationSync);
    const auto muteFlags = Probe::blockFlags (*main);
    const auto muteBefore = panel().getCellText (LoudnessTableRow::integrated, 0).getFloatValue();

    const auto count = [] (const std::vector<std::uint8_t>& flags, std::uint8_t value)
    { return std::count (flags.begin(), flags.end(), value); };
    EXPECT_GT (count (cutFlags, 0), 0) << "cut pauses are left out";
    EXPECT_EQ (count (cutFlags, 2), 0);
    EXPECT_EQ (count (muteFlags, 0), 0);
    EXPECT_EQ (count (muteFlags, 2), count (cutFlags, 0)) << "muted pauses are kept as silence";
    EXPECT_LT (muteBefore, cutBefore - 0.2f) << "the silence lowers the plain mean";
}
