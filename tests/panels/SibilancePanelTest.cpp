// The sibilance panel: its settings in and out, the report and step texts,
// the row status, what is enabled when, the cut display of Reduction and the
// layout.

#include "panels/SibilancePanel.h"
#include "panels/SibilancePanelLayout.h"

#include "PanelTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using vellora::test::control;

/** A map of 480-sample blocks: one mark per (first block, block count, reduction). */
std::shared_ptr<const vellora::SibilanceMap> marksOf (std::vector<std::tuple<int, int, float>> marks, int blocks = 1000)
{
    // Every block starts at 0, so a block that no mark covers reads as no reduction.
    auto map = std::make_shared<vellora::SibilanceMap>();
    map->blockSize = 480;
    map->values.assign ((std::size_t) blocks, 0.0f);
    for (const auto& [first, count, reduction] : marks)
    {
        // The loop stops at `blocks`, so a mark that starts past the end writes no value but still
        // adds its stretch on the next line; RowStatusWhileReducing relies on this to get a mark
        // with reduction 0.
        for (int b = first; b < first + count && b < blocks; ++b)
            map->values[(std::size_t) b] = reduction;
        // Stretches are in samples, from the first block to the end of the last: { 10, 4 } gives
        // [4800, 6720).
        map->stretches.emplace_back ((std::int64_t) first * 480, (std::int64_t) (first + count) * 480);
    }
    return map;
}

// The counters (changes, switches, listens, plays, steps) and the text, button and slider lookups
// used by the tests are not declared in this fixture.
struct SibilancePanelTest : vellora::test::MarkPanelTest<SibilancePanel>
{
    int detects = 0;

    // Detect is counted here in `detects`, so each test can see how often onDetect fired.
    SibilancePanelTest() : MarkPanelTest (560) { panel.onDetect = [this] { ++detects; }; }

    // Reads the current settings and writes them back with only `on` changed, so the other fields
    // stay as they are. setSettings fires no callback (see the check on `changes + switches`).
    void setOn (bool on)
    {
        auto s = panel.getSettings();
        s.on = on;
        panel.setSettings (s);
    }
};
} // namespace

TEST_F (SibilancePanelTest, AFreshPanelWaitsForARecording)
{
    const auto s = panel.getSettings();
    EXPECT_FALSE (s.on);
    EXPECT_EQ (s.sensitivity, 50.0f);
    EXPECT_EQ (s.reduction, 8.0f);
    EXPECT_EQ (s.aboveHz, 5000.0f);

    EXPECT_EQ (text ("sibilanceStatus"), "Open a recording to look for sibilance.");
    EXPECT_EQ (text ("sibilanceStep"), "");
    EXPECT_EQ (text ("detectNote"), "Find where this voice's \"s\" sits.");
    EXPECT_EQ (text ("sibilanceChanges"), "Only the sound above 5.0 kHz in each marked sibilant is turned down; everything else "
                                 "stays exactly as recorded.\nChanges what you hear and the saved file.");
    EXPECT_EQ (panel.getRowStatus(), "Sibilance");
    // With no result the listening and stepping buttons stay disabled, while Detect can still be
    // clicked.
    for (const auto* id : { "listen", "playOnly", "previousSibilant", "nextSibilant" })
        EXPECT_FALSE (button (id).isEnabled()) << id;
    EXPECT_TRUE (button ("detect").isEnabled());

    // No child of the panel takes keyboard focus.
    for (auto* child : panel.getChildren())
        EXPECT_FALSE (child->getWantsKeyboardFocus()) << child->getComponentID();
}

