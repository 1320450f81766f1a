// The bleed panel: its states and every text they show, the row and dock
// statuses, the step hint, what is enabled when, the other track's name, the
// settings in and out, and the layout.

#include "analysis/BleedMap.h"
#include "analysis/BleedProfile.h"
#include "panels/BleedPanel.h"
#include "panels/BleedPanelLayout.h"

#include "PanelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
using vellora::test::control;

// The sample rate mapOf converts seconds with and showResult passes to setMap.
constexpr double rate = 48000.0;

/** A profile: found or not, the compared places, the delay (s) and the leak (dB). */
std::shared_ptr<const vellora::BleedProfile> profileOf (bool valid, int windows = 12, float delay = 0.05f,
                                                        float leak = -20.0f)
{
    // goodWindowCount is the full windowCount when the profile is valid, else 0; windowCount
    // appears as "Compared N places" in the not-found report.
    auto p = std::make_shared<vellora::BleedProfile>();
    p->valid = valid;
    p->windowCount = windows;
    p->goodWindowCount = valid ? windows : 0;
    p->delaySeconds = delay;
    p->leakDb = leak;
    return p;
}

/** A map of stretches given as (start, end) in seconds at 48 kHz. */
std::shared_ptr<const vellora::BleedMap> mapOf (std::vector<std::pair<double, double>> seconds)
{
    auto m = std::make_shared<vellora::BleedMap>();
    // Seconds are rounded to sample positions at rate, so (3, 5) becomes 144000 to 240000.
    m->samplesPerFrame = 480;
    for (const auto& [start, end] : seconds)
        m->stretches.emplace_back (std::llround (start * rate), std::llround (end * rate));
    return m;
}

struct BleedPanelTest : vellora::test::MarkPanelTest<BleedPanel>
{
    int chooses = 0;

    // Counts calls to onChooseTrack for the choose-button checks.
    BleedPanelTest() : MarkPanelTest (480) { panel.onChooseTrack = [this] { ++chooses; }; }

    juce::Slider& slider() { return MarkPanelTest::slider ("sensitivity"); }

    // Changes only the on flag and keeps the current sensitivity.
    void setOn (bool on) { panel.setSettings ({ on, panel.getSettings().sensitivity }); }

    /** A finished comparison with guest.wav. */
    void showResult (std::shared_ptr<const vellora::BleedProfile> profile,
                     std::shared_ptr<const vellora::BleedMap> map)
    {
        // Goes through the same states as a real comparison. setComparing clears any profile and
        // map, so both must be set after it.
        panel.setOtherTrack ("/talks/guest.wav");
        panel.setComparing();
        panel.setProfile (std::move (profile));
        panel.setMap (std::move (map), rate);
    }
};

// The shared start of the not-found report; each case appends its count of compared places.
const char* const notFound = "They don't leak into this track (not clearly enough\nto remove safely). Compared ";
} // namespace

TEST_F (BleedPanelTest, AFreshPanelWaitsForARecording)
{
    EXPECT_EQ (panel.getState(), BleedPanel::noRecording);
    EXPECT_FALSE (panel.getSettings().on);
    EXPECT_EQ (panel.getSettings().sensitivity, 50.0f);
    EXPECT_EQ (text ("bleedTrack"), "Other speaker: none chosen");
    EXPECT_EQ (text ("bleedReport"), "Open a recording to look for the other speaker\nleaking into it.");
    EXPECT_EQ (text ("bleedStep"), "");
    EXPECT_EQ (text ("bleedChanges"),
               "Only the marked stretches are muted (with short fades). This speaker's own voice, laughs and ad-libs "
               "over the other one are kept, with a margin either side.\nChanges what you hear and the saved file.");
    EXPECT_EQ (panel.getRowStatus(), "Bleed...");
    EXPECT_EQ (panel.getDockStatus(), "Speaker bleed");

    // With no recording, every control is disabled and no child takes keyboard focus.
    for (const auto* id : { "chooseTrack", "removeBleed", "listen", "playOnly", "previousStretch", "nextStretch", "sensitivity" })
        EXPECT_FALSE (control<juce::Component> (panel, id).isEnabled()) << id;
    for (auto* child : panel.getChildren())
        EXPECT_FALSE (child->getWantsKeyboardFocus()) << child->getComponentID();

    // The close button exists for its callback but is never shown.
    int visibleButtons = 0;
    // Counts the visible buttons apart from Close, which must be hidden; six are expected.
    for (auto* child : panel.getChildren())
        if (child->getName() == "Close")
            EXPECT_FALSE (child->isVisible());
        else if (dynamic_cast<juce::Button*> (child) != nullptr)
            ++visibleButtons;
    EXPECT_EQ (visibleButtons, 6);
}

