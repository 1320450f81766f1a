// Reading the main window's preferences back from the settings file: every
// key's default and clamp, the older pan key, and values that are not
// numbers (which must read as missing, so no NaN ever reaches a control).

#include "storage/SettingsNumber.h"
#include "model/WindowSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
// Builds a PropertySet from key/value text as a settings file holds it, so the readers must parse
// every value.
juce::PropertySet settingsOf (const std::map<juce::String, juce::String>& values)
{
    juce::PropertySet set;
    for (const auto& [key, value] : values)
        set.setValue (key, value);
    return set;
}
} // namespace

// parseSettingsNumber gives a value only when the whole text, apart from surrounding whitespace,
// is a finite number; NaN, infinities, overflow and trailing junk give nullopt.
TEST (SettingsNumber, OnlyWholeFiniteNumbersCount)
{
    struct Case
    {
        const char* text;
        std::optional<double> value;
    };
    // Worked cases: "12abc" fails on its trailing letters, "1e999" exceeds the double range and
    // fails, and "1e-400" underflows and reads as 0.0 rather than failing.
    const Case cases[] = {
        { "-15.5", -15.5 },
        { " 3 ", 3.0 },
        { "1e2", 100.0 },
        { "0", 0.0 },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "nan", std::nullopt },
        { "NaN", std::nullopt },
        { "inf", std::nullopt },
        { "-inf", std::nullopt },
        { "1e999", std::nullopt },
        { "-1e999", std::nullopt },
        { "abc", std::nullopt },
        { "12abc", std::nullopt },
        { "1.5.2", std::nullopt },
        { "true", std::nullopt },
        // The forms the framework's reader took, and exponents that overflowed it.
        { "+.5e1", 5.0 },
        { "\t-2.\n", -2.0 },
        { "1e", std::nullopt },
        { "1e-400", 0.0 },
        { "-9223372031e3086854775", std::nullopt },
        { "8709999999999999999999e99999999999999999999", std::nullopt },
        { "1e-99999999999999999999", 0.0 },
    };
    for (const auto& c : cases)
    {
        const auto value = parseSettingsNumber (c.text);
        EXPECT_EQ (value, c.value) << "\"" << c.text << "\"";
    }

    // A missing key and an unparsable value both read as nullopt.
    const auto set = settingsOf ({ { "a", "2.5" }, { "b", "nan" } });
    EXPECT_EQ (readSettingsNumber (set, "a"), 2.5);
    EXPECT_EQ (readSettingsNumber (set, "b"), std::nullopt);
    EXPECT_EQ (readSettingsNumber (set, "missing"), std::nullopt);

    // The XmlElement overload follows the same rules for attributes.
    juce::XmlElement element ("E");
    element.setAttribute ("x", "inf");
    element.setAttribute ("y", "-3");
    EXPECT_EQ (readSettingsNumber (element, "x"), std::nullopt);
    EXPECT_EQ (readSettingsNumber (element, "y"), -3.0);
    EXPECT_EQ (readSettingsNumber (element, "z"), std::nullopt);
}

