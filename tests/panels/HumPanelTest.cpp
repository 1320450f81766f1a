// The hum panel: its report and summary texts, the frequency list, the
// settings and state in and out, what is enabled when, the layout, and the
// chart's scale, marks, clicks and drawing.

#include "panels/HumPanel.h"
#include "panels/HumPanelLayout.h"

#include "PanelTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using vellora::test::control;

namespace
{
/** A scan whose pause spectrum is `bins` values of `floorDb` at 1.4648 Hz per bin (48 kHz, 32768 points). */
std::shared_ptr<const vellora::HumScan> scanOf (float floorDb = -73.0f, int bins = 889)
{
    // binHz is set to sampleRate / fftSize, 48000 / 32768 = 1.4648 Hz. The default 889 bins
    // therefore reach about 1300 Hz, past the 1000 Hz the chart shows.
    auto scan = std::make_shared<vellora::HumScan>();
    scan->sampleRate = 48000.0;
    scan->fftSize = 32768;
    scan->binHz = 48000.0 / 32768.0;
    scan->spectrum.assign ((std::size_t) bins, floorDb);
    return scan;
}

/** A finding of mains hum at `hz` with the given harmonics found; levels -66 dBFS, room noise -80 dBFS. */
vellora::HumFinding humAt (double hz, std::vector<int> harmonics, bool inPauses = true)
{
    // All four harmonic slots start 3 dB over the noise at -95 dBFS. Each listed harmonic is then
    // raised to 25 dB over the noise and -66.2 dBFS. Harmonic numbers are 1-based, so each must be
    // 1 to 4 to fit the slots.
    vellora::HumFinding f;
    f.found = true;
    f.fundamentalHz = hz;
    f.inPauses = inPauses;
    f.harmonicAboveNoiseDb.assign (4, 3.0f);
    f.harmonicLevelDb.assign (4, -95.0f);
    for (auto h : harmonics)
    {
        f.foundHarmonics.push_back (h);
        f.harmonicAboveNoiseDb[(std::size_t) h - 1] = 25.0f;
        f.harmonicLevelDb[(std::size_t) h - 1] = -66.2f;
    }
    // highestHarmonic takes the last entry, so callers list harmonics in rising order.
    f.highestHarmonic = harmonics.empty() ? 0 : harmonics.back();
    f.strongestLevelDb = -66.2f;
    f.roomNoiseDb = -80.4f;
    return f;
}

// Every tone gets the same 12 dB prominence. The levels are taken as given and match hz in length
// in every call here.
vellora::HumFinding withTones (vellora::HumFinding f, std::vector<double> hz, std::vector<float> levels)
{
    f.toneHz = std::move (hz);
    f.toneLevelDb = std::move (levels);
    f.toneProminenceDb.assign (f.toneHz.size(), 12.0f);
    return f;
}

struct HumPanelTest : ::testing::Test
{
    // One panel per test. Each counter counts one of the panel's callbacks, so a test can check
    // what fired and how often.
    HumPanel panel;
    int changes = 0, switches = 0, listens = 0, detects = 0, closes = 0;

    HumPanelTest()
    {
        panel.onChange = [this] { ++changes; };
        panel.onSwitch = [this] { ++switches; };
        panel.onListen = [this] { ++listens; };
        panel.onDetect = [this] { ++detects; };
        panel.onClose = [this] { ++closes; };
        // Giving the panel a size lets its layout run, which the height and position checks rely
        // on.
        panel.setSize (420, 560);
    }

    // Controls are found by component ID through control<T>, so these IDs must match the ones the
    // panel gives its children.
    juce::String report() { return control<juce::Label> (panel, "humReport").getText(); }
    juce::Button& button (const char* id) { return control<juce::Button> (panel, id); }
    juce::ComboBox& frequency() { return control<juce::ComboBox> (panel, "frequency"); }
    juce::Slider& harmonics() { return control<juce::Slider> (panel, "harmonics"); }
    juce::Component& chart() { return control<juce::Component> (panel, "humChart"); }

    // Collects the combo box texts in item order, so the whole frequency list can be compared at
    // once.
    juce::StringArray frequencyItems()
    {
        juce::StringArray items;
        for (int i = 0; i < frequency().getNumItems(); ++i)
            items.add (frequency().getItemText (i));
        return items;
    }
};
} // namespace