TEST_F (BleedPanelTest, EachStateWordsTheReportRowAndDock)
{
    struct Case
    {
        const char* what;
        std::function<void (BleedPanelTest&)> arrange;
        juce::String report, row, dock;
    };
    // "Track chosen" and "comparing" show the same texts. In "found five", the stretches come to 8
    // + 8 + 8 + 9 + 9 = 42 s. A map that is not made yet reads as an empty one.
    const Case cases[] = {
        { "no other track", [] (auto& t) { t.panel.setOtherTrack ({}); },
          "Choose the other speaker's own track from the same\nsession. Vellora compares the two and finds where\nthey "
          "leak into this one (through headphones or the room).",
          "Bleed...", "Speaker bleed: choose the other speaker's track to compare with" },
        { "track chosen", [] (auto& t) { t.panel.setOtherTrack ("/talks/guest.wav"); },
          "Comparing the two tracks...", "Bleed: comparing...", "Comparing with guest.wav..." },
        { "comparing", [] (auto& t) { t.panel.setOtherTrack ("/talks/guest.wav"); t.panel.setComparing(); },
          "Comparing the two tracks...", "Bleed: comparing...", "Comparing with guest.wav..." },
        { "failed", [] (auto& t) { t.panel.setOtherTrack ("/talks/guest.wav"); t.panel.setError ("Couldn't read guest.wav."); },
          "Couldn't read guest.wav.", "Bleed...", "Speaker bleed: Couldn't read guest.wav." },
        { "found five, off", [] (auto& t) { t.showResult (profileOf (true, 12, 0.02f, -31.0f),
                                                          mapOf ({ { 1, 9 }, { 12, 20 }, { 30, 38 }, { 40, 49 }, { 60, 69 } })); },
          "They leak in about 31 dB down, 0.02 s later than in their track.\nFound 5 stretches (42 s in all), marked in "
          "blue\nalong the top. Step through them and listen.",
          "Bleed: 5 found", "Found 5 stretches of guest.wav leaking in, not removed" },
        { "found one, on", [] (auto& t) { t.showResult (profileOf (true), mapOf ({ { 3, 5 } })); t.setOn (true); },
          "They leak in about 20 dB down, 0.05 s later than in their track.\nFound 1 stretch (2 s in all), marked in "
          "blue\nalong the top. Step through them and listen.",
          "Bleed: muting 1", "Muting 1 stretch of guest.wav leaking in" },
        { "found, nothing at this sensitivity", [] (auto& t) { t.showResult (profileOf (true), mapOf ({})); },
          "They leak in about 20 dB down, 0.05 s later than in their track.\nNothing to remove at this sensitivity.",
          "Bleed: none", "guest.wav doesn't leak into this track" },
        { "found, map not made yet", [] (auto& t) { t.showResult (profileOf (true), nullptr); },
          "They leak in about 20 dB down, 0.05 s later than in their track.\nNothing to remove at this sensitivity.",
          "Bleed: none", "guest.wav doesn't leak into this track" },
        { "not found", [] (auto& t) { t.showResult (profileOf (false, 7), mapOf ({})); },
          juce::String (notFound) + "7 places where they talk.", "Bleed: none", "guest.wav doesn't leak into this track" },
        { "no profile", [] (auto& t) { t.showResult (nullptr, nullptr); },
          juce::String (notFound) + "0 places where they talk.", "Bleed: none", "guest.wav doesn't leak into this track" },
        { "reset", [] (auto& t) { t.showResult (profileOf (true), mapOf ({ { 3, 5 } })); t.panel.reset(); },
          "Open a recording to look for the other speaker\nleaking into it.", "Bleed...", "Speaker bleed" },
    };
    for (const auto& c : cases)
    {
        // Only the on flag is reset between cases; each arrange sets the track itself.
        setOn (false);
        c.arrange (*this);
        EXPECT_EQ (text ("bleedReport"), c.report) << c.what;
        EXPECT_EQ (panel.getRowStatus(), c.row) << c.what;
        EXPECT_EQ (panel.getDockStatus(), c.dock) << c.what;
    }
}