TEST (WindowSettings, EveryKeyHasItsDefaultAndClamp)
{
    struct Case
    {
        const char* what;
        std::map<juce::String, juce::String> file;
        double volumeDb, pan50;
        int outputMode;
        bool clockRemaining, showColourKey, hideInfo, infoLine;
        int overviewHeight;
    };
    // As the cases show, volumeDb 3 becomes 0 while -100 is kept, and pan50 80 becomes 50 and -51
    // becomes -50. An outputMode of 0 or 7 falls back to 2, and "yes" is not read as true. The
    // older "pan" key is halved and then clamped: 40 gives 20 and -300 gives -50. pan50 wins when
    // both keys are present, unless it is not a number. "60.7" reads as 60.
    const Case cases[] = {
        { "an empty file", {}, 0.0, 0.0, 2, false, true, false, true, 44 },
        { "stored values", { { "volumeDb", "-12.5" }, { "pan50", "-20" }, { "outputMode", "1" }, { "clockRemaining", "1" },
                             { "showColourKey", "0" }, { "hideInfo", "1" }, { "infoLine", "0" }, { "overviewHeight", "90" } },
          -12.5, -20.0, 1, true, false, true, false, 90 },
        { "out of range", { { "volumeDb", "3" }, { "pan50", "80" }, { "outputMode", "7" }, { "overviewHeight", "500" } },
          0.0, 50.0, 2, false, true, false, true, 500 },
        { "below the range", { { "volumeDb", "-100" }, { "pan50", "-51" }, { "outputMode", "0" } },
          -100.0, -50.0, 2, false, true, false, true, 44 },
        { "the older pan key", { { "pan", "40" } }, 0.0, 20.0, 2, false, true, false, true, 44 },
        { "the older pan key, too far", { { "pan", "-300" } }, 0.0, -50.0, 2, false, true, false, true, 44 },
        { "both pan keys", { { "pan", "40" }, { "pan50", "-10" } }, 0.0, -10.0, 2, false, true, false, true, 44 },
        { "not numbers", { { "volumeDb", "nan" }, { "pan50", "inf" }, { "outputMode", "abc" }, { "clockRemaining", "yes" },
                           { "showColourKey", "nan" }, { "infoLine", "abc" }, { "overviewHeight", "1e999" } },
          0.0, 0.0, 2, false, true, false, true, 44 },
        { "a pan that is not a number falls back to the older key", { { "pan50", "nan" }, { "pan", "40" } },
          0.0, 20.0, 2, false, true, false, true, 44 },
        { "a whole number written with a fraction", { { "outputMode", "1.0" }, { "overviewHeight", "60.7" } },
          0.0, 0.0, 1, false, true, false, true, 60 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every expected value is compared, so a key read by mistake shows up in any case.
        const auto w = readWindowSettings (settingsOf (c.file));
        EXPECT_EQ (w.volumeDb, c.volumeDb);
        EXPECT_EQ (w.pan50, c.pan50);
        EXPECT_EQ (w.outputMode, c.outputMode);
        EXPECT_EQ (w.clockRemaining, c.clockRemaining);
        EXPECT_EQ (w.showColourKey, c.showColourKey);
        EXPECT_EQ (w.hideInfo, c.hideInfo);
        EXPECT_EQ (w.infoLine, c.infoLine);
        EXPECT_EQ (w.overviewHeight, c.overviewHeight);
    }
}

TEST (WindowSettings, ToolPreferencesAreClampedAndNoToolStartsOn)
{
    // Reading an empty set gives each tool preference its default.
    const auto defaults = readWindowSettings ({});
    EXPECT_EQ (defaults.enhanceStrength, 100.0);
    EXPECT_EQ (defaults.bleedSensitivity, 50.0);
    EXPECT_FALSE (defaults.sibilance.on);
    EXPECT_EQ (defaults.sibilance.sensitivity, 50.0f);
    EXPECT_EQ (defaults.sibilance.reduction, 8.0f);
    EXPECT_EQ (defaults.sibilance.aboveHz, 5000.0f);
    // Every clean tool's default equals defaultCleanToolSettings for its id.
    for (int id = 0; id < numCleanTools; ++id)
        EXPECT_TRUE (cleanToolSettingsEqual (defaults.cleanTools[(size_t) id], defaultCleanToolSettings (id))) << id;

    const auto w = readWindowSettings (settingsOf ({
        { "deEssSensitivity", "150" }, { "deEssMaxDb", "0.5" }, { "deEssFromHz", "12000" }, { "bleedSensitivity", "-4" },
        { "enhanceStrength", "nan" },
        { "cleanclicksA", "70" }, { "cleanclicksB", "2" }, { "cleanclicksC", "3" }, { "cleanclicksOption", "1" },
        { "cleanplosivesC", "200" }, { "cleannoiseC", "199" }, { "cleanbreathsA", "1e300" }, { "cleanbreathsB", "abc" },
        { "cleanreverbOn", "1" }, { "cleanclicksOn", "1" },
    }));
    // Worked clamps: de-ess sensitivity 150 becomes 100, max dB 0.5 becomes 1 and 12000 Hz becomes
    // 9000, while bleed -4 becomes 0 and enhance "nan" keeps its default of 100.
    EXPECT_EQ (w.sibilance.sensitivity, 100.0f);
    EXPECT_EQ (w.sibilance.reduction, 1.0f);
    EXPECT_EQ (w.sibilance.aboveHz, 9000.0f);
    EXPECT_EQ (w.bleedSensitivity, 0.0);
    EXPECT_EQ (w.enhanceStrength, 100.0);

    const auto& clicks = w.cleanTools[cleanClicks];
    EXPECT_EQ (clicks.A, 70.0f);
    EXPECT_EQ (clicks.B, 2.0f);
    EXPECT_EQ (clicks.C, 3.0f);
    EXPECT_TRUE (clicks.Option);
    // Only the plosives' C turns a stored 200 into 50; noise keeps its 199.
    EXPECT_EQ (w.cleanTools[cleanPlosives].C, 50.0f) << "an older version's 200 means 50";
    EXPECT_EQ (w.cleanTools[cleanNoise].C, 199.0f) << "only the plosives' 200 is read as 50";
    // 1e300 parses as a double but cannot fit a float, so the tool keeps its default, as it does
    // for "abc".
    EXPECT_EQ (w.cleanTools[cleanBreaths].A, defaultCleanToolSettings (cleanBreaths).A) << "too large for a float";
    EXPECT_EQ (w.cleanTools[cleanBreaths].B, defaultCleanToolSettings (cleanBreaths).B);
    // Stored "On" keys of 1 are ignored: every tool reads as off.
    for (const auto& tool : w.cleanTools)
        EXPECT_FALSE (tool.On);
}

TEST (WindowSettings, LoudnessTargetsAreReadPerAttribute)
{
    // The targets are stored as one XML element in a single property; this wraps the given
    // attributes into it.
    const auto stored = [] (const char* attributes)
    {
        juce::PropertySet set;
        set.setValue ("loudnessTargets", juce::String ("<LoudnessTargets ") + attributes + "/>");
        return readWindowSettings (set).loudnessTargets;
    };

    const LoudnessTargets defaults;
    const auto absent = readWindowSettings ({}).loudnessTargets;
    // With no stored element every field, including on, is the default.
    EXPECT_TRUE (absent.equalsIncludingOn (defaults));

    const auto all = stored ("integrated=\"-16\" truePeak=\"-1\" shortTermOn=\"1\" momentary=\"1\" shortTerm=\"-12\" "
                             "tolerance=\"1.5\" evenOut=\"0\" gate=\"0\" tameStrays=\"0\" strayDb=\"6\"");
    EXPECT_EQ (all.integrated, -16.0f);
    EXPECT_EQ (all.truePeak, -1.0f);
    EXPECT_TRUE (all.shortTermOn);
    EXPECT_TRUE (all.momentary);
    EXPECT_EQ (all.shortTerm, -12.0f);
    EXPECT_EQ (all.tolerance, 1.5f);
    EXPECT_FALSE (all.evenOut);
    EXPECT_FALSE (all.gate);
    EXPECT_FALSE (all.tameStrays);
    EXPECT_EQ (all.strayDb, 6.0f);
    // on stays off even when every other attribute is stored.
    EXPECT_FALSE (all.on) << "loudness control is off at every start";

    // Worked clamps: integrated -50 becomes -36, truePeak 3 becomes 0, shortTerm 0 becomes -5,
    // tolerance 0 becomes 0.1 and strayDb 20 becomes 12.
    const auto clamped = stored ("integrated=\"-50\" truePeak=\"3\" shortTerm=\"0\" tolerance=\"0\" strayDb=\"20\"");
    EXPECT_EQ (clamped.integrated, -36.0f);
    EXPECT_EQ (clamped.truePeak, 0.0f);
    EXPECT_EQ (clamped.shortTerm, -5.0f);
    EXPECT_EQ (clamped.tolerance, 0.1f);
    EXPECT_EQ (clamped.strayDb, 12.0f);

    // Each unparsable attribute falls back to its own default and leaves the others as read.
    const auto broken = stored ("integrated=\"nan\" truePeak=\"inf\" tolerance=\"abc\" gate=\"nan\"");
    EXPECT_EQ (broken.integrated, defaults.integrated);
    EXPECT_EQ (broken.truePeak, defaults.truePeak);
    EXPECT_EQ (broken.tolerance, defaults.tolerance);
    EXPECT_EQ (broken.gate, defaults.gate);

    // Truncated XML yields the full defaults instead of partial values.
    juce::PropertySet malformed;
    malformed.setValue ("loudnessTargets", "<LoudnessTargets integrated=");
    EXPECT_TRUE (readWindowSettings (malformed).loudnessTargets.equalsIncludingOn (defaults));
}
