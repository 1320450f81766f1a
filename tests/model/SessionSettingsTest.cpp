/*
 * Checks the equality rules and the per-tool defaults of the session record. SessionSettings
 * equality is tested as an ordinary float comparison per field, so a NaN breaks reflexivity and
 * signed zeros match. Each stored field is moved in turn to show that it takes part in ==, and
 * kept pauses are shown to compare as an ordered list. CleanToolSettings equality is shown to
 * ignore Values unless Manual is set, and defaultCleanToolSettings is checked against a table of
 * expected defaults per tool id, including the out-of-range id -1.
 */
#include "model/SessionSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// A quiet NaN serves two purposes: it breaks self-equality, and it is a value that no default
// field holds.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
}

TEST (SessionSettings, DefaultRecordsAreEqualAndNaNNeverIs)
{
    SessionSettings a, b;
    EXPECT_TRUE (a == b);

    // Because fields compare with plain float ==, one NaN field makes the record unequal to itself
    // and to its own copy.
    a.threshold = kNaN;
    EXPECT_FALSE (a == a) << "a record holding a NaN is not equal to itself";
    // This checks that != stays the exact negation of == even when == is not reflexive.
    EXPECT_TRUE (a != SessionSettings (a));

    SessionSettings c;
    // IEEE comparison treats -0 and +0 as equal, so a difference only in sign must not make two
    // records differ.
    c.threshold = -0.0f;
    SessionSettings d;
    d.threshold = 0.0f;
    EXPECT_TRUE (c == d) << "+0 equals -0";
}

TEST (SessionSettings, EveryFieldTakesPartInEquality)
{
    using Change = void (*) (SessionSettings&);
    // Each entry moves exactly one field, one element of clean, or one hand-edit list away from
    // its default. A field left out of operator== would make its entry compare equal, and the
    // failure message names it by index.
    const Change changes[] = {
        [] (SessionSettings& s) { s.threshold = -40; },
        [] (SessionSettings& s) { s.minGap = 1; },
        [] (SessionSettings& s) { s.pad = 1; },
        [] (SessionSettings& s) { s.keepPause = 1; },
        [] (SessionSettings& s) { s.minSpeech = 1; },
        [] (SessionSettings& s) { s.fade = 11; },
        [] (SessionSettings& s) { s.pauseMode = 2; },
        [] (SessionSettings& s) { s.trimEnds = false; },
        [] (SessionSettings& s) { s.bypass = true; },
        [] (SessionSettings& s) { s.autoThreshold = true; },
        [] (SessionSettings& s) { s.loudness.on = true; },
        [] (SessionSettings& s) { s.loudness.maxBoost = 17; },
        [] (SessionSettings& s) { s.loudness.strayDb = kNaN; },
        [] (SessionSettings& s) { s.humOn = true; },
        [] (SessionSettings& s) { s.humFrequency = 1; },
        [] (SessionSettings& s) { s.humHarmonics = 5; },
        [] (SessionSettings& s) { s.humTones = true; },
        [] (SessionSettings& s) { s.deEssOn = true; },
        [] (SessionSettings& s) { s.deEssSensitivity = 51; },
        [] (SessionSettings& s) { s.deEssMax = 9; },
        [] (SessionSettings& s) { s.deEssFrom = 6000; },
        [] (SessionSettings& s) { s.bleedOn = true; },
        [] (SessionSettings& s) { s.bleedSensitivity = 1; },
        [] (SessionSettings& s) { s.clean[10].B = 1; },
        [] (SessionSettings& s) { s.clean[0].On = true; },
        [] (SessionSettings& s) { s.voiceLevel = 99; },
        [] (SessionSettings& s) { s.backgroundLevel = 1; },
        [] (SessionSettings& s) { s.musicLevel = kNaN; },
        [] (SessionSettings& s) { s.keptPauses.push_back (5); },
        [] (SessionSettings& s) { s.keepRanges.add ({ 1, 2 }); },
        [] (SessionSettings& s) { s.removeRanges.add ({ 1, 2 }); },
    };

    int index = 0;
    for (auto change : changes)
    {
        SessionSettings changed;
        change (changed);
        // The index counts entries in the changes array, so "change #9" is the autoThreshold
        // entry.
        EXPECT_FALSE (changed == SessionSettings()) << "change #" << index;
        ++index;
    }
}