TEST_F (SibilancePanelTest, SettingsGoInLimitedAndSnappedWithoutNotifying)
{
    // The fields are { on, sensitivity, reduction, aboveHz }. 150 is clamped to 100, and 8.3 lands
    // on 8.5.
    panel.setSettings ({ true, 150.0f, 8.3f, 4500.0f });
    EXPECT_TRUE (panel.getSettings().on);
    EXPECT_EQ (panel.getSettings().sensitivity, 100.0f);
    EXPECT_EQ (panel.getSettings().reduction, 8.5f);
    EXPECT_EQ (panel.getSettings().aboveHz, 4500.0f);
    EXPECT_EQ (changes + switches, 0);
    EXPECT_TRUE (text ("sibilanceChanges").startsWith ("Only the sound above 4.5 kHz"));

    // The other ends: -5 is clamped to 0, 0.2 rises to 1.0, and 12000 Hz is held at 9000.
    panel.setSettings ({ false, -5.0f, 0.2f, 12000.0f });
    EXPECT_EQ (panel.getSettings().sensitivity, 0.0f);
    EXPECT_EQ (panel.getSettings().reduction, 1.0f);
    EXPECT_EQ (panel.getSettings().aboveHz, 9000.0f);

    // A moved slider rewrites the report first, then tells the owner.
    juce::String seen;
    // The callback copies the report at the moment it runs, which shows whether the text was
    // rewritten before onChange.
    panel.onChange = [&] { seen = text ("sibilanceChanges"); };
    slider ("above").setValue (6.5, juce::sendNotificationSync);
    EXPECT_TRUE (seen.startsWith ("Only the sound above 6.5 kHz"));
    EXPECT_EQ (panel.getSettings().aboveHz, 6500.0f);

    // The switch likewise; the step buttons, Detect, the headphones and "Play only these" report.
    panel.setResult (marksOf ({ { 10, 4, 8.0f } }), 48000.0, true);
    // A result with one mark and a recording comes first, so that listen, playOnly and the step
    // buttons are enabled before they are clicked.
    button ("reduce").triggerClick();
    button ("listen").triggerClick();
    button ("playOnly").triggerClick();
    button ("detect").triggerClick();
    button ("previousSibilant").triggerClick();
    button ("nextSibilant").triggerClick();
    // Runs the message loop so that callbacks posted rather than called directly have fired before
    // the counts are read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (switches, 1);
    EXPECT_TRUE (panel.getSettings().on);
    EXPECT_EQ (listens, 1);
    EXPECT_TRUE (panel.isListening());
    EXPECT_EQ (plays, 1);
    EXPECT_TRUE (panel.isPlayingOnlyMarks());
    EXPECT_EQ (detects, 1);
    // Previous reports -1 and Next reports +1, in click order.
    EXPECT_EQ (steps, (std::vector<int> { -1, 1 }));
}

TEST_F (SibilancePanelTest, ReportFollowsTheStateOfTheSearch)
{
    struct Case
    {
        const char* what;
        std::shared_ptr<const vellora::SibilanceMap> map;
        bool recording;
        // The frequency being searched above, in Hz; 0 means no search is running. 6000 shows as
        // "6.0 kHz".
        double finding;
        const char* status;
        const char* row;
    };
    // The first row shows that a missing recording wins over a map and a running search. The row
    // after it shows that a running search wins over a map. In every row the switch is off, so
    // found marks read "not reduced". Ten blocks of 480 at 48 kHz make 0.1 s. Two marks of two
    // blocks make 1920 samples, or 0.04 s, which prints as "0.0 s".
    const Case cases[] = {
        { "no recording", marksOf ({ { 10, 4, 8.0f } }), false, 0.0, "Open a recording to look for sibilance.", "Sibilance" },
        { "finding", marksOf ({ { 10, 4, 8.0f } }), true, 6000.0, "Finding sibilants above 6.0 kHz...", "Sibilance: finding..." },
        { "no map yet", nullptr, true, 0.0, "Looking for sibilance...", "Sibilance" },
        { "nothing found", marksOf ({}), true, 0.0, "No harsh \"s\" sounds at this sensitivity.\nRaise it to find softer ones.",
          "No harsh sibilants found" },
        { "one sibilant of 0.1 s", marksOf ({ { 10, 10, 6.0f } }), true, 0.0,
          "Found 1 sibilant (0.1 s in all), marked in orange along the bottom of the waveform.\nStep through them below and listen.",
          "Found 1 sibilant, not reduced" },
        { "two of 0.04 s", marksOf ({ { 10, 2, 6.0f }, { 30, 2, 6.0f } }), true, 0.0,
          "Found 2 sibilants (0.0 s in all), marked in orange along the bottom of the waveform.\nStep through them below and listen.",
          "Found 2 sibilants, not reduced" },
    };
    for (const auto& c : cases)
    {
        // setFinding is called in every round, so a row with 0 clears the search the row before it
        // set.
        panel.setResult (c.map, 48000.0, c.recording);
        panel.setFinding (c.finding);
        EXPECT_EQ (text ("sibilanceStatus"), c.status) << c.what;
        EXPECT_EQ (panel.getRowStatus(), c.row) << c.what;
    }
}