TEST_F (BleedPanelTest, LeakAndDelayWording)
{
    struct Case
    {
        float delay, leak;
        const char* first;
    };
    // As the cases show, the leak is rounded to whole dB, so -19.6 reads 20 and -4.5 reads 5. The
    // delay is rounded to hundredths, so 0.006 reads 0.01. Delays that come to zero read "in
    // step", and negative ones read "earlier".
    const Case cases[] = {
        { 0.004f, -20.0f, "They leak in about 20 dB down, in step with their track.\n" },
        { -0.004f, -20.0f, "They leak in about 20 dB down, in step with their track.\n" },
        { 0.0f, -20.0f, "They leak in about 20 dB down, in step with their track.\n" },
        { -0.02f, -24.0f, "They leak in about 24 dB down, 0.02 s earlier than in their track.\n" },
        { 0.006f, -24.4f, "They leak in about 24 dB down, 0.01 s later than in their track.\n" },
        { 0.054f, -19.6f, "They leak in about 20 dB down, 0.05 s later than in their track.\n" },
        { 1.5f, -4.5f, "They leak in about 5 dB down, 1.50 s later than in their track.\n" },
    };
    for (const auto& c : cases)
    {
        showResult (profileOf (true, 12, c.delay, c.leak), mapOf ({}));
        EXPECT_TRUE (text ("bleedReport").startsWith (c.first)) << text ("bleedReport");
    }
}

TEST (BleedPanelDuration, WholeSecondsThenMinutes)
{
    // Durations round to whole seconds: 59.4 s reads "59 s" and 59.6 s reads "1:00". Minutes never
    // roll into hours, so 3725 s reads "62:05", and negative, NaN and infinite values read "0 s".
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0 s" },     { 0.4, "0 s" },     { 0.5, "1 s" },     { 42.0, "42 s" },     { 59.4, "59 s" },
        { 59.6, "1:00" },   { 65.0, "1:05" },   { 600.0, "10:00" }, { 3725.0, "62:05" },  { -3.0, "0 s" },
        { std::numeric_limits<double>::quiet_NaN(), "0 s" },        { std::numeric_limits<double>::infinity(), "0 s" },
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ (BleedPanel::formatDuration (seconds), expected) << seconds;
}

TEST_F (BleedPanelTest, TotalLengthOfTheStretches)
{
    // 59.6 s in all reads as a whole minute; a map at 44.1 kHz is measured at its own rate.
    showResult (profileOf (true), mapOf ({ { 0, 30 }, { 40, 69.6 } }));
    // 30 + 29.6 = 59.6 s, which rounds to a whole minute.
    EXPECT_TRUE (text ("bleedReport").contains ("Found 2 stretches (1:00 in all)")) << text ("bleedReport");

    // 65 seconds of samples at 44.1 kHz read as 1:05 only because setMap is given the map's own
    // rate.
    auto m = std::make_shared<vellora::BleedMap>();
    m->stretches = { { 0, 44100 * 65 } };
    panel.setMap (m, 44100.0);
    EXPECT_TRUE (text ("bleedReport").contains ("Found 1 stretch (1:05 in all)")) << text ("bleedReport");
}

TEST_F (BleedPanelTest, StepHintFollowsThePlayhead)
{
    showResult (profileOf (true), mapOf ({ { 1, 2 }, { 4, 5 }, { 8, 9 } }));
    expectStepHints ("bleedStep", "Bleed", 0xff4aa3ff);

    // The hint is kept through a new map and shows against its count; no stretches, no hint.
    panel.setStep (0, true);
    panel.setMap (mapOf ({ { 1, 3 } }), rate);
    EXPECT_EQ (text ("bleedStep"), "Bleed 1 of 1");
    // With no stretches, the hint is empty.
    panel.setMap (mapOf ({}), rate);
    EXPECT_EQ (text ("bleedStep"), "");
}