//==============================================================================
TEST_F (HumPanelTest, AFreshPanelWaitsForARecording)
{
    const auto s = panel.getSettings();
    EXPECT_FALSE (s.on);
    EXPECT_EQ (s.mainsHz, 60.0);
    EXPECT_EQ (s.harmonics, 4);
    EXPECT_TRUE (s.otherToneHz.empty());

    const auto state = panel.getState();
    EXPECT_FALSE (state.on);
    // frequencyId 3 is the "60 Hz" item. A Detected entry takes ID 1 when there is one, 50 Hz is 2
    // and 60 Hz is 3, as the tests below show.
    EXPECT_EQ (state.frequencyId, 3);
    EXPECT_EQ (state.harmonics, 4);
    EXPECT_FALSE (state.otherTones);

    EXPECT_EQ (report(), "Open a recording to look for hum.");
    EXPECT_EQ (panel.getSummary(), "Hum removal");
    EXPECT_EQ (frequencyItems(), juce::StringArray ({ "50 Hz", "60 Hz" }));
    EXPECT_FALSE (button ("listen").isEnabled());
    EXPECT_FALSE (button ("detect").isEnabled());
    EXPECT_FALSE (button ("otherTones").isVisible());
    EXPECT_EQ (panel.getChart().message, "Open a recording to look for hum.");
    EXPECT_TRUE (panel.getChart().before.empty());

    // This is checked for every child, with its component ID in the failure message, so any child
    // the panel adds is covered.
    for (auto* child : panel.getChildren())
        EXPECT_FALSE (child->getWantsKeyboardFocus()) << child->getComponentID();
}

