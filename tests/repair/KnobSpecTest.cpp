// The voice tools' knob tables and the texts of the knobs whose values read
// as words.

#include "repair/KnobSpec.h"

#include <gtest/gtest.h>

#include <cmath>

// Checks the knob tables that buildKnobSpecs returns for each voice-tool kind, and the functions
// that turn the word-valued knobs into text and read typed text back. The first two tests read the
// tables by knob id and compare order, ranges, steps, suffixes, decimals and skew midpoints. The
// last two run table-driven values through ratioText, highPassText and bandFrequencyText and their
// matching parsers.
TEST (KnobSpecs, EachKindListsItsKnobsInOrder)
{
    const struct
    {
        int kind;
        std::vector<int> ids;
    } cases[] = {
        { 5, { 100, 101, 102, 26 } },
        { 6, { 100, 0, 1, 3, 4, 2, 5, 6 } },
        { 7, { 100, 0, 1, 2, 3 } },
        { 8, { 100, 110, 111, 112 } },
        { 0, { 100, 101, 102, 26 } },  // any other kind: the voice-shaping knobs
        { 42, { 100, 101, 102, 26 } },
    };
    for (const auto& c : cases)
    {
        std::vector<int> ids;
        for (const auto& spec : buildKnobSpecs (c.kind))
            ids.push_back (spec.id);
        EXPECT_EQ (ids, c.ids) << "kind " << c.kind;
    }
    // Comparing addresses shows that buildKnobSpecs hands back a reference to one stored list.
    // Kind 3 is not in the table above, so it gets the same fallback list as kind 5.
    EXPECT_EQ (&buildKnobSpecs (5), &buildKnobSpecs (3)) << "one list, built once";
}

TEST (KnobSpecs, RangesStepsAndSkews)
{
    const auto find = [] (int kind, int id)
    {
        for (const auto& spec : buildKnobSpecs (kind))
            if (spec.id == id)
                return spec;
        // A missing id records a failure and returns a default KnobSpec, so the loop still runs
        // and the field checks fail without crashing.
        ADD_FAILURE() << "no knob " << id << " of kind " << kind;
        return KnobSpec {};
    };
    const struct
    {
        int kind, id;
        const char* label;
        double minimum, maximum, step;
        const char* suffix;
        int decimals;
        double mid;
    } cases[] = {
        { 6, 1, "Ratio", 1, 100, 0.1, ":1", 1, 4 },
        { 6, 4, "Release", 5, 2000, 1, " ms", 0, 150 },
        { 6, 6, "Dry/Wet", 0, 100, 1, " %", 0, 0 },
        { 7, 2, "Starts at", -40, 0, 0.1, " dB", 1, 0 },
        { 5, 26, "High-pass", 0, 300, 1, " Hz", 0, 100 },
        { 8, 110, "Frequency", 20, 20000, 1, " Hz", 0, 1000 },
        { 8, 112, "Q", 0.3, 10, 0.05, "", 2, 1.5 },
    };
    for (const auto& c : cases)
    {
        const auto spec = find (c.kind, c.id);
        EXPECT_STREQ (spec.label, c.label);
        EXPECT_EQ (spec.minimum, c.minimum) << c.label;
        EXPECT_EQ (spec.maximum, c.maximum) << c.label;
        EXPECT_EQ (spec.step, c.step) << c.label;
        EXPECT_STREQ (spec.suffix, c.suffix);
        EXPECT_EQ (spec.decimals, c.decimals) << c.label;
        EXPECT_EQ (spec.skewMidPoint, c.mid) << c.label;
        // Each knob listed here must carry a tooltip longer than 20 characters.
        EXPECT_GT (juce::String (spec.tooltip).length(), 20) << c.label;
    }
}

TEST (KnobTexts, RatioWithAndWithoutExpand)
{
    const juce::String infinity = juce::CharPointer_UTF8 ("\xe2\x88\x9e");
    const struct
    {
        double ratio;
        bool expand;
        juce::String text;
    } cases[] = {
        { 4.0, false, "4.00 : 1" },      { 1.0, false, "1.00 : 1" },     { 99.9, false, "99.90 : 1" },
        { 99.95, false, infinity + " : 1" }, { 100.0, false, infinity + " : 1" },
        { 1.0, true, "1 : 1.00" },       { 100.0, true, "1 : 2.00" },    { 50.5, true, "1 : 1.50" },
        { 0.5, true, "1 : 1.00" },       { 150.0, true, "1 : 2.00" },
    };
    // Without expand, the ratio is shown with two decimals, and from 99.95 up it shows the
    // infinity text. With expand, the range 1..100 maps to 1 + (r - 1) / 99 and is clamped. For
    // example, 50.5 gives 1 + 49.5 / 99 = 1.50, 0.5 stays at 1.00, and 150 stops at 2.00.
    for (const auto& c : cases)
        EXPECT_EQ (ratioText (c.ratio, c.expand), c.text) << c.ratio << (c.expand ? " expand" : "");

    // The infinity text reads back as 100, the top of the ratio range. A bare number is taken as
    // the ratio itself.
    EXPECT_EQ (ratioFromText (infinity + " : 1"), 100.0);
    EXPECT_EQ (ratioFromText ("2.5 : 1"), 2.5);
    EXPECT_EQ (ratioFromText ("8"), 8.0);
}

TEST (KnobTexts, HighPassAndBandFrequency)
{
    const struct
    {
        double hz;
        const char* highPass;
        const char* band;
    } cases[] = {
        { 0.0, "Off", "0 Hz" },         { 19.9, "Off", "20 Hz" },        { 20.0, "20 Hz", "20 Hz" },
        { 99.6, "100 Hz", "100 Hz" },   { 999.4, "999 Hz", "999 Hz" },   { 1000.0, "1000 Hz", "1.00 kHz" },
        { 2500.0, "2500 Hz", "2.50 kHz" }, { 12345.0, "12345 Hz", "12.35 kHz" },
    };
    // The high-pass shows Off below 20 Hz and otherwise whole hertz, so 99.6 becomes 100. The band
    // frequency switches to kHz with two decimals from 1000 Hz, and 19.9 rounds to 20 Hz.
    for (const auto& c : cases)
    {
        EXPECT_EQ (highPassText (c.hz), c.highPass) << c.hz;
        EXPECT_EQ (bandFrequencyText (c.hz), c.band) << c.hz;
    }

    const struct
    {
        const char* typed;
        double highPass, band;
    } typed[] = {
        { "off", 0.0, 0.0 },  { "OFF", 0.0, 0.0 },   { " Off ", 0.0, 0.0 }, { "80", 80.0, 80.0 },
        { "120 Hz", 120.0, 120.0 }, { "2.5k", 2.5, 2500.0 }, { "2.5 kHz", 2.5, 2500.0 },
        // An exponent too long for an int is read, not overflowed.
        { "1e3086854775 Hz", HUGE_VAL, HUGE_VAL },
    };
    // "off" in any case or with padding reads as 0. Only the band parser scales "k" by 1000; the
    // high-pass parser reads "2.5k" as 2.5.
    for (const auto& t : typed)
    {
        EXPECT_EQ (highPassFromText (t.typed), t.highPass) << t.typed;
        EXPECT_EQ (bandFrequencyFromText (t.typed), t.band) << t.typed;
    }
}