TEST_F (BleedPanelTest, WhatIsEnabledWhen)
{
    const auto enabled = [this] (const char* id) { return control<juce::Component> (panel, id).isEnabled(); };

    // Without a track only choosing is possible, and after an error choosing is still enabled.
    panel.setOtherTrack ({});
    EXPECT_TRUE (enabled ("chooseTrack"));
    EXPECT_FALSE (enabled ("sensitivity"));
    panel.setError ("Couldn't read guest.wav.");
    EXPECT_TRUE (enabled ("chooseTrack"));

    showResult (profileOf (true), mapOf ({ { 1, 2 }, { 4, 5 } }));
    // With a result that has stretches, all seven controls are enabled.
    for (const auto* id : { "chooseTrack", "removeBleed", "listen", "playOnly", "previousStretch", "nextStretch", "sensitivity" })
        EXPECT_TRUE (enabled (id)) << id;

    // A profile that found nothing leaves the slider without effect: disabled.
    showResult (profileOf (false), mapOf ({}));
    EXPECT_FALSE (enabled ("sensitivity"));
    EXPECT_FALSE (enabled ("removeBleed"));

    // Switched on, then a lower sensitivity empties the map: the switch may only be
    // switched off, and the headphones and "Play only these" let go silently.
    showResult (profileOf (true), mapOf ({ { 1, 2 } }));
    setOn (true);
    button ("listen").setToggleState (true, juce::dontSendNotification);
    button ("playOnly").setToggleState (true, juce::dontSendNotification);
    // The map empties while on: removeBleed stays enabled so it can be switched off, and listen
    // and play-only are untoggled without calling back (listens + plays stays 0).
    panel.setMap (mapOf ({}), rate);
    EXPECT_TRUE (enabled ("removeBleed"));
    EXPECT_TRUE (enabled ("sensitivity"));
    EXPECT_FALSE (panel.isListening());
    EXPECT_FALSE (panel.isPlayingOnlyMarks());
    for (const auto* id : { "listen", "playOnly", "previousStretch", "nextStretch" })
        EXPECT_FALSE (enabled (id)) << id;
    EXPECT_EQ (listens + plays, 0);

    button ("removeBleed").triggerClick();
    // The dispatch loop runs so the click's callback arrives; afterwards the switch is off and,
    // with no stretches, disabled.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (switches, 1);
    EXPECT_FALSE (panel.getSettings().on);
    EXPECT_FALSE (enabled ("removeBleed"));

    // A new comparison drops profile and map: nothing that needs stretches is left on.
    showResult (profileOf (true), mapOf ({ { 1, 2 } }));
    button ("listen").setToggleState (true, juce::dontSendNotification);
    // The new comparison clears profile and map and untoggles listening.
    panel.setComparing();
    EXPECT_EQ (panel.getProfile(), nullptr);
    EXPECT_EQ (panel.getMap(), nullptr);
    EXPECT_FALSE (panel.isListening());
    EXPECT_FALSE (enabled ("sensitivity"));
}

TEST_F (BleedPanelTest, ControlsReportToTheOwner)
{
    showResult (profileOf (true), mapOf ({ { 1, 2 }, { 4, 5 } }));

    // The switch and the slider rebuild the report before they call back.
    juce::String rowSeen;
    // Captures the row status at callback time; "Bleed: muting 2" shows the report was rebuilt
    // with the switch on before onSwitch ran.
    panel.onSwitch = [&] { ++switches; rowSeen = panel.getRowStatus(); };
    button ("removeBleed").triggerClick();
    button ("chooseTrack").triggerClick();
    button ("listen").triggerClick();
    button ("playOnly").triggerClick();
    button ("previousStretch").triggerClick();
    button ("nextStretch").triggerClick();
    // Lets the queued clicks reach their callbacks before the counts are checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (switches, 1);
    EXPECT_EQ (rowSeen, "Bleed: muting 2");
    EXPECT_EQ (chooses, 1);
    EXPECT_EQ (listens, 1);
    EXPECT_TRUE (panel.isListening());
    EXPECT_EQ (plays, 1);
    EXPECT_TRUE (panel.isPlayingOnlyMarks());
    // Previous and then next report steps of -1 and +1.
    EXPECT_EQ (steps, (std::vector<int> { -1, 1 }));

    // A synchronous change calls back once, and the value shows as a whole percent.
    slider().setValue (70.0, juce::sendNotificationSync);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (panel.getSettings().sensitivity, 70.0f);
    EXPECT_EQ (slider().getTextFromValue (70.0), "70 %");

    // Settings go in without notifying, limited to 0..100 and whole percent.
    panel.setSettings ({ false, 150.0f });
    // Worked values: 150 becomes 100, 33.4 becomes 33 and -10 becomes 0, and neither counter
    // moves.
    EXPECT_EQ (panel.getSettings().sensitivity, 100.0f);
    panel.setSettings ({ true, 33.4f });
    EXPECT_EQ (panel.getSettings().sensitivity, 33.0f);
    EXPECT_TRUE (panel.getSettings().on);
    panel.setSettings ({ false, -10.0f });
    EXPECT_EQ (panel.getSettings().sensitivity, 0.0f);
    EXPECT_EQ (switches, 1);
    EXPECT_EQ (changes, 1);
}