TEST_F (HumPanelTest, ReportSaysWhatTheScanFound)
{
    auto trace = vellora::HumFinding();
    // Harmonic 1 sits at 9.99 dB, just under the 10 dB that makes a trace, while harmonics 2 to 4
    // are at or over it. The report below names -89 dBFS, which is -88.6 (the louder of harmonics
    // 2 and 3) rounded, and gives the room noise of -69.6 as -70.
    trace.harmonicAboveNoiseDb = { 9.99f, 10.0f, 14.0f, 30.0f };
    trace.harmonicLevelDb = { -60.0f, -90.4f, -88.6f, -100.0f }; // harmonic 4 could not be measured
    trace.roomNoiseDb = -69.6f;
    trace.inPauses = false;

    auto nothing = vellora::HumFinding();
    // Both values are under 10 dB, so this finding yields no trace sentence.
    nothing.harmonicAboveNoiseDb = { 9.9f, 2.0f };
    nothing.harmonicLevelDb = { -70.0f, -80.0f };

    struct Case
    {
        const char* what;
        vellora::HumFinding finding;
        bool withScan;
        const char* report;
        const char* summary;
    };
    // The report gives the frequency to two decimals, so 50.004 reads 50.00. The summary drops
    // decimals that round away (50 Hz) but keeps 59.97. Tones are listed in whole hertz, so
    // 1234.56 reads 1235, and the louder tone level, -71.6, reads -72.
    const Case cases[] = {
        { "hum in the pauses", humAt (59.97, { 1, 2, 3 }), true,
          "Found mains hum at 59.97 Hz in the pauses.\nHarmonics 1, 2, 3, up to -66 dBFS (pauses: -80 dBFS).",
          "Hum found at 59.97 Hz, not removed" },
        { "one harmonic over the whole recording", humAt (50.004, { 2 }, false), true,
          "Found mains hum at 50.00 Hz (over the whole recording: few long pauses).\nHarmonic 2, up to -66 dBFS "
          "(pauses: -80 dBFS).",
          "Hum found at 50 Hz, not removed" },
        { "no hum and no trace", nothing, true,
          "No hum you could hear in the pauses.\nNothing needs removing. You can still set it by hand below.",
          "No hum found" },
        { "a trace from 10 dB over the noise", trace, true,
          "No hum you could hear in this recording.\nThere's a trace at -89 dBFS, far under the room noise (-70 dBFS). "
          "Nothing needs removing.",
          "No hum found" },
        { "tones besides the hum", withTones (humAt (60.0, { 1, 3 }), { 120.0, 1234.56 }, { -71.6f, -75.0f }), true,
          "Found mains hum at 60.00 Hz in the pauses.\nHarmonics 1, 3, up to -66 dBFS (pauses: -80 dBFS).\nOther steady "
          "tones (not the mains hum): 120, 1235 Hz, up to -72 dBFS.",
          "Hum found at 60 Hz, not removed" },
        { "a finding without a scan", humAt (59.97, { 1 }), false, "Open a recording to look for hum.", "Hum removal" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Without a scan the finding is ignored: the report falls back to the opening text and
        // both buttons stay disabled.
        panel.setScanResult (c.finding, c.withScan ? scanOf() : nullptr);
        EXPECT_EQ (report(), c.report);
        EXPECT_EQ (panel.getSummary(), c.summary);
        EXPECT_EQ (button ("listen").isEnabled(), c.withScan);
        EXPECT_EQ (button ("detect").isEnabled(), c.withScan);
        EXPECT_FALSE (panel.isDetecting());
    }
    // Feeding results in never notifies the owner through onChange or onSwitch.
    EXPECT_EQ (changes + switches, 0);
}

TEST_F (HumPanelTest, DetectingAndClearingEmptyTheChart)
{
    panel.setScanResult (withTones (humAt (59.97, { 1, 2 }), { 185.0 }, { -70.0f }), scanOf());
    // The chart keeps its message text even while a full 889-bin spectrum is present.
    panel.setSpectrum (std::vector<float> (889, -90.0f));
    EXPECT_EQ (panel.getChart().before.size(), 889u);
    EXPECT_EQ (panel.getChart().message, "Not enough audio to measure.");

    // Starting a scan empties both curves and disables detect, while listen stays enabled.
    panel.setDetecting();
    EXPECT_TRUE (panel.isDetecting());
    EXPECT_EQ (report(), "Looking for hum in the pauses...");
    EXPECT_EQ (panel.getSummary(), "Hum: checking the pauses...");
    EXPECT_TRUE (panel.getChart().before.empty());
    EXPECT_TRUE (panel.getChart().after.empty());
    EXPECT_EQ (panel.getChart().message, "Looking for hum in the pauses...");
    EXPECT_TRUE (button ("listen").isEnabled()); // the last scan is still there to listen by
    EXPECT_FALSE (button ("detect").isEnabled());

    // While removal is on, the summary names the removal even during a scan.
    button ("removeHum").triggerClick();
    // triggerClick delivers its click through the message loop, so 50 ms of dispatch lets the
    // click's handler run before the summary is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // Removal is on with the default choice, ID 3 and 4 harmonics, so this text names 60 Hz rather
    // than the Detected 59.97.
    EXPECT_EQ (panel.getSummary(), "Removing 60 Hz hum, 4 harmonics");

    // clearResult drops the scan, the finding and the detecting flag, but leaves the switch and
    // the frequency list as they were.
    panel.clearResult();
    EXPECT_FALSE (panel.isDetecting());
    EXPECT_EQ (panel.getScan(), nullptr);
    EXPECT_FALSE (panel.getFinding().found);
    EXPECT_EQ (report(), "Open a recording to look for hum.");
    EXPECT_EQ (panel.getChart().message, "Open a recording to look for hum.");
    EXPECT_FALSE (button ("otherTones").isVisible());
    EXPECT_TRUE (panel.getSettings().on); // the panel never clears its own switch
    // The frequency list keeps the detected item.
    EXPECT_EQ (frequencyItems(), juce::StringArray ({ "Detected: 59.97 Hz", "50 Hz", "60 Hz" }));
}

TEST_F (HumPanelTest, SummaryNamesWhatIsRemoved)
{
    struct Case
    {
        double detectedHz;
        HumPanelState state;
        bool tonesFound;
        const char* summary;
    };
    // Each case sets a finding with harmonics 1 and 2, then a state {on, frequencyId, harmonics,
    // otherTones}. ID 1 uses the detected value, while IDs 2 and 3 fix 50 and 60 Hz. 49.997 rounds
    // to 50 while 49.97 stays as it is. One harmonic takes the singular. Ticked tones count only
    // when tones were found. With removal off, the summary reports the finding instead.
    const Case cases[] = {
        { 59.97, { true, 1, 4, false }, false, "Removing 59.97 Hz hum, 4 harmonics" },
        { 49.997, { true, 1, 4, false }, false, "Removing 50 Hz hum, 4 harmonics" },
        { 49.97, { true, 1, 1, false }, false, "Removing 49.97 Hz hum, 1 harmonic" },
        { 59.97, { true, 2, 16, true }, true, "Removing 50 Hz hum, 16 harmonics, and 2 other tones" },
        { 59.97, { true, 3, 2, true }, false, "Removing 60 Hz hum, 2 harmonics" },
        { 59.97, { false, 2, 2, true }, true, "Hum found at 59.97 Hz, not removed" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.summary);
        auto finding = humAt (c.detectedHz, { 1, 2 });
        if (c.tonesFound)
            finding = withTones (finding, { 185.0, 240.5 }, { -70.0f, -74.0f });
        panel.setScanResult (finding, scanOf());
        panel.setState (c.state);
        EXPECT_EQ (panel.getSummary(), c.summary);
    }

    // One tone found and ticked.
    panel.setScanResult (withTones (humAt (50.0, { 1 }), { 185.0 }, { -70.0f }), scanOf());
    panel.setState ({ true, 2, 3, true });
    EXPECT_EQ (panel.getSummary(), "Removing 50 Hz hum, 3 harmonics, and 1 other tone");
    // With removal on and the box ticked, the settings carry the found tone frequencies.
    EXPECT_EQ (panel.getSettings().otherToneHz, std::vector<double> { 185.0 });
}

TEST_F (HumPanelTest, FrequencyListFollowsTheFinding)
{
    // The Detected item goes first in the list, and the selection stays on ID 3, 60 Hz.
    panel.setScanResult (humAt (59.97, { 1, 2 }), scanOf());
    EXPECT_EQ (frequencyItems(), juce::StringArray ({ "Detected: 59.97 Hz", "50 Hz", "60 Hz" }));
    EXPECT_EQ (frequency().getSelectedId(), 3); // the choice stays where it was

    // sendNotificationSync makes the combo box notify at once, so onChange has already fired by
    // the next line.
    frequency().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (panel.getSettings().mainsHz, 59.97);
    EXPECT_EQ (panel.getState().frequencyId, 1);

    // A new scan keeps Detected and its new value...
    panel.setScanResult (humAt (50.02, { 1 }), scanOf());
    // With Detected still selected, the new scan's 50.02 Hz becomes the mains frequency.
    EXPECT_EQ (panel.getSettings().mainsHz, 50.02);
    EXPECT_EQ (frequencyItems()[0], "Detected: 50.02 Hz");

    // ...and one that finds nothing falls back to 60 Hz without telling the owner.
    panel.setScanResult (vellora::HumFinding(), scanOf());
    EXPECT_EQ (frequencyItems(), juce::StringArray ({ "50 Hz", "60 Hz" }));
    EXPECT_EQ (frequency().getSelectedId(), 3);
    EXPECT_EQ (panel.getSettings().mainsHz, 60.0);
    EXPECT_EQ (panel.hzForFrequencyId (1), 60.0);
    // Running the loop would deliver any queued notification; changes stays at 1, so none was
    // sent.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (changes, 1);
}

TEST_F (HumPanelTest, StateGoesInWithoutNotifying)
{
    struct Case
    {
        bool found;
        HumPanelState in;
        HumPanelState out;
        double mainsHz;
    };
    // The columns are whether a hum was found, the state put in, the state read back and the
    // resulting mains frequency. Without a Detected item, ID 1 falls back to 3. An unknown ID 7
    // also becomes 3, and 40 harmonics are cut to 16.
    const Case cases[] = {
        { false, { true, 1, 6, false }, { true, 3, 6, false }, 60.0 },  // nothing detected: 60 Hz
        { true, { true, 1, 6, false }, { true, 1, 6, false }, 59.97 },
        { true, { false, 2, 16, true }, { false, 2, 16, true }, 50.0 },
        { true, { false, 7, 1, false }, { false, 3, 1, false }, 60.0 }, // a choice the panel does not know
        { true, { false, 3, 40, false }, { false, 3, 16, false }, 60.0 },
    };
    for (const auto& c : cases)
    {
        panel.setScanResult (c.found ? humAt (59.97, { 1 }) : vellora::HumFinding(), scanOf());
        panel.setState (c.in);
        const auto out = panel.getState();
        EXPECT_EQ (out.on, c.out.on);
        EXPECT_EQ (out.frequencyId, c.out.frequencyId);
        EXPECT_EQ (out.harmonics, c.out.harmonics);
        EXPECT_EQ (out.otherTones, c.out.otherTones);
        EXPECT_EQ (panel.getSettings().mainsHz, c.mainsHz);
        // The chart follows the switch and the harmonic count straight away.
        EXPECT_EQ (panel.getChart().removalOn, c.out.on);
        EXPECT_EQ (panel.getChart().harmonics, c.out.harmonics);
    }
    // Pumping the loop catches any notification that might have been queued. None of the four
    // callbacks may fire.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (changes + switches + listens + detects, 0);

    // Ticked with no tones found gives no tones.
    panel.setScanResult (humAt (60.0, { 1 }), scanOf());
    panel.setState ({ true, 3, 4, true });
    EXPECT_TRUE (panel.getSettings().otherToneHz.empty());
}

TEST_F (HumPanelTest, ControlsRebuildTheReportBeforeTellingTheOwner)
{
    panel.setScanResult (withTones (humAt (50.0, { 1, 2 }), { 185.0, 240.0 }, { -70.0f, -74.0f }), scanOf());

    // A typed 7.6 is stepped to a whole number; the chart already shows it when the owner hears.
    int seenHarmonics = 0;
    // The handler reads the chart's harmonic count. It sees 8, so 7.6 was stepped to a whole
    // number and the chart was updated before onChange ran.
    panel.onChange = [&] { ++changes; seenHarmonics = panel.getChart().harmonics; };
    harmonics().setValue (7.6, juce::sendNotificationSync);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (seenHarmonics, 8);
    EXPECT_EQ (panel.getSettings().harmonics, 8);
    EXPECT_EQ (panel.getState().harmonics, 8);

    bool seenOn = false, seenTonesRemoved = false;
    // The switch handler records the chart's flags at the moment it runs, so the checks below see
    // what the chart held when the owner was told.
    panel.onSwitch = [&] { ++switches; seenOn = panel.getChart().removalOn; seenTonesRemoved = panel.getChart().tonesRemoved; };
    button ("removeHum").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (switches, 1);
    EXPECT_TRUE (seenOn);
    EXPECT_FALSE (seenTonesRemoved);

    EXPECT_TRUE (button ("otherTones").isVisible());
    // The tones button appears only when tones were found, and its text lists them in whole hertz.
    EXPECT_EQ (button ("otherTones").getButtonText(), "Tones 185, 240 Hz");
    button ("otherTones").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (switches, 2);
    EXPECT_TRUE (seenTonesRemoved);
    // Ticking it puts the found tones into both the settings and the chart.
    EXPECT_EQ (panel.getSettings().otherToneHz, (std::vector<double> { 185.0, 240.0 }));
    EXPECT_EQ (panel.getChart().toneHz, (std::vector<double> { 185.0, 240.0 }));

    button ("listen").triggerClick();
    button ("detect").triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (listens, 1);
    EXPECT_TRUE (panel.isListening());
    EXPECT_EQ (detects, 1);
    // stopListening ends listening without calling onListen again.
    panel.stopListening();
    EXPECT_FALSE (panel.isListening());
    EXPECT_EQ (listens, 1);
}

//==============================================================================
TEST (HumPanelLayout, RowsFromTheTopAndTheBottomLeaveTheRestToTheChart)
{
    struct Case
    {
        bool tones;
        juce::Rectangle<int> report, chart, tones_, frequencyBox, detect, harmonicsSlider;
    };
    const Case cases[] = {
        { false, { 12, 42, 396, 42 }, { 12, 88, 396, 393 }, {}, { 116, 488, 222, 28 }, { 344, 490, 64, 24 },
          { 116, 520, 292, 30 } },
        { true, { 12, 42, 396, 62 }, { 12, 108, 396, 340 }, { 12, 454, 396, 30 }, { 116, 488, 222, 28 },
          { 344, 490, 64, 24 }, { 116, 520, 292, 30 } },
    };
    for (const auto& c : cases)
    {
        // On a 420 x 560 panel, the 12 px margins leave 396 px of width. The header and report
        // rows come from the top, and the frequency and harmonics rows from the bottom (at 487 and
        // 520, ending 10 px above it). The chart takes the height in between. With tones, the
        // report grows by 20 to 62 and a 30 px tones row goes under the chart, so the chart
        // shrinks from 393 to 340.
        const auto l = layoutHumPanel ({ 0, 0, 420, 560 }, c.tones);
        EXPECT_EQ (l.header, juce::Rectangle<int> (12, 10, 396, 30));
        EXPECT_EQ (l.report, c.report);
        EXPECT_EQ (l.chart, c.chart);
        EXPECT_EQ (l.tones, c.tones_);
        EXPECT_EQ (l.frequencyLabel, juce::Rectangle<int> (12, 487, 104, 30));
        // The frequency box ends at 338 (116 + 222), 6 px before the 64 px Detect button, which
        // ends at the right margin, 408.
        EXPECT_EQ (l.frequencyBox, c.frequencyBox);
        EXPECT_EQ (l.detect, c.detect);
        EXPECT_EQ (l.harmonicsLabel, juce::Rectangle<int> (12, 520, 104, 30));
        EXPECT_EQ (l.harmonicsSlider, c.harmonicsSlider);
    }

    // Too small for everything: sizes shrink to nothing, never below.
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (20, 30), juce::Point<int> (110, 90) })
        for (const auto tones : { false, true })
        {
            // Sizes go down to nothing, with and without the tones row, and every rectangle must
            // keep a width and height of at least 0.
            const auto l = layoutHumPanel ({ 0, 0, size.x, size.y }, tones);
            for (const auto& r : { l.header, l.report, l.chart, l.tones, l.frequencyLabel, l.frequencyBox, l.detect,
                                   l.harmonicsLabel, l.harmonicsSlider })
            {
                EXPECT_GE (r.getWidth(), 0);
                EXPECT_GE (r.getHeight(), 0);
            }
        }
}