TEST_F (SibilancePanelTest, RowStatusWhileReducing)
{
    setOn (true);
    struct Case
    {
        std::vector<std::tuple<int, int, float>> marks;
        const char* row;
    };
    // Three marks, 3, 8 and 5.8 dB: the range runs from -3.0 to -8.0, and the average is 16.8 / 3
    // = 5.6. With 3.0 and 3.4 only -3.4 dB is shown. The mark at block 2000 has no value, so it
    // reads as 0: the range starts at -0.0, and the average is (8 + 0) / 2 = 4.0.
    const Case cases[] = {
        { { { 10, 4, 6.0f } }, "Turning 1 sibilant down -6.0 dB (-6.0 on average) above 5.0 kHz" },
        { { { 10, 4, 3.0f }, { 20, 4, 8.0f }, { 30, 4, 5.8f } }, "Turning 3 sibilants down -3.0 to -8.0 dB (-5.6 on average) above 5.0 kHz" },
        { { { 10, 4, 3.0f }, { 20, 4, 3.4f } }, "Turning 2 sibilants down -3.4 dB (-3.2 on average) above 5.0 kHz" },
        // A mark whose blocks lie beyond the values counts with reduction 0.
        { { { 10, 4, 8.0f }, { 2000, 4, 8.0f } }, "Turning 2 sibilants down -0.0 to -8.0 dB (-4.0 on average) above 5.0 kHz" },
    };
    for (const auto& c : cases)
    {
        panel.setResult (marksOf (c.marks), 48000.0, true);
        EXPECT_EQ (panel.getRowStatus(), c.row);
    }

    // A map without a block size places no mark on a block: reductions 0.
    auto noBlocks = std::make_shared<vellora::SibilanceMap> (*marksOf ({ { 10, 4, 8.0f } }));
    noBlocks->blockSize = 0;
    panel.setResult (noBlocks, 48000.0, true);
    EXPECT_EQ (panel.getRowStatus(), "Turning 1 sibilant down -0.0 dB (-0.0 on average) above 5.0 kHz");
}

TEST_F (SibilancePanelTest, StepHintAndWhatIsEnabled)
{
    panel.setResult (marksOf ({ { 10, 4, 8.0f }, { 30, 4, 8.0f }, { 50, 4, 8.0f } }), 48000.0, true);
    for (const auto* id : { "listen", "playOnly", "previousSibilant", "nextSibilant" })
        EXPECT_TRUE (button (id).isEnabled()) << id;
    // The step hints are checked with the "Sibilant" prefix and the colour passed in.
    expectStepHints ("sibilanceStep", "Sibilant", 0xffff9a3c);

    // Losing the marks (or the recording) releases the headphones and "Play only these" silently.
    button ("listen").setToggleState (true, juce::dontSendNotification);
    button ("playOnly").setToggleState (true, juce::dontSendNotification);
    panel.setResult (nullptr, 48000.0, true);
    EXPECT_FALSE (panel.isListening());
    EXPECT_FALSE (panel.isPlayingOnlyMarks());
    EXPECT_FALSE (button ("listen").isEnabled());
    EXPECT_FALSE (button ("nextSibilant").isEnabled());
    EXPECT_EQ (text ("sibilanceStep"), "");
    EXPECT_EQ (listens + plays, 0);

    panel.setResult (marksOf ({ { 10, 4, 8.0f } }), 48000.0, true);
    button ("listen").setToggleState (true, juce::dontSendNotification);
    // Marks are still present, but without a recording listening is released all the same.
    panel.setResult (marksOf ({ { 10, 4, 8.0f } }), 48000.0, false);
    EXPECT_FALSE (panel.isListening());

    // Detect: busy, then its outcome, then the invitation again.
    panel.setDetectBusy ({}, true);
    EXPECT_FALSE (button ("detect").isEnabled());
    EXPECT_EQ (text ("detectNote"), "Listening to the \"s\" sounds...");
    panel.setDetectBusy ("Not enough clear \"s\" sounds to learn from.", false);
    EXPECT_TRUE (button ("detect").isEnabled());
    EXPECT_EQ (text ("detectNote"), "Not enough clear \"s\" sounds to learn from.");
    // An empty note once Detect is no longer busy brings back the invitation.
    panel.setDetectBusy ({}, false);
    EXPECT_EQ (text ("detectNote"), "Find where this voice's \"s\" sits.");
}