TEST_F (BleedPanelTest, TheOtherTrackByItsFileName)
{
    // The name is the part after the last separator; as the cases show, a backslash splits only a
    // path without forward slashes.
    const std::pair<const char*, const char*> cases[] = {
        { "/home/ann/talks/guest speaker 2.wav", "guest speaker 2.wav" },
        { "guest.wav", "guest.wav" },                 // no separator: shown whole
        { "C:\\talks\\guest.wav", "guest.wav" },      // written on another system
        { "/home/ann/talks/back\\slash.wav", "back\\slash.wav" }, // a legal name here, kept whole
    };
    for (const auto& [path, name] : cases)
    {
        panel.setOtherTrack (path);
        EXPECT_EQ (panel.getOtherName(), name) << path;
        EXPECT_EQ (text ("bleedTrack"), juce::String ("Other speaker: ") + name) << path;
        EXPECT_EQ (control<juce::Label> (panel, "bleedTrack").getTooltip(), name) << path;
        EXPECT_EQ (panel.getState(), BleedPanel::trackChosen);
    }
    panel.setOtherTrack ({});
    EXPECT_EQ (text ("bleedTrack"), "Other speaker: none chosen");
    EXPECT_EQ (panel.getState(), BleedPanel::noOtherTrack);
    // A scale of 1.0 keeps the label from squeezing the name to fit.
    EXPECT_EQ (control<juce::Label> (panel, "bleedTrack").getMinimumHorizontalScale(), 1.0f);
}

TEST (BleedPanelLayout, RowsFromTheTopAndNothingNegative)
{
    // Worked numbers: 12 px margins leave 396 px. "Choose..." takes 100 px at the right, after an
    // 8 px gap, so the name gets 288. The arrows sit 3 px in and 2 px down inside the 34 px step
    // row. The changes text fills to 10 px above the bottom.
    const auto l = layoutBleedPanel ({ 0, 0, 420, 480 });
    EXPECT_EQ (l.header, juce::Rectangle<int> (12, 10, 396, 30));
    EXPECT_EQ (l.choose, juce::Rectangle<int> (308, 46, 100, 28));
    EXPECT_EQ (l.trackLabel, juce::Rectangle<int> (12, 44, 288, 32));
    EXPECT_EQ (l.report, juce::Rectangle<int> (12, 82, 396, 72));
    EXPECT_EQ (l.previous, juce::Rectangle<int> (15, 162, 34, 30));
    EXPECT_EQ (l.stepLabel, juce::Rectangle<int> (52, 160, 316, 34));
    EXPECT_EQ (l.next, juce::Rectangle<int> (371, 162, 34, 30));
    EXPECT_EQ (l.playOnly, juce::Rectangle<int> (12, 208, 366, 32));
    EXPECT_EQ (l.sliderLabel, juce::Rectangle<int> (12, 246, 104, 32));
    EXPECT_EQ (l.slider, juce::Rectangle<int> (116, 246, 292, 32));
    EXPECT_EQ (l.changes, juce::Rectangle<int> (12, 290, 396, 180));

    // Narrow: "Choose..." takes the whole width and the name none; short: the last rows get no height.
    const auto narrow = layoutBleedPanel ({ 0, 0, 90, 120 });
    // 90 px less both margins leaves 66, all of it given to "Choose...".
    EXPECT_EQ (narrow.choose.getWidth(), 66);
    EXPECT_EQ (narrow.trackLabel.getWidth(), 0);
    EXPECT_EQ (narrow.changes.getHeight(), 0);
    EXPECT_EQ (narrow.slider.getHeight(), 0);
    for (const auto& r : { narrow.header, narrow.trackLabel, narrow.choose, narrow.report, narrow.stepLabel,
                           narrow.playOnly, narrow.sliderLabel, narrow.slider, narrow.changes })
    {
        EXPECT_GE (r.getWidth(), 0);
        EXPECT_GE (r.getHeight(), 0);
    }
    // Short enough that the step row gets 20 of its 34 pixels: the buttons keep inside it.
    const auto shortPanel = layoutBleedPanel ({ 0, 0, 420, 190 });
    // At 190 px the step row starting at 160 gets 20 px, and the arrow buttons shrink to it from
    // its top.
    EXPECT_EQ (shortPanel.stepLabel, juce::Rectangle<int> (52, 160, 316, 20));
    EXPECT_EQ (shortPanel.previous, juce::Rectangle<int> (15, 160, 34, 20));
    EXPECT_EQ (shortPanel.next, juce::Rectangle<int> (371, 160, 34, 20));
    EXPECT_EQ (shortPanel.changes.getHeight(), 0);

    const auto tiny = layoutBleedPanel ({ 0, 0, 10, 10 });
    EXPECT_EQ (tiny.header.getHeight(), 0);
    // In a 10 px panel, places may lie past the bounds, but every size is zero rather than
    // negative.
    EXPECT_EQ (tiny.choose, juce::Rectangle<int> (12, 12, 0, 0));
}