TEST_F (HumPanelTest, ATonesListMakesRoomForItsRow)
{
    panel.setScanResult (humAt (60.0, { 1 }), scanOf());
    const auto before = chart().getBounds();
    // Without tones the report is 42 px high.
    EXPECT_EQ (control<juce::Label> (panel, "humReport").getHeight(), 42);

    panel.setScanResult (withTones (humAt (60.0, { 1 }), { 185.0 }, { -70.0f }), scanOf());
    EXPECT_EQ (control<juce::Label> (panel, "humReport").getHeight(), 62);
    EXPECT_TRUE (button ("otherTones").isVisible());
    EXPECT_EQ (chart().getY(), before.getY() + 20);
    // The chart loses 53 px: the 20 px the report gained, plus 33 that make room for the 30 px
    // tones row.
    EXPECT_EQ (chart().getHeight(), before.getHeight() - 20 - 33);

    panel.clearResult();
    // Clearing hides the tones row again, and the chart returns to its first bounds.
    EXPECT_EQ (chart().getBounds(), before);
}

//==============================================================================
namespace
{
struct HumChartTest : ::testing::Test
{
    HumPanel::SpectrumView view;

    HumChartTest() { view.setSize (400, 240); }

    /** 889 bins of 1.4648 Hz at -73 dB with a peak of -55 dB at 60 Hz. */
    void fill()
    {
        // Bin 41 at 1.4648 Hz per bin is about 60.06 Hz, the bin nearest 60 Hz.
        view.binHz = 48000.0 / 32768.0;
        view.before.assign (889, -73.0f);
        view.before[41] = -55.0f;
    }