TEST (SessionSettings, KeptPausesCompareInOrder)
{
    SessionSettings a, b;
    a.keptPauses = { 10, 20 };
    // Here b holds the same values as a in reverse order. The records are unequal, so keptPauses
    // compares as a sequence and not as a set.
    b.keptPauses = { 20, 10 };
    EXPECT_FALSE (a == b);
    b.keptPauses = { 10, 20 };
    EXPECT_TRUE (a == b);
}

TEST (CleanToolSettings, ValuesCountOnlyWhileManual)
{
    CleanToolSettings a, b;
    // Values[7] differs while Manual is false on both sides, yet the blocks still compare equal.
    b.Values[7] = 3.0f;
    EXPECT_TRUE (cleanToolSettingsEqual (a, b));

    // Once both blocks are Manual, the same difference in Values[7] counts.
    a.Manual = b.Manual = true;
    EXPECT_FALSE (cleanToolSettingsEqual (a, b));

    b.Values[7] = 0.0f;
    // With Values[7] matched again, a NaN at index 43 on both sides still makes the blocks
    // unequal. This shows that index 43 lies inside the compared range.
    a.Values[43] = kNaN;
    b.Values[43] = kNaN;
    EXPECT_FALSE (cleanToolSettingsEqual (a, b));
}

TEST (CleanToolSettings, DefaultsByTool)
{
    struct Case
    {
        int id;
        float a, b, c;
        bool manual;
    };
    // Each row gives an id and the expected A, B, C and Manual. The id -1 expects the same row as
    // id 11, and every id must have On off.
    const Case cases[] = {
        { 0, 50, 0, 0, false },  { 1, 50, 15, 50, false }, { 2, 10, 0, 0, false },
        { 3, 40, 0.5f, 0, false }, { 4, 50, 6, 0, false },  { 5, 70, 0, 0, true },
        { 6, 50, 0, 0, true },   { 7, 30, 0, 0, true },    { 8, 100, -1, 0, true },
        { 9, 70, 0, 0, false },  { 10, 50, 4, 0, false },  { 11, 50, 0, 0, false },
        { -1, 50, 0, 0, false },
    };
    for (const auto& c : cases)
    {
        const auto s = defaultCleanToolSettings (c.id);
        EXPECT_FALSE (s.On) << c.id;
        EXPECT_EQ (s.A, c.a) << c.id;
        EXPECT_EQ (s.B, c.b) << c.id;
        EXPECT_EQ (s.C, c.c) << c.id;
        EXPECT_EQ (s.Manual, c.manual) << c.id;
    }

    // Only the leading Values listed here are checked for the compressor and tone blocks. Later
    // entries are not asserted.
    const auto compressor = defaultCleanToolSettings (cleanCompressor);
    const float expectedCompressor[] = { 0, 1, 6, 5, 150, 0, 100, 1, 1, 0, 0, 0, 0 };
    for (size_t i = 0; i < std::size (expectedCompressor); ++i)
        EXPECT_EQ (compressor.Values[i], expectedCompressor[i]) << i;

    const auto tone = defaultCleanToolSettings (cleanTone);
    const float expectedTone[] = { 0, 30, -20, 0, 0 };
    for (size_t i = 0; i < std::size (expectedTone); ++i)
        EXPECT_EQ (tone.Values[i], expectedTone[i]) << i;

    // Defaults for id 11 are exactly a default-constructed CleanToolSettings.
    EXPECT_TRUE (cleanToolSettingsEqual (defaultCleanToolSettings (11), CleanToolSettings()));
}
