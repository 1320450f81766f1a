/*
 * Tests the table of clean-tool descriptions that getToolInfo reads by kind. There is one entry
 * for each kind from 0 below numCleanTools, with its texts, its mark words and up to three
 * sliders. The sliders' ranges and steps must hold the defaults from defaultCleanToolSettings.
 * getToolInfo must hand back references into one table built once, and buildToolInfoTable must
 * build numCleanTools entries.
 */
#include "model/CleanToolSettings.h"
#include "model/ToolInfo.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (ToolInfo, ElevenEntriesIndexedByTheirKind)
{
    // Each entry's kind field must equal its index, so looking up by kind needs no search.
    for (std::int32_t kind = 0; kind < numCleanTools; ++kind)
    {
        const auto& info = getToolInfo (kind);
        EXPECT_EQ (info.kind, kind);
        EXPECT_EQ (info.name, info.heading) << kind;
        EXPECT_TRUE (info.heading.isNotEmpty() && info.switchText.isNotEmpty() && info.switchTooltip.isNotEmpty()
                     && info.listenTooltip.isNotEmpty() && info.changesText.isNotEmpty() && info.description.isNotEmpty())
            << kind;
        EXPECT_LE (info.sliders.size(), 3u);
        EXPECT_TRUE (info.optionText.isEmpty() && info.optionTooltip.isEmpty()) << "no tool has an option toggle";
        // The same address on two calls shows the entry is stored once, not rebuilt on each
        // lookup.
        EXPECT_EQ (&info, &getToolInfo (kind)) << "one table, built once";
    }

    EXPECT_EQ (buildToolInfoTable().size(), (size_t) numCleanTools);
}

TEST (ToolInfo, TheTwoEqToolsShareAHeadingButNotASwitch)
{
    // cleanEq and cleanMush share the heading and, since each name equals its heading, the name
    // too, so only their switch texts tell them apart.
    EXPECT_EQ (getToolInfo (cleanEq).heading, "EQ");
    EXPECT_EQ (getToolInfo (cleanMush).heading, "EQ");
    EXPECT_EQ (getToolInfo (cleanEq).switchText, "Shape the voice");
    EXPECT_EQ (getToolInfo (cleanMush).switchText, "Apply the EQ");
}

TEST (ToolInfo, OnlyTheFourMarkingToolsHaveMarkWords)
{
    struct Case
    {
        std::int32_t kind;
        const char* singular;
        const char* plural;
    };
    // Empty mark words mean a tool has no marks, and hasMarks must agree with whether the singular
    // word is empty.
    const Case cases[] = {
        { cleanClicks, "click", "clicks" },           { cleanPlosives, "plosive", "plosives" },
        { cleanNoise, "", "" },                       { cleanReverb, "", "" },
        { cleanBreaths, "breath", "breaths" },        { cleanEq, "", "" },
        { cleanCompressor, "", "" },                  { cleanTone, "", "" },
        { cleanMush, "", "" },                        { cleanBoxiness, "", "" },
        { cleanConsonants, "harsh consonant", "harsh consonants" },
    };
    for (const auto& c : cases)
    {
        const auto& info = getToolInfo (c.kind);
        EXPECT_EQ (info.markSingular, c.singular) << c.kind;
        EXPECT_EQ (info.markPlural, c.plural) << c.kind;
        EXPECT_EQ (info.hasMarks(), juce::String (c.singular).isNotEmpty()) << c.kind;
    }
}

TEST (ToolInfo, EverySliderHoldsItsDefaultValueOnItsGrid)
{
    for (std::int32_t kind = 0; kind < numCleanTools; ++kind)
    {
        const auto defaults = defaultCleanToolSettings (kind);
        // Slider rows map in order to the defaults' A, B and C, so row 0 is checked against A and
        // row 2 against C.
        const float values[] { defaults.A, defaults.B, defaults.C };
        const auto& sliders = getToolInfo (kind).sliders;

        for (size_t row = 0; row < sliders.size(); ++row)
        {
            const auto& s = sliders[row];
            EXPECT_LT (s.min, s.max) << kind << " " << s.label;
            EXPECT_GT (s.step, 0.0) << kind << " " << s.label;
            EXPECT_GE (values[row], s.min) << kind << " " << s.label;
            EXPECT_LE (values[row], s.max) << kind << " " << s.label;

            // The default must sit a whole number of steps above min. For example, min 0, step 0.5
            // and default 1.5 give 3 steps. The 1e-4 allowance covers float rounding.
            const auto steps = (values[row] - s.min) / s.step;
            EXPECT_NEAR (steps, std::round (steps), 1e-4) << kind << " " << s.label;
        }
    }
}

TEST (ToolInfo, SliderRowsFollowTheToolNumbers)
{
    // (kind, row): label, suffix, decimals, shown as a cut.
    struct Case
    {
        std::int32_t kind;
        size_t row;
        const char* label;
        const char* suffix;
        int decimals;
        bool cut;
    };
    // Each entry checks only the listed row of its tool, and the row must exist for that tool.
    const Case cases[] = {
        { cleanPlosives, 0, "Sensitivity", " %", 0, false },
        { cleanPlosives, 1, "Reduction", " dB", 1, true },
        { cleanPlosives, 2, "Below", " Hz", 0, false },
        { cleanNoise, 0, "Reduction", " dB", 1, true },
        { cleanReverb, 1, "Room", " s", 2, false },
        { cleanEq, 2, "Presence", " dB", 1, false },
        { cleanMush, 1, "Fixes", "", 0, false },
        { cleanMush, 2, "Voice", "", 0, false },
        { cleanConsonants, 1, "Reduction", " dB", 1, true },
    };
    for (const auto& c : cases)
    {
        const auto& sliders = getToolInfo (c.kind).sliders;
        ASSERT_LT (c.row, sliders.size()) << c.kind;
        const auto& s = sliders[c.row];
        EXPECT_EQ (s.label, c.label);
        EXPECT_EQ (s.suffix, c.suffix) << c.label;
        EXPECT_EQ (s.decimals, c.decimals) << c.label;
        EXPECT_EQ (s.showAsCut, c.cut) << c.label;
    }

    // The fix mask: every mask over the eleven fixes, and -1 for the recommended set.
    const auto& fixes = getToolInfo (cleanMush).sliders[1];
    // 2047 is 2^11 − 1, every bit set across eleven fixes, and with step 1 every mask from 0 to
    // 2047 can be reached as well as -1.
    EXPECT_EQ (fixes.min, -1.0);
    EXPECT_EQ (fixes.max, 2047.0);
    EXPECT_EQ (fixes.step, 1.0);
    EXPECT_TRUE (fixes.tooltip.isEmpty() && getToolInfo (cleanMush).sliders[2].tooltip.isEmpty());
}

TEST (ToolInfo, QuotesAndLineBreaksSurviveInTheTexts)
{
    // The escaped quotes check that the stored description keeps literal double quotes around p
    // and b.
    EXPECT_EQ (getToolInfo (cleanPlosives).description,
               "Find the low thumps of \"p\" and \"b\" sounds hitting the microphone and turn them down.");
    // The "\n" checks that a real line break separates the last two sentences of the clicks tool's
    // changesText.
    EXPECT_TRUE (getToolInfo (cleanClicks).changesText.endsWith (
        "stays exactly as recorded.\nChanges what you hear and the saved file."));
}