    juce::Image render()
    {
        // The height is kept at 1 or more so the image can be made even when the view has no
        // height. The last argument starts it cleared to transparent.
        juce::Image image (juce::Image::ARGB, view.getWidth(), std::max (1, view.getHeight()), true);
        juce::Graphics g (image);
        view.paint (g);
        return image;
    }

    /** Pixels in the area whose colour is near the given one. */
    static int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int n = 0;
        // The area is clipped to the image first, so getPixelAt is only asked for pixels inside
        // it.
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // Nearness is the sum of the red, green and blue differences, under 30. Alpha is
                // not compared.
                if (std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                        + std::abs (p.getBlue() - colour.getBlue()) < 30)
                    ++n;
            }
        return n;
    }
};

const juce::Colour beforeOrange (0xffff9a3c), afterGreen (0xff3ddc6a), greyText (0xff9197a1);
} // namespace

TEST_F (HumChartTest, LevelAxisSpansTheSpectrumOnTenDecibelSteps)
{
    struct Case
    {
        const char* what;
        std::vector<float> before, after;
        bool removalOn;
        double low, high;
    };
    std::vector<float> ramp;
    for (int k = 0; k < 889; ++k)
        ramp.push_back (-100.0f + 60.0f * (float) k / 888.0f); // -100 .. -40 dB
    auto peaked = std::vector<float> (889, -73.0f);
    peaked[41] = -55.0f;

    // After removal, the after curve's -95 dB floor gives floor((-95 - 6) / 10) x 10 = -110, while
    // the top stays -50. With removal off the after curve is left out, and the axis matches the
    // peak alone. For the ramp, (-96.8 - 6) / 10 floors to -110 and (-53.9 + 4) / 10 ceils to -40.
    const Case cases[] = {
        // low = floor((-73 - 6) / 10) x 10, high = ceil((-55 + 4) / 10) x 10
        { "a floor and a peak", peaked, {}, false, -80.0, -50.0 },
        // all equal: high -70, low floor(-86) = -90, widened to 30 dB
        { "all equal", std::vector<float> (889, -80.0f), {}, false, -100.0, -70.0 },
        // shown bins 14..682 of the ramp: the 5th percentile is bin 14 + 33 = 47, -96.8 dB; the top -53.9 dB
        { "a ramp", ramp, {}, false, -110.0, -40.0 },
        { "after removal lowers the axis", peaked, std::vector<float> (889, -95.0f), true, -110.0, -50.0 },
        { "after removal unused while off", peaked, std::vector<float> (889, -95.0f), false, -80.0, -50.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        view.binHz = 48000.0 / 32768.0;
        view.before = c.before;
        view.after = c.after;
        view.removalOn = c.removalOn;
        const auto s = view.getScale();
        EXPECT_TRUE (s.drawsSpectrum);
        EXPECT_EQ (s.firstBin, 14);  // ceil (20 / 1.4648)
        EXPECT_EQ (s.lastBin, 682);  // int (1000 / 1.4648)
        EXPECT_EQ (s.lowDb, c.low);
        EXPECT_EQ (s.highDb, c.high);
        // The top of the axis maps to the plot's top edge. A level 20 dB under the bottom still
        // maps to the bottom edge, so levels below lowDb are held at the plot's floor.
        EXPECT_FLOAT_EQ (HumPanel::SpectrumView::yForDb (s, c.high), s.plot.getY());
        EXPECT_FLOAT_EQ (HumPanel::SpectrumView::yForDb (s, c.low - 20.0), s.plot.getBottom());
    }
}

TEST_F (HumChartTest, ShownBinsAndPlotArea)
{
    struct Case
    {
        double binHz;
        int bins;
        int first, last;
        bool draws;
    };
    // At 25 Hz per bin, ceil(20 / 25) = 1 and int(1000 / 25) = 40. At 1 Hz with 500 bins, the last
    // shown bin is 499. 15 bins give only bin 14, and no bins give a last bin of -1, so neither of
    // those draws.
    const Case cases[] = {
        { 48000.0 / 32768.0, 889, 14, 682, true },
        { 25.0, 100, 1, 40, true },        // wider than 20 Hz: from bin 1
        { 1.0, 500, 20, 499, true },       // a short spectrum ends at its last bin
        { 48000.0 / 32768.0, 15, 14, 14, false }, // one bin in 20..1000 Hz leaves nothing to scale by
        { 48000.0 / 32768.0, 0, 14, -1, false },
    };
    for (const auto& c : cases)
    {
        view.binHz = c.binHz;
        view.before.assign ((std::size_t) c.bins, -70.0f);
        const auto s = view.getScale();
        EXPECT_EQ (s.firstBin, c.first);
        EXPECT_EQ (s.lastBin, c.last);
        EXPECT_EQ (s.drawsSpectrum, c.draws);
    }

    // The plot under a 24 px legend, 54 px in from the left, 10 from the right, 22 above the bottom.
    fill();
    auto s = view.getScale();
    // 336 = 400 - 54 - 10 and 190 = 240 - 28 - 22. The plot starts at y 28, 4 px below the legend.
    EXPECT_EQ (s.plot, juce::Rectangle<float> (54.0f, 28.0f, 336.0f, 190.0f));
    EXPECT_FLOAT_EQ (HumPanel::SpectrumView::xForHz (s, 0.0), 54.0f);
    // The x axis is linear, from 0 Hz at the left edge to 1000 Hz at the right, so 500 Hz falls at
    // half of 336.
    EXPECT_FLOAT_EQ (HumPanel::SpectrumView::xForHz (s, 500.0), 54.0f + 168.0f);

    view.setSize (30, 20);
    s = view.getScale();
    // When the view is smaller than its margins, the plot shrinks to zero size at the legend's
    // bottom rather than going negative.
    EXPECT_EQ (s.plot, juce::Rectangle<float> (54.0f, 24.0f, 0.0f, 0.0f));
}

TEST_F (HumChartTest, HarmonicAndToneMarksStopAt1000Hz)
{
    struct Case
    {
        double mainsHz;
        int harmonics;
        int marks;
    };
    // 70 Hz gives 14 marks, since the 15th harmonic at 1050 Hz passes 1000. 250 Hz gives 4,
    // because 4 x 250 = 1000 still counts. 0 harmonics gives none. The marks hold the harmonic
    // numbers 1, 2, 3 and on.
    const Case cases[] = {
        { 60.0, 16, 16 }, { 50.0, 16, 16 }, { 70.0, 16, 14 }, { 59.97, 4, 4 }, { 250.0, 16, 4 }, { 60.0, 0, 0 },
    };
    fill();
    for (const auto& c : cases)
    {
        view.mainsHz = c.mainsHz;
        view.harmonics = c.harmonics;
        const auto s = view.getScale();
        ASSERT_EQ ((int) s.harmonicMarks.size(), c.marks) << c.mainsHz;
        for (int j = 0; j < c.marks; ++j)
            EXPECT_EQ (s.harmonicMarks[(std::size_t) j], j + 1);
    }

    view.toneHz = { 185.0, 999.99, 1000.0, 1000.01, 1500.0 };
    // Tones follow the same limit: 1000 Hz is kept, and 1000.01 and above are dropped.
    EXPECT_EQ (view.getScale().toneMarks, (std::vector<double> { 185.0, 999.99, 1000.0 }));
}

TEST_F (HumChartTest, ClicksCycleTheCurvesOnlyWhileThereIsAnAfterRemovalCurve)
{
    fill();
    view.harmonics = 4;
    // Builds a mouse event on the main mouse source at the view's origin and passes it straight to
    // mouseUp, without going through the desktop.
    const auto click = [this]
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &view, &view, now, {}, now, 1, false);
        view.mouseUp (e);
    };

    struct Step
    {
        bool removalOn, hasAfter;
        int modeAfterClick;
        bool drawsBefore, drawsAfter;
        const char* hint;
    };
    // Mode 0 draws both curves, mode 1 the before curve only and mode 2 the after curve only, and
    // the hint names what the next click shows. A click advances 0, 1, 2, 0 only with removal on
    // and an after curve present. Otherwise the before curve is drawn alone and the hint lists the
    // harmonic keys.
    const Step steps[] = {
        { false, true, 0, true, false, "1 2 3: harmonics" },  // removal off: nothing to cycle
        { true, false, 0, true, false, "1 2 3: harmonics" },  // not measured yet
        { true, true, 1, true, false, "Click: after only" },
        { true, true, 2, false, true, "Click: both" },
        { true, true, 0, true, true, "Click: before only" },
        { true, true, 1, true, false, "Click: after only" },
        { false, true, 1, true, false, "1 2 3: harmonics" },  // the mode survives removal going off
    };
    for (const auto& step : steps)
    {
        view.removalOn = step.removalOn;
        // The after curve is replaced on each step, so hasAfter alone decides whether one exists.
        view.after = step.hasAfter ? std::vector<float> (889, -90.0f) : std::vector<float>();
        click();
        EXPECT_EQ (view.mode, step.modeAfterClick);
        const auto s = view.getScale();
        EXPECT_EQ (s.drawsBefore, step.drawsBefore);
        EXPECT_EQ (s.drawsAfter, step.drawsAfter);
        EXPECT_EQ (s.hint, step.hint);
    }

    view.removalOn = false;
    view.toneHz = { 185.0 };
    // A tone adds its key to the hint. With no harmonics the hint is empty, even though a tone is
    // set.
    EXPECT_EQ (view.getScale().hint, "1 2 3: harmonics   T: other tones");
    view.harmonics = 0;
    EXPECT_EQ (view.getScale().hint, "");
}