TEST_F (SibilancePanelTest, SlidersShowTheirUnitsAndReductionAsACut)
{
    auto& reduction = control<juce::Slider> (panel, "reduction");
    // The reduction is stored as a positive number and shown as a cut. The text "-6 dB" reads back
    // as 6.
    EXPECT_EQ (reduction.getTextFromValue (8.0), "-8.0 dB");
    EXPECT_EQ (reduction.getValueFromText ("-6 dB"), 6.0);
    EXPECT_EQ (control<juce::Slider> (panel, "above").getTextFromValue (5.0), "5.0 kHz");
    EXPECT_EQ (control<juce::Slider> (panel, "sensitivity").getTextFromValue (50.0), "50 %");
    EXPECT_FALSE (reduction.isDoubleClickReturnEnabled());
}

TEST (SibilancePanelLayout, RowsFromTheTopAndNothingNegative)
{
    // In 420 x 560, margins of 12 leave rows 396 wide. The last row ends at 354 + 196 = 550,
    // leaving 10 at the bottom.
    const auto l = layoutSibilancePanel ({ 0, 0, 420, 560 });
    EXPECT_EQ (l.header, juce::Rectangle<int> (12, 10, 396, 30));
    EXPECT_EQ (l.status, juce::Rectangle<int> (12, 44, 396, 70));
    EXPECT_EQ (l.previous, juce::Rectangle<int> (15, 122, 34, 30));
    EXPECT_EQ (l.stepLabel, juce::Rectangle<int> (52, 120, 316, 34));
    EXPECT_EQ (l.next, juce::Rectangle<int> (371, 122, 34, 30));
    EXPECT_EQ (l.playOnly, juce::Rectangle<int> (12, 168, 366, 32));
    EXPECT_EQ (l.sliderLabels[0], juce::Rectangle<int> (12, 206, 104, 32));
    EXPECT_EQ (l.sliders[0], juce::Rectangle<int> (116, 206, 292, 32));
    EXPECT_EQ (l.sliders[2], juce::Rectangle<int> (116, 278, 292, 32));
    EXPECT_EQ (l.detect, juce::Rectangle<int> (12, 318, 64, 24));
    EXPECT_EQ (l.detectNote, juce::Rectangle<int> (86, 314, 322, 32));
    EXPECT_EQ (l.changes, juce::Rectangle<int> (12, 354, 396, 196));

    // A narrow, short panel: Detect sticks out evenly, the last rows get no height.
    const auto small = layoutSibilancePanel ({ 0, 0, 60, 150 });
    // In a panel 60 wide the rows are 36 wide, and Detect is 64 wide. Centred, it starts (36 - 64)
    // / 2 = -14 from the row's left edge.
    EXPECT_EQ (small.detect.getX(), 12 - 14);
    EXPECT_EQ (small.changes.getHeight(), 0);
    // Every rectangle that runs out of room is cut to zero size, never to a negative one.
    for (const auto& r : { small.header, small.status, small.previous, small.next, small.stepLabel, small.playOnly,
                           small.sliders[0], small.sliders[2], small.detectNote, small.changes })
    {
        EXPECT_GE (r.getWidth(), 0);
        EXPECT_GE (r.getHeight(), 0);
    }
}
