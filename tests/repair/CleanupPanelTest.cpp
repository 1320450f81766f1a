// The repair tool panel: what each kind shows, its settings in and out, the
// status, step, row and dock texts as the result and the switch change, the
// cut and automatic value texts, and what each control reports.

#include "../panels/PanelTestSupport.h"

#include "repair/CleanupPanel.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Marks = std::vector<CleanupPanel::Mark>;

using vellora::test::childWithId;
using vellora::test::control;

// Shorthands that fetch a panel child by its component ID, as a label's text, a slider or a
// button.
juce::String text (CleanupPanel& panel, const char* id) { return control<juce::Label> (panel, id).getText(); }
juce::Slider& slider (CleanupPanel& panel, const char* id) { return control<juce::Slider> (panel, id); }
juce::Button& button (CleanupPanel& panel, const char* id) { return control<juce::Button> (panel, id); }

// Goes through getSettings and setSettings, so only On changes and every other setting keeps its
// value.
void setOn (CleanupPanel& panel, bool on)
{
    auto s = panel.getSettings();
    s.On = on;
    panel.setSettings (s);
}

/** n marks of the given length, one second apart, at 48 kHz. */
Marks marksOf (int n, std::int64_t length = 240)
{
    // The mark at index k starts at (k + 1) seconds. For example, marksOf (2) gives {48000, 48240}
    // and {96000, 96240}. Each Mark is built from a start and an end sample.
    Marks marks;
    for (int k = 0; k < n; ++k)
        marks.emplace_back ((std::int64_t) (k + 1) * 48000, (std::int64_t) (k + 1) * 48000 + length);
    return marks;
}

// The status words for found marks while the tool is off (teal) and while it is on (green). The
// status and callback tests match against these.
const juce::String teal = "marked in teal along the bottom of the waveform.";
const juce::String green = "marked in green along the bottom of the waveform: each one is being fixed.";
} // namespace