TEST_F (HumChartTest, DrawsTheCurvesItSaysItDraws)
{
    // No spectrum: only the message, in grey, in the middle.
    view.message = "Looking for hum in the pauses...";
    auto image = render();
    // With no spectrum, grey text appears in the middle band and none in the top 80 rows.
    EXPECT_GT (countNear (image, { 60, 100, 280, 40 }, greyText), 20);
    EXPECT_EQ (countNear (image, { 0, 0, 400, 80 }, greyText), 0);

    // Before alone fills orange under its curve.
    fill();
    view.harmonics = 4;
    image = render();
    // A strip across the lower plot, below the -73 dB floor, where the fill under a curve is the
    // curve's colour blended 70% toward black.
    const juce::Rectangle<int> underCurve (100, 200, 250, 15);
    EXPECT_GT (countNear (image, underCurve, beforeOrange.interpolatedWith (juce::Colours::black, 0.7f)), 1000);
    EXPECT_EQ (countNear (image, underCurve, afterGreen.interpolatedWith (juce::Colours::black, 0.7f)), 0);

    // After removal alone: green and no orange.
    view.removalOn = true;
    view.after.assign (889, -76.0f);
    // Mode 2 draws only the after curve.
    view.mode = 2;
    image = render();
    EXPECT_GT (countNear (image, underCurve, afterGreen.interpolatedWith (juce::Colours::black, 0.7f)), 1000);
    EXPECT_EQ (countNear (image, underCurve, beforeOrange.interpolatedWith (juce::Colours::black, 0.7f)), 0);

    // A chart too small for a plot still draws.
    for (const auto size : { juce::Point<int> (400, 25), juce::Point<int> (400, 1), juce::Point<int> (10, 10) })
    {
        view.setSize (size.x, size.y);
        // Each of these sizes leaves too little room for a plot, and painting must still not
        // throw.
        EXPECT_NO_THROW (render());
    }

    // Too few bins: the message again.
    view.setSize (400, 240);
    // Cutting the spectrum to 15 bins leaves one shown bin, too few to scale by, so the message is
    // drawn instead of any fill.
    view.before.resize (15);
    view.message = "Not enough audio to measure.";
    image = render();
    EXPECT_GT (countNear (image, { 60, 100, 280, 40 }, greyText), 20);
    EXPECT_EQ (countNear (image, underCurve, afterGreen.interpolatedWith (juce::Colours::black, 0.7f)), 0);
}