//==============================================================================
TEST (CleanupPanel, EachKindShowsItsOwnControls)
{
    // One tool kind with its heading and the controls it must show. Every other row is expected
    // hidden.
    struct Case
    {
        int kind;
        const char* heading;
        bool steps;                    // previous, next, step text and "Play only these"
        bool listen;                   // the headphones
        std::vector<const char*> rows; // slider rows shown
    };
    // Mush shares the heading "EQ" with the EQ tool. The compressor and mush have no headphones,
    // and only clicks, plosives, breaths and consonants step through marks.
    const Case cases[] = {
        { cleanClicks, "Clicks", true, true, { "sensitivity" } },
        { cleanPlosives, "Plosives", true, true, { "sensitivity", "reduction", "below" } },
        { cleanNoise, "Noise", false, true, { "reduction" } },
        { cleanReverb, "Reverb", false, true, { "amount", "room" } },
        { cleanBreaths, "Breaths", true, true, { "sensitivity", "reduction" } },
        { cleanEq, "EQ", false, true, {} },
        { cleanCompressor, "Compressor", false, false, {} },
        { cleanTone, "Tone", false, true, {} },
        { cleanMush, "EQ", false, false, {} },
        { cleanBoxiness, "Boxiness", false, true, { "amount" } },
        { cleanConsonants, "Consonants", true, true, { "sensitivity", "reduction" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        CleanupPanel panel (c.kind);
        panel.setSize (400, 600);
        const auto marks = marksOf (2);
        // The arguments are recording, busy, the mark list or null, its sample rate, ready and a
        // note. Marks are passed only to the kinds that step through them.
        panel.setResult (true, false, c.steps ? &marks : nullptr, 48000.0, true, {});

        EXPECT_EQ (text (panel, "heading"), c.heading);
        EXPECT_EQ (childWithId (panel, "previousMark")->isVisible(), c.steps);
        EXPECT_EQ (childWithId (panel, "nextMark")->isVisible(), c.steps);
        EXPECT_EQ (childWithId (panel, "stepText")->isVisible(), c.steps);
        EXPECT_EQ (childWithId (panel, "playOnly")->isVisible(), c.steps);
        EXPECT_EQ (childWithId (panel, "listen")->isVisible(), c.listen);
        EXPECT_TRUE (childWithId (panel, "switch")->isVisible());
        EXPECT_FALSE (childWithId (panel, "close")->isVisible());
        // The extra toggle must not exist at all, not merely be hidden.
        EXPECT_EQ (childWithId (panel, "option"), nullptr) << "no tool has an extra toggle";

        // The voice tools' rows exist (their view drives them) but are hidden with the changes text.
        const auto& specs = getToolInfo (c.kind).sliders;
        // Each slider spec's label, lower-cased, is its row's component ID. Every spec must have a
        // row, and each visible row must have room.
        int shown = 0;
        for (const auto& spec : specs)
        {
            auto* row = childWithId (panel, spec.label.toLowerCase());
            ASSERT_NE (row, nullptr) << spec.label;
            shown += row->isVisible() ? 1 : 0;
            if (row->isVisible())
            {
                EXPECT_FALSE (row->getBounds().isEmpty()) << spec.label;
            }
        }
        // The count must equal the listed rows exactly, so any row that is not listed has to be
        // hidden.
        EXPECT_EQ (shown, (int) c.rows.size());
        for (auto* id : c.rows)
            EXPECT_TRUE (childWithId (panel, id)->isVisible()) << id;
        // The changes text goes with the rows: it is shown only when at least one row is.
        EXPECT_EQ (childWithId (panel, "changes")->isVisible(), ! c.rows.empty());

        // Nothing in a panel takes the keyboard away from the window.
        for (auto* child : panel.getChildren())
            EXPECT_FALSE (child->getWantsKeyboardFocus() || child->getMouseClickGrabsKeyboardFocus())
                << child->getComponentID();
    }
}

// The switch tooltip wraps the tool's own switchTooltip in fixed words. The step and play-only
// tooltips name the marks in the tool's words, here "click".
TEST (CleanupPanel, TooltipsAreBuiltFromTheToolsWords)
{
    CleanupPanel panel (cleanClicks);
    const auto& d = getToolInfo (cleanClicks);
    EXPECT_EQ (button (panel, "switch").getTooltip(),
               "Repair clicks: on / off. " + d.switchTooltip + " Switch it off and on while it plays to compare.");
    EXPECT_EQ (button (panel, "previousMark").getTooltip(), "Go to the click before the playhead");
    EXPECT_EQ (button (panel, "nextMark").getTooltip(), "Go to the next click after the playhead");
    EXPECT_EQ (button (panel, "playOnly").getTooltip(),
               "Play only the marked clicks, one after another, each with a moment before and after (like Cuts). "
               "Change the settings as it plays to dial them in.");
    EXPECT_EQ (button (panel, "listen").getTooltip(), d.listenTooltip);
    EXPECT_EQ (slider (panel, "sensitivity").getTooltip(), d.sliders[0].tooltip);
    EXPECT_EQ (text (panel, "changes"), d.changesText);
}

//==============================================================================
TEST (CleanupPanel, SettingsGoInAndOutWithoutCallbacks)
{
    // Every kind is checked: defaults on construction, then a full round trip of the settings.
    for (int kind = 0; kind < numCleanTools; ++kind)
    {
        SCOPED_TRACE (kind);
        CleanupPanel panel (kind);
        int calls = 0;
        // Both callbacks share one counter, so a call from either would show up.
        panel.onChange = panel.onSwitch = [&] { ++calls; };

        // A fresh panel holds the kind's defaults; its Manual and Values are its own.
        auto expected = defaultCleanToolSettings (kind);
        // The panel keeps Manual off and Values empty whatever the kind's defaults say, so the
        // expected value is adjusted to match.
        expected.Manual = false;
        expected.Values = {};
        EXPECT_TRUE (cleanToolSettingsEqual (panel.getSettings(), expected));

        // Every row takes its number back; Manual and Values pass through.
        auto s = defaultCleanToolSettings (kind);
        s.On = true;
        s.Manual = true;
        s.Values[3] = 2.5f;
        const auto& specs = getToolInfo (kind).sliders;
        // A, B and C belong to rows 0, 1 and 2 in that order. Setting each to its minimum plus two
        // steps puts it inside the range and on a step, so the panel must hand it back unchanged.
        float* numbers[] = { &s.A, &s.B, &s.C };
        for (std::size_t i = 0; i < specs.size(); ++i)
            *numbers[i] = (float) (specs[i].min + 2 * specs[i].step);
        panel.setSettings (s);
        EXPECT_TRUE (cleanToolSettingsEqual (panel.getSettings(), s));
        EXPECT_EQ (panel.getSettings().Values[3], 2.5f);
        // Loading settings must never call onChange or onSwitch.
        EXPECT_EQ (calls, 0);
    }
}

// Values set from outside are clamped and snapped like a slider would do. For clicks, 150 becomes
// 100, -3 becomes 0 and 41.4 becomes 41. For plosives, 7.26 lands on 7.3 and 123 on 125. For
// reverb, 0.33 becomes 0.35.
TEST (CleanupPanel, RowValuesAreLimitedToTheirRangeAndStep)
{
    struct Case
    {
        int kind;
        float a, b, c;       // put in
        float wantA, wantB, wantC;
    };
    const Case cases[] = {
        { cleanClicks, 150.0f, 9.0f, 9.0f, 100.0f, 0.0f, 0.0f },   // B and C have no row: the defaults stay
        { cleanClicks, -3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { cleanClicks, 41.4f, 0.0f, 0.0f, 41.0f, 0.0f, 0.0f },
        { cleanPlosives, 50.0f, 0.5f, 402.0f, 50.0f, 1.0f, 400.0f },
        { cleanPlosives, 50.0f, 7.26f, 123.0f, 50.0f, 7.3f, 125.0f },
        { cleanReverb, 40.0f, 0.33f, 0.0f, 40.0f, 0.35f, 0.0f },
        { cleanNoise, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.kind << " " << c.a << " " << c.b << " " << c.c);
        CleanupPanel panel (c.kind);
        auto s = panel.getSettings();
        s.A = c.a;
        s.B = c.b;
        s.C = c.c;
        panel.setSettings (s);
        const auto defaults = defaultCleanToolSettings (c.kind);
        const auto rows = getToolInfo (c.kind).sliders.size();
        // A setting beyond the kind's number of rows has no slider, so it is expected to come back
        // as the kind's default rather than the value put in.
        EXPECT_NEAR (panel.getSettings().A, rows > 0 ? c.wantA : defaults.A, 1e-4);
        EXPECT_NEAR (panel.getSettings().B, rows > 1 ? c.wantB : defaults.B, 1e-4);
        EXPECT_NEAR (panel.getSettings().C, rows > 2 ? c.wantC : defaults.C, 1e-4);
    }
}

//==============================================================================
TEST (CleanupPanel, StatusOfAToolWithMarks)
{
    // `marks` set to -1 means no list is passed, which is not the same as an empty one.
    struct Case
    {
        const char* what;
        bool recording, busy, on;
        int marks;               // -1: no list
        std::int64_t length;     // of each mark, samples at 48 kHz
        const char* note;
        juce::String want;
    };
    // A total length is shown only from 0.1 s up. Four marks of 1200 samples make 4800, which is
    // 0.1 s at 48 kHz. Four of 1199 make 4796, just short, so no total is shown. Twelve of 1600
    // make 19200, which is 0.4 s. A note is added as its own last line.
    const Case cases[] = {
        { "no recording", false, false, false, 3, 240, "", "Open a recording to use this." },
        { "busy", true, true, false, -1, 240, "", "Listening to the recording..." },
        { "no list", true, false, false, -1, 240, "", "No clicks at this sensitivity.\nRaise it to find more." },
        { "empty list", true, false, true, 0, 240, "", "No clicks at this sensitivity.\nRaise it to find more." },
        { "one short mark", true, false, false, 1, 240, "",
          "Found 1 click, " + teal + "\nStep through them below and listen." },
        { "exactly 0.1 s", true, false, false, 4, 1200, "",
          "Found 4 clicks (0.1 s in all), " + teal + "\nStep through them below and listen." },
        { "just under 0.1 s", true, false, false, 4, 1199, "",
          "Found 4 clicks, " + teal + "\nStep through them below and listen." },
        { "switched on", true, false, true, 12, 1600, "",
          "Found 12 clicks (0.4 s in all), " + green + "\nStep through them below and listen." },
        { "with a note", true, false, false, 2, 240, "Some words.",
          "Found 2 clicks, " + teal + "\nStep through them below and listen.\nSome words." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CleanupPanel panel (cleanClicks);
        setOn (panel, c.on);
        const auto marks = marksOf (std::max (0, c.marks), c.length);
        // Ready is passed as true only when some mark was found.
        panel.setResult (c.recording, c.busy, c.marks >= 0 ? &marks : nullptr, 48000.0, c.marks > 0, c.note);
        EXPECT_EQ (text (panel, "toolStatus"), c.want);
    }
}

// A tool without marks shows its note as the whole status. While busy, the listening text replaces
// the note.
TEST (CleanupPanel, StatusOfAToolWithoutMarksIsItsNote)
{
    CleanupPanel panel (cleanNoise);
    panel.setResult (true, false, nullptr, 48000.0, true, "Room noise learned: about -62 dB.");
    EXPECT_EQ (text (panel, "toolStatus"), "Room noise learned: about -62 dB.");
    panel.setResult (true, true, nullptr, 48000.0, false, "Room noise learned: about -62 dB.");
    EXPECT_EQ (text (panel, "toolStatus"), "Listening to the recording...");
}

// The total is the sum of the mark lengths divided by the rate given. 4410 samples at 44.1 kHz are
// 0.1 s, and 4800 samples at a rate of 0 are read at 48 kHz, also 0.1 s.
TEST (CleanupPanel, TheTotalLengthUsesTheMarksRate)
{
    // 0.1 s at 44.1 kHz; a rate of 0 counts as 48 kHz.
    CleanupPanel panel (cleanClicks);
    const Marks marks { { 0, 4410 } };
    panel.setResult (true, false, &marks, 44100.0, true, {});
    EXPECT_TRUE (text (panel, "toolStatus").contains ("(0.1 s in all)"));
    const Marks half { { 0, 4800 } };
    panel.setResult (true, false, &half, 0.0, true, {});
    EXPECT_TRUE (text (panel, "toolStatus").contains ("(0.1 s in all)"));
}

// The index is zero-based, so index 2 reads "3 of 12". An index of -1 means the playhead is past
// the last mark. While playing on a mark the text names it in the tool's words, in the second
// colour. When stopped it reads "Next:" in the first colour. With no marks the text is empty and
// both step buttons are disabled.
TEST (CleanupPanel, StepTextFollowsThePlayhead)
{
    struct Case
    {
        int kind, marks, index;
        bool playing;
        const char* want;
        juce::uint32 colour;
    };
    const Case cases[] = {
        { cleanClicks, 12, -1, false, "After the last of 12", 0xffc5cacf },
        { cleanClicks, 12, 2, true, "Click 3 of 12", 0xff3cc8d6 },
        { cleanClicks, 12, 2, false, "Next: 3 of 12", 0xffc5cacf },
        { cleanClicks, 1, 0, false, "Next: 1 of 1", 0xffc5cacf },
        { cleanClicks, 0, 0, false, "", 0xffc5cacf },
        { cleanConsonants, 5, 4, true, "Harsh consonant 5 of 5", 0xff3cc8d6 },
        { cleanBreaths, 3, 0, true, "Breath 1 of 3", 0xff3cc8d6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.want);
        CleanupPanel panel (c.kind);
        const auto marks = marksOf (c.marks);
        panel.setResult (true, false, &marks, 48000.0, c.marks > 0, {});
        panel.setStep (c.index, c.playing);
        EXPECT_EQ (text (panel, "stepText"), c.want);
        EXPECT_EQ (control<juce::Label> (panel, "stepText").findColour (juce::Label::textColourId).getARGB(), c.colour);
        EXPECT_EQ (button (panel, "previousMark").isEnabled(), c.marks > 0);
        EXPECT_EQ (button (panel, "nextMark").isEnabled(), c.marks > 0);
    }
}

// The panel first gets a full result with both toggles pressed, then the case's result. In these
// cases listen follows ready alone, while play-only also needs a recording.
TEST (CleanupPanel, WhatIsEnabledFollowsTheResult)
{
    struct Case
    {
        const char* what;
        bool recording;
        int marks; // -1: no list
        bool ready;
        bool listenEnabled, playOnlyEnabled;
    };
    const Case cases[] = {
        { "marks", true, 3, true, true, true },
        { "no list", true, -1, false, false, false },
        { "empty list", true, 0, false, false, false },
        { "no recording", false, 3, false, false, false },
        { "ready but not yet a recording", false, 3, true, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CleanupPanel panel (cleanClicks);
        const auto all = marksOf (3);
        panel.setResult (true, false, &all, 48000.0, true, {});
        button (panel, "listen").setToggleState (true, juce::dontSendNotification);
        button (panel, "playOnly").setToggleState (true, juce::dontSendNotification);

        const auto marks = marksOf (std::max (0, c.marks));
        panel.setResult (c.recording, false, c.marks >= 0 ? &marks : nullptr, 48000.0, c.ready, {});
        EXPECT_EQ (button (panel, "listen").isEnabled(), c.listenEnabled);
        EXPECT_EQ (button (panel, "playOnly").isEnabled(), c.playOnlyEnabled);
        // What can no longer be used is released; what still can stays down.
        EXPECT_EQ (panel.isListening(), c.listenEnabled);
        EXPECT_EQ (panel.isPlayingOnlyMarks(), c.playOnlyEnabled);
    }
}

//==============================================================================
TEST (CleanupPanel, RowAndDockStatusOfToolsWithMarks)
{
    // A tool with marks counts as active only when it is switched on and has found marks. Counts
    // of one use the singular noun. A tool that is off keeps its found marks "left as they are".
    struct Case
    {
        int kind;
        bool recording, busy, on;
        int marks; // -1: no list
        const char* row;
        const char* dock;
        bool active;
    };
    const Case cases[] = {
        { cleanClicks, false, false, true, 3, "Clicks...", "Clicks", false },
        { cleanClicks, true, true, true, -1, "Clicks...", "Clicks: listening...", false },
        { cleanClicks, true, false, false, -1, "Clicks: 0 found", "No clicks found", false },
        { cleanClicks, true, false, true, 0, "Clicks: 0 found", "No clicks found", false },
        { cleanClicks, true, false, false, 12, "Clicks: 12 found", "Found 12 clicks, left as they are", false },
        { cleanClicks, true, false, true, 12, "Clicks: repairing 12", "Repairing 12 clicks", true },
        { cleanClicks, true, false, true, 1, "Clicks: repairing 1", "Repairing 1 click", true },
        { cleanPlosives, true, false, true, 5, "Plosives: reducing 5", "Turning down 5 plosives", true },
        { cleanBreaths, true, false, true, 7, "Breaths: reducing 7", "Turning down 7 breaths", true },
        { cleanConsonants, true, false, false, 1, "Consonants: 1 found", "Found 1 harsh consonant, left as they are",
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        CleanupPanel panel (c.kind);
        setOn (panel, c.on);
        const auto marks = marksOf (std::max (0, c.marks));
        // Ready is passed as marks > 0, the same as in the status test.
        panel.setResult (c.recording, c.busy, c.marks >= 0 ? &marks : nullptr, 48000.0, c.marks > 0, {});
        EXPECT_EQ (panel.getRowStatus(), c.row);
        EXPECT_EQ (panel.getDockStatus(), c.dock);
        EXPECT_EQ (panel.isActive(), c.active);
    }
}

TEST (CleanupPanel, RowAndDockStatusOfToolsWithoutMarks)
{
    // The infinity sign, built from UTF-8 bytes, is the text the compressor shows for a ratio
    // Value of 100.
    const auto infinity = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
    struct Case
    {
        int kind;
        bool on, ready, manual;
        float a;
        std::vector<std::pair<int, float>> values;
        juce::String row, dock;
    };
    // For tools without marks, the texts depend on On, ready, A, Manual and some Values entries.
    // Noise that is on but not ready reads "off". In manual mode, EQ with Values[26] at 80 reads
    // as set by hand, but with only Values[3] at 0.04 it reads as set to nothing. A compressor
    // ratio of 1.0 alone also reads as set to nothing, yet with Values[5] set as well the same
    // ratio is shown. Tone shows its drive from Values[0].
    const Case cases[] = {
        { cleanNoise, true, true, false, 10.0f, {}, "Noise: on", "Reducing noise by up to 10.0 dB" },
        { cleanNoise, true, false, false, 10.0f, {}, "Noise: off", "Noise not reduced" },
        { cleanNoise, false, true, false, 10.0f, {}, "Noise: off", "Noise not reduced" },
        { cleanReverb, true, true, false, 40.0f, {}, "Reverb: on", "Reducing reverb by 40 %" },
        { cleanReverb, false, true, false, 40.0f, {}, "Reverb: off", "Reverb not reduced" },
        { cleanEq, true, true, false, 70.0f, {}, "EQ: on", "Shaping the voice (70 % of the suggestion)" },
        { cleanEq, true, true, true, 70.0f, { { 26, 80.0f } }, "EQ: on", "EQ set by hand" },
        { cleanEq, true, true, true, 70.0f, { { 3, 0.04f } }, "EQ: on",
          "On, set to nothing yet: click the robot for what's recommended" },
        { cleanEq, false, true, false, 70.0f, {}, "EQ: off", "Voice not EQ'd" },
        { cleanCompressor, true, true, false, 50.0f, {}, "Compressor: on", "Compressing, 50 %" },
        { cleanCompressor, true, true, true, 50.0f, { { 0, -20.0f }, { 1, 100.0f } }, "Compressor: on",
          "Compressing at -20.0 dB, " + infinity + ":1" },
        { cleanCompressor, true, true, true, 50.0f, { { 0, -20.0f }, { 1, 4.0f } }, "Compressor: on",
          "Compressing at -20.0 dB, 4.0:1" },
        { cleanCompressor, true, true, true, 50.0f, { { 0, -20.0f }, { 1, 1.0f } }, "Compressor: on",
          "On, set to nothing yet: click the robot for what's recommended" },
        { cleanCompressor, true, true, true, 50.0f, { { 0, -20.0f }, { 1, 1.0f }, { 5, 3.0f } }, "Compressor: on",
          "Compressing at -20.0 dB, 1.0:1" },
        { cleanCompressor, false, true, false, 50.0f, {}, "Compressor: off", "Not compressed" },
        { cleanTone, true, true, false, 30.0f, {}, "Tone: on", "Adding colour, 30 %" },
        { cleanTone, true, true, true, 30.0f, { { 0, 4.5f } }, "Tone: on", "Adding colour, drive 4.5 dB" },
        { cleanTone, true, true, true, 30.0f, {}, "Tone: on",
          "On, set to nothing yet: click the robot for what's recommended" },
        { cleanTone, false, true, false, 30.0f, {}, "Tone: off", "No colour added" },
        { cleanMush, true, true, false, 100.0f, {}, "EQ: on", "EQ applied, 100 %" },
        { cleanMush, true, false, false, 100.0f, {}, "EQ: off", "EQ not applied" },
        { cleanBoxiness, true, true, false, 70.0f, {}, "Boxiness: on", "Boxiness applied, 70 %" },
        { cleanBoxiness, false, true, false, 70.0f, {}, "Boxiness: off", "Boxiness not applied" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dock);
        CleanupPanel panel (c.kind);
        auto s = panel.getSettings();
        s.On = c.on;
        s.A = c.a;
        s.Manual = c.manual;
        for (const auto& [index, value] : c.values)
            s.Values[(std::size_t) index] = value;
        panel.setSettings (s);
        // The settings go in first, and the result's ready flag then decides the texts.
        panel.setResult (true, false, nullptr, 48000.0, c.ready, {});
        EXPECT_EQ (panel.getRowStatus(), c.row);
        EXPECT_EQ (panel.getDockStatus(), c.dock);
    }
}

//==============================================================================
TEST (CleanupPanel, CutRowsShowANegativeFigure)
{
    // A cut row shows its amount as a negative figure but stores it positive. Text typed with or
    // without the minus sign or the unit reads back as 12. The suffix stays empty because the unit
    // is already in the value's text.
    CleanupPanel noise (cleanNoise);
    auto& reduction = slider (noise, "reduction");
    struct Case
    {
        double value;
        const char* shown;
    };
    for (const auto& c : { Case { 8.0, "-8.0 dB" }, Case { 0.0, "0 dB" }, Case { 12.3, "-12.3 dB" } })
        EXPECT_EQ (reduction.getTextFromValue (c.value), c.shown);
    for (const auto& typed : { "-12", "12", "12 dB" })
        EXPECT_DOUBLE_EQ (reduction.getValueFromText (typed), 12.0) << typed;
    EXPECT_TRUE (reduction.getTextValueSuffix().isEmpty());

    // A row that is no cut keeps its unit.
    CleanupPanel clicks (cleanClicks);
    // The sensitivity row is no cut, so it shows its value with its percent sign.
    EXPECT_EQ (slider (clicks, "sensitivity").getTextFromValue (50.0), "50 %");
}

// Once set, the automatic text replaces the value's text at 50 and within a hair of it, but not at
// 55. Other values round to whole hertz, so 119.6 shows "120 Hz". Setting the text again replaces
// the earlier one.
TEST (CleanupPanel, TheThirdRowCanShowAnAutomaticValue)
{
    CleanupPanel plosives (cleanPlosives);
    auto& below = slider (plosives, "below");
    EXPECT_EQ (below.getTextFromValue (50.0), "50 Hz");
    plosives.setAutoValueText ("Auto 150 Hz");
    EXPECT_EQ (below.getTextFromValue (50.0), "Auto 150 Hz");
    EXPECT_EQ (below.getTextFromValue (50.0000005), "Auto 150 Hz");
    EXPECT_EQ (below.getTextFromValue (55.0), "55 Hz");
    EXPECT_EQ (below.getTextFromValue (119.6), "120 Hz");
    plosives.setAutoValueText ("Auto");
    EXPECT_EQ (below.getTextFromValue (50.0), "Auto");
    EXPECT_EQ (below.getTextFromValue (55.0), "55 Hz");

    // Panels with fewer than three rows are left as they are.
    CleanupPanel breaths (cleanBreaths);
    // Breaths has two rows, so setting the automatic text changes neither of them.
    breaths.setAutoValueText ("Auto");
    EXPECT_EQ (slider (breaths, "reduction").getTextFromValue (1.0), "-1.0 dB");
    EXPECT_EQ (slider (breaths, "sensitivity").getTextFromValue (0.0), "0 %");
}

//==============================================================================
TEST (CleanupPanel, ControlsReportAfterTheTextsAreRebuilt)
{
    // Every callback is counted. The status is captured inside onSwitch to show that the texts are
    // rebuilt before the switch reports.
    CleanupPanel panel (cleanClicks);
    panel.setSize (400, 600);
    int changes = 0, switches = 0, listens = 0, plays = 0;
    std::vector<int> steps;
    juce::String statusAtSwitch;
    panel.onChange = [&] { ++changes; };
    panel.onSwitch = [&] { ++switches; statusAtSwitch = text (panel, "toolStatus"); };
    panel.onListen = [&] { ++listens; };
    panel.onPlayOnly = [&] { ++plays; };
    panel.onStep = [&] (int direction) { steps.push_back (direction); };

    const auto marks = marksOf (12, 1600);
    panel.setResult (true, false, &marks, 48000.0, true, {});
    EXPECT_TRUE (text (panel, "toolStatus").contains (teal));

    // Six marks of 0.4 s in all at 48 kHz. Switching on while the callback runs must already show
    // the green wording.
    button (panel, "switch").triggerClick();
    button (panel, "listen").triggerClick();
    button (panel, "playOnly").triggerClick();
    button (panel, "previousMark").triggerClick();
    button (panel, "nextMark").triggerClick();
    // The test pumps the message loop until both step directions have come in, rather than
    // assuming they arrive synchronously.
    vellora::test::pumpUntil ([&] { return steps.size() == 2; });
    EXPECT_EQ (switches, 1);
    EXPECT_TRUE (statusAtSwitch.contains (green));
    EXPECT_TRUE (panel.getSettings().On);
    EXPECT_EQ (listens, 1);
    EXPECT_TRUE (panel.isListening());
    EXPECT_EQ (plays, 1);
    EXPECT_TRUE (panel.isPlayingOnlyMarks());
    // The previous button reports -1 and the next button +1, in the order they were clicked.
    EXPECT_EQ (steps, (std::vector<int> { -1, 1 }));

    // A synchronous slider change calls onChange once and lands in setting A.
    slider (panel, "sensitivity").setValue (80.0, juce::sendNotificationSync);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (panel.getSettings().A, 80.0f);

    // A double-click (or Alt-click) brings the row back to the tool's default.
    EXPECT_TRUE (slider (panel, "sensitivity").isDoubleClickReturnEnabled());
    // The return value is 50, the clicks sensitivity that the panel uses as the tool's default.
    EXPECT_EQ (slider (panel, "sensitivity").getDoubleClickReturnValue(), 50.0);

    // Turned off by the owner without a word.
    panel.turnListenOff();
    panel.turnPlayOnlyOff();
    EXPECT_FALSE (panel.isListening());
    EXPECT_FALSE (panel.isPlayingOnlyMarks());
    EXPECT_EQ (listens + plays, 2);
}

TEST (CleanupPanel, ACallbackLeftUnsetIsNotCalled)
{
    CleanupPanel panel (cleanClicks);
    const auto marks = marksOf (2);
    panel.setResult (true, false, &marks, 48000.0, true, {});
    // Every button, including close, is clicked with no callbacks set.
    for (auto* id : { "switch", "listen", "playOnly", "previousMark", "nextMark", "close" })
        button (panel, id).triggerClick();
    slider (panel, "sensitivity").setValue (70.0, juce::sendNotificationSync);
    // Any callback queued on the message loop gets its chance to run here. The switch must still
    // have turned On.
    vellora::test::pumpFor (50);
    EXPECT_TRUE (panel.getSettings().On);
}

TEST (CleanupPanel, EveryKindPaintsEachPixelOfItsArea)
{
    // The panel tells the window it is opaque, so the window paints nothing
    // under it: any pixel it left unpainted would show stale picture.
    for (int kind = 0; kind < numCleanTools; ++kind)
    {
        CleanupPanel panel (kind);
        panel.setBounds (0, 0, 700, 618);
        EXPECT_TRUE (panel.isOpaque()) << kind;

        // The image starts cleared to transparent. Any pixel the panel leaves unpainted keeps an
        // alpha below 255 and is counted.
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        {
            juce::Graphics g (image);
            // The panel and all its children are painted, as the window would draw them.
            panel.paintEntireComponent (g, true);
        }
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        int unpainted = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                unpainted += pixels.getPixelColour (x, y).getAlpha() < 255 ? 1 : 0;
        EXPECT_EQ (unpainted, 0) << kind;
    }
}
