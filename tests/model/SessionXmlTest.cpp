/*
 * Tests the session document code end to end. create builds a root element from a SessionSettings
 * plus a path, a size and an other-track path; writeFile and loadFile move that element to and
 * from disk; parse turns text into a root, or nullptr when it refuses. read merges a root over a
 * current record, bounded by a recording length, and returns the settings and the other-track
 * path. The tests cover round trips, the order and text form of the attributes written, and how
 * missing, non-finite, malformed or out-of-range values fall back, reset or clamp. They also show
 * how hand edits are cut to the recording, and which texts and files are refused or accepted.
 */
#include "model/SessionXml.h"

#include "storage/PlainXml.h"

#include "FakeSessionHost.h"
#include "support/HostileFiles.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vellora::test::freshSettings;

namespace
{

// Parses the text and reads it over current. If parsing fails, the failure is reported and current
// is returned unchanged, so the caller's expectations still run.
SessionSettings readText (const juce::String& documentText, const SessionSettings& current = freshSettings())
{
    const auto root = SessionXml::parse (documentText);
    EXPECT_NE (root, nullptr) << documentText;
    return root != nullptr ? SessionXml::read (*root, current, vellora::test::anyRecordingLength).settings : current;
}

/** A document with one root attribute. */
SessionSettings readAttribute (const juce::String& name, const juce::String& value,
                               const SessionSettings& current = freshSettings())
{
    // Builds the root in memory instead of parsing text, so the attribute value reaches read
    // exactly as given, with no XML escaping involved.
    juce::XmlElement root (SessionXml::rootName);
    root.setAttribute (name, value);
    return SessionXml::read (root, current, vellora::test::anyRecordingLength).settings;
}

// Goes through create, serialisation, parse and read. Because reading starts from a separate
// current record, any field that is not written would come back as current's value and fail the
// comparison.
SessionSettings roundTrip (const SessionSettings& s, const SessionSettings& current)
{
    const auto root = SessionXml::create (s, { "/media/talk.wav", 1234, {} });
    const auto reparsed = SessionXml::parse (root->toString());
    EXPECT_NE (reparsed, nullptr);
    return SessionXml::read (*reparsed, current, vellora::test::anyRecordingLength).settings;
}

// Moves every stored field off its fresh value. This includes one Manual block with values at
// indices 0, 1 and 43, the compressor block that is Manual by default, and the mush block with
// Manual cleared, so a round trip cannot pass by leaving defaults in place.
SessionSettings everyFieldMoved()
{
    auto s = freshSettings();
    s.threshold = -37.25f;
    s.minGap = 750.0f;
    s.pad = 80.5f;
    s.keepPause = 0.3f;
    s.minSpeech = 12.75f;
    s.fade = 2.5f;
    s.pauseMode = 2;
    s.trimEnds = false;
    s.bypass = true;
    s.autoThreshold = true;
    s.loudness = { true, -16.0f, -1.0f, true, true, -9.5f, 0.5f, false, false, 18.0f, 12.0f, false, 7.25f };
    s.humOn = true;
    s.humFrequency = 2;
    s.humHarmonics = 7;
    s.humTones = true;
    s.deEssOn = true;
    s.deEssSensitivity = 61.0f;
    s.deEssMax = 11.5f;
    s.deEssFrom = 6300.0f;
    s.bleedOn = true;
    s.bleedSensitivity = 0.1f;
    s.clean[cleanClicks].On = true;
    s.clean[cleanClicks].A = 73.5f;
    s.clean[cleanPlosives].On = true;
    s.clean[cleanPlosives].Manual = true;
    // The Values array is zeroed first, so only the three indices set next are nonzero.
    s.clean[cleanPlosives].Values = {};
    s.clean[cleanPlosives].Values[0] = 1.5f;
    s.clean[cleanPlosives].Values[1] = -20.25f;
    s.clean[cleanPlosives].Values[43] = 1000.125f;
    s.clean[cleanCompressor].On = true;  // hand-set by default
    s.clean[cleanCompressor].Values[4] = 275.5f;
    s.clean[cleanMush].On = true;
    // With Manual cleared, mush writes no Manual or Values attributes, so this case exercises the
    // branch where they are left out.
    s.clean[cleanMush].Manual = false;
    s.clean[cleanMush].B = 3.0f;
    s.clean[cleanConsonants].Option = true;
    s.clean[cleanConsonants].C = -0.0001f;
    return s;
}
} // namespace

//==============================================================================
TEST (SessionXml, WriteThenReadGivesTheSameRecord)
{
    struct Case
    {
        const char* name;
        SessionSettings record;
    };

    auto handEdits = freshSettings();
    handEdits.keptPauses = { 5, 3000000000LL, 1LL << 40, 12 }; // document order, not sorted
    // Bounds above 2^31 and 2^33 only survive if positions are written and read as 64-bit
    // integers.
    handEdits.keepRanges = IntervalSet::fromIntervals ({ { 0, 10 }, { (1LL << 31) + 5, 1LL << 33 } });
    handEdits.removeRanges = IntervalSet::fromIntervals ({ { 100, 200 }, { 5000000000LL, 6000000000LL } });

    auto magnitudes = freshSettings();
    magnitudes.threshold = -1.0e7f;          // exponent notation
    magnitudes.deEssFrom = 2.5e7f;
    magnitudes.bleedSensitivity = 1.0e-7f;
    magnitudes.minGap = 123456.7f;           // ten decimals
    magnitudes.pad = 0.00002f;               // twenty decimals
    magnitudes.keepPause = -0.0f;
    // This value is close to float's largest finite value, and its text form must still read back
    // as the same float.
    magnitudes.clean[cleanNoise].A = 3.0e38f;
    // The smallest positive subnormal float must also survive the text form without becoming 0.
    magnitudes.clean[cleanBreaths].B = std::numeric_limits<float>::denorm_min();

    const Case cases[] = {
        { "a fresh recording", freshSettings() },
        { "every stored field moved", everyFieldMoved() },
        { "hand edits beyond 2^31 samples", handEdits },
        { "very large and very small numbers", magnitudes },
    };

    // Fields the document does not store keep the current values, so reading
    // starts from a record that differs from every case in all stored fields.
    auto current = everyFieldMoved();
    // Threshold and keptPauses are moved as well, because this current record is otherwise the
    // same as the everyFieldMoved case.
    current.threshold = 1.0f;
    current.keptPauses = { 77 };

    for (const auto& c : cases)
        EXPECT_TRUE (roundTrip (c.record, current) == c.record) << c.name;
}

TEST (SessionXml, WritesTheAttributesInOrderAndInTheirForms)
{
    auto s = freshSettings();
    s.keepPause = 0.3f;
    s.fade = 500.0f;
    s.keptPauses = { 3000000000LL };
    s.removeRanges.add ({ 10, 20 });
    s.autoThreshold = true;

    // The size above 2^32 must be written in full, and the third argument becomes bleedOther.
    const auto root = SessionXml::create (s, { "/media/talk.wav", 5000000000LL, "/media/guest.wav" });

    juce::StringArray expectedOrder { "version", "path", "size", "threshold", "auto", "minGap", "pad", "fade",
                                      "keepPause", "minSpeech", "pauseMode", "trimEnds", "bypass", "loudOn",
                                      "loudIntegrated", "loudTruePeak", "loudShortTermOn", "loudMomentary",
                                      "loudShortTerm", "loudTolerance", "loudEvenOut", "loudGate", "loudTameStrays",
                                      "loudStrayDb", "humOn", "humFrequency", "humHarmonics", "humTones", "deEssOn",
                                      "deEssSensitivity", "deEssMax", "deEssFrom", "bleedOn", "bleedSensitivity",
                                      "bleedOther" };

    // Each tool writes On, A, B, C and Option under the prefix clean plus its stem. Manual and
    // Values follow only for blocks that are Manual, which with freshSettings depends on each
    // tool's default.
    for (int id = 0; id < numCleanTools; ++id)
    {
        const juce::String stem = juce::String ("clean") + cleanToolStems[(std::size_t) id];
        expectedOrder.addArray ({ stem + "On", stem + "A", stem + "B", stem + "C", stem + "Option" });

        if (s.clean[(std::size_t) id].Manual)
            expectedOrder.addArray ({ stem + "Manual", stem + "Values" });
    }

    expectedOrder.addArray ({ "voiceLevel", "backgroundLevel", "musicLevel" });

    juce::StringArray written;
    // Attributes keep their insertion order, so this lists the order in which create wrote them.
    for (int i = 0; i < root->getNumAttributes(); ++i)
        written.add (root->getAttributeName (i));

    EXPECT_EQ (written, expectedOrder);

    // Switches are written as 0 or 1, floats keep at least one decimal, and the 64-bit size
    // appears in full. For example, 0.3f widened to double is 0.30000001192092896, written as
    // 0.300000011920929.
    const std::pair<const char*, const char*> forms[] = {
        { "version", "1" }, { "size", "5000000000" }, { "auto", "1" }, { "threshold", "-45.0" },
        { "fade", "500.0" }, { "keepPause", "0.300000011920929" }, { "trimEnds", "1" }, { "bypass", "0" },
        { "humFrequency", "3" }, { "bleedOther", "/media/guest.wav" }, { "backgroundLevel", "0.0" },
        { "cleanmushB", "-1.0" },
    };
    for (const auto& [name, text] : forms)
        EXPECT_EQ (root->getStringAttribute (name), text) << name;

    // A Manual block's Values are written as numValues comma-separated entries with three
    // decimals, so 30 becomes "30.000".
    const auto values = juce::StringArray::fromTokens (root->getStringAttribute ("cleantoneValues"), ",", "");
    ASSERT_EQ (values.size(), CleanToolSettings::numValues);
    EXPECT_EQ (values[1], "30.000");
    EXPECT_EQ (values[2], "-20.000");

    // Kept pauses become Keep children carrying at, and removed ranges become RemoveRange children
    // carrying start and end. Keep elements come first.
    ASSERT_EQ (root->getNumChildElements(), 2);
    EXPECT_EQ (root->getChildElement (0)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<Keep at=\"3000000000\"/>");
    EXPECT_EQ (root->getChildElement (1)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<RemoveRange start=\"10\" end=\"20\"/>");

    // No block set by hand: no Manual or Values at all.
    SessionSettings plain;
    // A default-constructed record has no Manual block, so neither suffix may appear in any
    // attribute name.
    const auto plainRoot = SessionXml::create (plain, {});
    for (int i = 0; i < plainRoot->getNumAttributes(); ++i)
    {
        EXPECT_FALSE (plainRoot->getAttributeName (i).endsWith ("Manual"));
        EXPECT_FALSE (plainRoot->getAttributeName (i).endsWith ("Values"));
    }
}

TEST (SessionXml, HandSetValuesComeBackWithThreeDecimals)
{
    auto s = freshSettings();
    s.clean[cleanClicks].Manual = true;
    s.clean[cleanClicks].Values[0] = 1.23456f;
    s.clean[cleanClicks].Values[1] = -0.0004f;

    // Values round to three decimals on write. 1.23456 becomes 1.235, and -0.0004 becomes
    // "-0.000", which reads back as 0.
    const auto back = roundTrip (s, freshSettings());
    EXPECT_FLOAT_EQ (back.clean[cleanClicks].Values[0], 1.235f);
    EXPECT_FLOAT_EQ (back.clean[cleanClicks].Values[1], 0.0f);
}

//==============================================================================
TEST (SessionXml, AnEmptyDocumentGivesTheCurrentSettingsWithSwitchesOff)
{
    // Current has every switch on and every other field moved, so any field that an empty document
    // resets or keeps shows up in the comparison.
    auto current = everyFieldMoved();
    current.fade = 50.0f;
    current.voiceLevel = 20.0f;
    current.backgroundLevel = 30.0f;
    current.musicLevel = 40.0f;
    current.keptPauses = { 1, 2 };
    current.keepRanges.add ({ 5, 9 });
    current.removeRanges.add ({ 50, 90 });

    auto expected = current;
    expected.bypass = false;
    expected.autoThreshold = false; // a document from before Auto was stored
    expected.loudness.on = false;
    expected.humOn = false;
    expected.humTones = false;
    expected.deEssOn = false;
    expected.bleedOn = false;
    for (auto& block : expected.clean)
    {
        block.On = false;
        block.Manual = false;
    }
    // With no attribute present, fade and the three levels take these fixed values instead of
    // current's.
    expected.fade = 10.0f;
    expected.voiceLevel = 100.0f;
    expected.backgroundLevel = 0.0f;
    expected.musicLevel = 100.0f;
    // An empty document also clears all hand edits, whatever current held.
    expected.keptPauses.clear();
    expected.keepRanges.clear();
    expected.removeRanges.clear();

    // With no attributes at all, every field not reset above must come back as current's value.
    const auto read = readText ("<VelloraSession/>", current);
    EXPECT_TRUE (read == expected);

    // Blocks no longer set by hand keep the values the controls hold.
    EXPECT_EQ (read.clean[cleanPlosives].Values, current.clean[cleanPlosives].Values);
}

TEST (SessionXml, ClampsWhatItReads)
{
    struct Case
    {
        const char* attribute;
        const char* text;
        float (*field) (const SessionSettings&);
        float expected;
    };

    const auto fade = [] (const SessionSettings& s) { return s.fade; };
    const auto integrated = [] (const SessionSettings& s) { return s.loudness.integrated; };
    const auto truePeak = [] (const SessionSettings& s) { return s.loudness.truePeak; };
    const auto shortTerm = [] (const SessionSettings& s) { return s.loudness.shortTerm; };
    const auto tolerance = [] (const SessionSettings& s) { return s.loudness.tolerance; };
    const auto strayDb = [] (const SessionSettings& s) { return s.loudness.strayDb; };

    // Each row sets one attribute and checks the clamped result. For example, fade "1" rises to
    // the floor 2.0, fade "500" falls to the ceiling 300, and fade "45.5" is kept as is.
    const Case cases[] = {
        { "fade", "1", fade, 2.0f },              { "fade", "500", fade, 300.0f },
        { "fade", "45.5", fade, 45.5f },           { "loudIntegrated", "-40", integrated, -36.0f },
        { "loudIntegrated", "-5", integrated, -10.0f }, { "loudTruePeak", "3", truePeak, 0.0f },
        { "loudTruePeak", "-20", truePeak, -9.0f }, { "loudShortTerm", "-50", shortTerm, -36.0f },
        { "loudShortTerm", "0", shortTerm, -5.0f },  { "loudTolerance", "0", tolerance, 0.1f },
        { "loudTolerance", "20", tolerance, 10.0f }, { "loudStrayDb", "-1", strayDb, 0.0f },
        { "loudStrayDb", "13", strayDb, 12.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.field (readAttribute (c.attribute, c.text)), c.expected) << c.attribute << "=" << c.text;

    // Clamps also hold for a current value outside the range.
    auto current = freshSettings();
    // A missing loudIntegrated takes current's value and is still clamped, so -50 becomes -36.
    current.loudness.integrated = -50.0f;
    EXPECT_FLOAT_EQ (readText ("<VelloraSession/>", current).loudness.integrated, -36.0f);
}

TEST (SessionXml, NumbersThatAreNotFiniteCountAsMissing)
{
    // Non-default current values make it visible that non-finite text is treated as absent and
    // falls back to them.
    auto current = freshSettings();
    current.threshold = -33.0f;
    current.loudness.integrated = -20.0f;
    current.clean[cleanNoise].A = 12.0f;

    // The last two have exponents whose digits overflowed the framework's reader.
    for (const char* text : { "nan", "NaN", "inf", "-inf", "1e999", "-1e999", "1e39", "-9223372031e3086854775",
                              "8709999999999999999999e99999999999999999999" })
    {
        juce::XmlElement root (SessionXml::rootName);
        root.setAttribute ("threshold", text);
        root.setAttribute ("fade", text);
        root.setAttribute ("loudIntegrated", text);
        root.setAttribute ("cleannoiseA", text);
        // Manual is set so that the Values list is read. The non-finite middle entry reads as 0,
        // while its neighbours 5 and 7 are kept.
        root.setAttribute ("cleanclicksManual", 1);
        root.setAttribute ("cleanclicksValues", juce::String ("5,") + text + ",7");

        const auto s = SessionXml::read (root, current, vellora::test::anyRecordingLength).settings;
        EXPECT_EQ (s.threshold, -33.0f) << text;
        // Fade falls back to 10, the value used when the attribute is missing, while threshold,
        // loudIntegrated and cleannoiseA keep current's values.
        EXPECT_EQ (s.fade, 10.0f) << text;
        EXPECT_EQ (s.loudness.integrated, -20.0f) << text;
        EXPECT_EQ (s.clean[cleanNoise].A, 12.0f) << text;
        EXPECT_EQ (s.clean[cleanClicks].Values[0], 5.0f) << text;
        EXPECT_EQ (s.clean[cleanClicks].Values[1], 0.0f) << text;
        EXPECT_EQ (s.clean[cleanClicks].Values[2], 7.0f) << text;
        // No NaN can reach the record, so the record read must equal itself.
        EXPECT_TRUE (s == s) << text << ": a record read from disk always equals itself";
    }
}

TEST (SessionXml, ReadsTheLeadingNumberOfEachValue)
{
    constexpr auto int32Max = std::numeric_limits<std::int32_t>::max();
    constexpr auto int32Min = std::numeric_limits<std::int32_t>::min();

    // The leading number is taken and trailing text is ignored. " -12.5dB" gives -12.5, "+.5e1x"
    // gives 5, and "-2.e" gives -2.
    EXPECT_FLOAT_EQ (readAttribute ("threshold", " -12.5dB").threshold, -12.5f);
    EXPECT_FLOAT_EQ (readAttribute ("threshold", "+.5e1x").threshold, 5.0f);
    EXPECT_FLOAT_EQ (readAttribute ("threshold", "-2.e").threshold, -2.0f);
    // An exponent that underflows gives 0, as do text with no leading number and empty text.
    EXPECT_FLOAT_EQ (readAttribute ("threshold", "-1e-99999999999").threshold, 0.0f);
    EXPECT_FLOAT_EQ (readAttribute ("threshold", "quiet").threshold, 0.0f);
    EXPECT_FLOAT_EQ (readAttribute ("threshold", "").threshold, 0.0f);

    // Integers truncate toward zero and saturate at the int32 limits instead of wrapping around.
    const std::pair<const char*, std::int32_t> integers[] = {
        { "5.9", 5 }, { "+3", 3 }, { "-2", -2 }, { "x", 0 }, { "99999999999", int32Max }, { "-99999999999", int32Min },
    };
    for (const auto& [text, expected] : integers)
        EXPECT_EQ (readAttribute ("humHarmonics", text).humHarmonics, expected) << text;

    // "1", "true", "yes" and "Y", in any case and after leading spaces, read as true. Any other
    // text, including "2" and the empty string, reads as false.
    const std::pair<const char*, bool> flags[] = {
        { "1", true }, { "true", true }, { "True", true }, { "yes", true }, { "Y", true }, { "  1", true },
        { "0", false }, { "false", false }, { "no", false }, { "", false }, { "2", false },
    };
    for (const auto& [text, expected] : flags)
        EXPECT_EQ (readAttribute ("trimEnds", text).trimEnds, expected) << "'" << text << "'";

    // A missing switch keeps the current state only where its default is "current".
    auto current = freshSettings();
    current.trimEnds = false;
    current.bypass = true;
    const auto s = readText ("<VelloraSession/>", current);
    EXPECT_FALSE (s.trimEnds);
    EXPECT_FALSE (s.bypass) << "a missing bypass reads as Pauses on";
}

TEST (SessionXml, ReadsOnlyTheHandEditsThatLieOnTheRecording)
{
    // Positions are 64-bit; what lies outside the recording goes, a point
    // kept twice counts once, and ranges are cut to the recording and merged
    // whatever their order, so no sum over them can pass its length.
    constexpr std::int64_t length = 6000000000LL;
    // Reads over a fresh record with a recording of length 6000000000 samples. Positions at or
    // beyond the length lie outside the recording.
    const auto read = [] (const char* children)
    {
        const auto root = SessionXml::parse (juce::String ("<VelloraSession>") + children + "</VelloraSession>");
        EXPECT_NE (root, nullptr);
        return SessionXml::read (*root, freshSettings(), length).settings;
    };

    // Only 5000000000, a 0 and 7 survive as kept pauses, in the order first seen. Positions below
    // 0 or at or past the length go, the repeated 5000000000 counts once, and element names match
    // ignoring case.
    const auto s = read ("<Keep at=\"5000000000\"/>"
                         "<Keep at=\"99999999999999999999\"/>"
                         "<Keep at=\"-99999999999999999999\"/>"
                         "<Keep at=\"-1\"/>"
                         "<Keep at=\"6000000000\"/>"
                         "<Keep/>"
                         "<keep at=\"7\"/>"
                         "<Keep at=\"5000000000\"/>"
                         "<KEEPRANGE start=\"4294967296\" end=\"4294967396\"/>"
                         "<KeepRange start=\"4294967300\" end=\"4294967500\"/>"
                         "<KeepRange start=\"10\"/>"
                         "<KeepRange start=\"7000000000\" end=\"8000000000\"/>"
                         "<RemoveRange start=\"900\" end=\"950\"/>"
                         "<RemoveRange start=\"100\" end=\"200\"/>"
                         "<RemoveRange start=\"150\" end=\"920\"/>"
                         "<RemoveRange start=\"300\" end=\"250\"/>"
                         "<RemoveRange start=\"5999999999\" end=\"99999999999999999999\"/>"
                         "<Other at=\"1\"/>");

    EXPECT_EQ (s.keptPauses, (std::vector<std::int64_t> { 5000000000LL, 0, 7 }));
    // The two overlapping keep ranges merge into one. The range with no end and the range that
    // starts past the length are dropped.
    EXPECT_EQ (s.keepRanges.intervals(), (std::vector<Interval> { { 4294967296LL, 4294967500LL } }));
    // Removals 900–950, 100–200 and 150–920 merge into 100–950 despite their order. The reversed
    // 300–250 is dropped, and the last range is cut to end at the length.
    EXPECT_EQ (s.removeRanges.intervals(), (std::vector<Interval> { { 100, 950 }, { 5999999999LL, length } }));

    // A range over the whole 64-bit line is the whole recording.
    const auto whole = read ("<RemoveRange start=\"-9223372036854775808\" end=\"9223372036854775807\"/>"
                             "<KeepRange start=\"-5\" end=\"3\"/><KeepRange start=\"0\" end=\"1\"/>");
    // The full int64 range is cut to 0 up to the length. The keep range -5–3 is cut to 0–3, which
    // absorbs 0–1.
    EXPECT_EQ (whole.removeRanges.intervals(), (std::vector<Interval> { { 0, length } }));
    EXPECT_EQ (whole.keepRanges.intervals(), (std::vector<Interval> { { 0, 3 } }));
}

TEST (SessionXml, AttributeNamesMatchExactly)
{
    // Attribute names are case-sensitive, unlike element names, so "Threshold" is ignored and the
    // fresh value stays.
    EXPECT_FLOAT_EQ (readAttribute ("Threshold", "-10").threshold, freshSettings().threshold);
    EXPECT_FLOAT_EQ (readAttribute ("threshold", "-10").threshold, -10.0f);
}

TEST (SessionXml, ReadsHandSetValuesOnlyWhenManual)
{
    auto current = freshSettings();
    // Filling current's values with 9s shows whether read keeps current's values or replaces them.
    current.clean[cleanClicks].Values.fill (9.0f);

    auto valuesRead = [&current] (const char* manual, const char* values)
    {
        juce::XmlElement root (SessionXml::rootName);
        if (manual != nullptr)
            root.setAttribute ("cleanclicksManual", manual);
        if (values != nullptr)
            root.setAttribute ("cleanclicksValues", values);
        return SessionXml::read (root, current, vellora::test::anyRecordingLength).settings.clean[cleanClicks];
    };

    // Without Manual the Values attribute is ignored, and all of current's 9s remain.
    const auto notManual = valuesRead (nullptr, "1,2,3");
    EXPECT_FALSE (notManual.Manual);
    EXPECT_EQ (notManual.Values, current.clean[cleanClicks].Values);

    // With Manual set, the entries given replace the array, and every index past the list becomes
    // 0 rather than current's 9.
    const auto three = valuesRead ("1", "1,2.5,3");
    EXPECT_TRUE (three.Manual);
    EXPECT_EQ (three.Values[1], 2.5f);
    EXPECT_EQ (three.Values[2], 3.0f);
    for (int i = 3; i < CleanToolSettings::numValues; ++i)
        EXPECT_EQ (three.Values[(std::size_t) i], 0.0f) << i;

    juce::StringArray many;
    for (int i = 0; i < 50; ++i)
        many.add (juce::String (i));
    // A list of 50 entries, longer than numValues, still fills index 43 with its own entry.
    const auto fifty = valuesRead ("1", many.joinIntoString (",").toRawUTF8());
    EXPECT_EQ (fifty.Values[43], 43.0f);

    // An empty entry between commas reads as 0, and a trailing comma adds nothing that breaks the
    // read.
    const auto gaps = valuesRead ("1", "1,,3,");
    EXPECT_EQ (gaps.Values[0], 1.0f);
    EXPECT_EQ (gaps.Values[1], 0.0f);
    EXPECT_EQ (gaps.Values[2], 3.0f);

    // Manual with no Values attribute gives an all-zero array.
    const auto missing = valuesRead ("1", nullptr);
    for (auto v : missing.Values)
        EXPECT_EQ (v, 0.0f);
}

TEST (SessionXml, FoldsABoxinessToolIntoTheEqFixes)
{
    struct Case
    {
        const char* name;
        bool boxinessOn, fixesOn, fixesManual;
        float fixesMask;
        bool expectedOn;
        float expectedMask;
    };

    // When mush is not Manual, an enabled boxiness tool folds into it: mush turns on and its mask
    // gains 4. For example, 3 becomes 7, and 2.7 is truncated to 2 before becoming 6. A negative
    // mask reads as -1 and stays. A huge mask is clamped to 16777215 (2^24 − 1) first, which
    // already includes 4.
    const Case cases[] = {
        { "fixes off: only boxiness", true, false, false, 2.0f, true, 4.0f },
        { "mask 3 gains boxiness", true, true, false, 3.0f, true, 7.0f },
        { "mask 2.7 is truncated", true, true, false, 2.7f, true, 6.0f },
        { "mask 4 already has it", true, true, false, 4.0f, true, 4.0f },
        { "the recommended set stays", true, true, false, -1.0f, true, -1.0f },
        { "any negative mask is the recommended set", true, true, false, -0.5f, true, -1.0f },
        { "a huge mask is clamped before conversion", true, true, false, 1.0e30f, true, 16777215.0f },
        { "fixes set by hand: no fold", true, true, true, 3.0f, true, 3.0f },
        { "fixes off and set by hand: no fold", true, false, true, 3.0f, false, 3.0f },
        { "boxiness off: no fold", false, false, false, 3.0f, false, 3.0f },
    };

    for (const auto& c : cases)
    {
        juce::XmlElement root (SessionXml::rootName);
        root.setAttribute ("cleanboxinessOn", c.boxinessOn ? 1 : 0);
        root.setAttribute ("cleanmushOn", c.fixesOn ? 1 : 0);
        root.setAttribute ("cleanmushB", (double) c.fixesMask);
        if (c.fixesManual)
            root.setAttribute ("cleanmushManual", 1);

        const auto s = SessionXml::read (root, freshSettings(), vellora::test::anyRecordingLength).settings;
        EXPECT_EQ (s.clean[cleanMush].On, c.expectedOn) << c.name;
        EXPECT_EQ (s.clean[cleanMush].B, c.expectedMask) << c.name;
        // In every case boxiness itself reads as off, whether or not it was folded.
        EXPECT_FALSE (s.clean[cleanBoxiness].On) << c.name;
    }
}

TEST (SessionXml, ToolsThatNeverProcessSoundReadAsOff)
{
    // reverb, eq, tone and boxiness read as off even when the document stores them on, while
    // clicks keeps its stored state.
    const auto s = readText ("<VelloraSession cleanreverbOn=\"1\" cleaneqOn=\"1\" cleantoneOn=\"1\""
                             " cleanboxinessOn=\"1\" cleanclicksOn=\"1\"/>");
    EXPECT_FALSE (s.clean[cleanReverb].On);
    EXPECT_FALSE (s.clean[cleanEq].On);
    EXPECT_FALSE (s.clean[cleanTone].On);
    EXPECT_FALSE (s.clean[cleanBoxiness].On);
    EXPECT_TRUE (s.clean[cleanClicks].On);
}

TEST (SessionXml, TheOtherTrackCountsOnlyAsAnAbsolutePath)
{
    // Only an absolute path is kept. Plain, dot-relative and tilde-prefixed names read as empty,
    // as does a missing attribute.
    const std::pair<const char*, const char*> cases[] = {
        { "/media/guest.wav", "/media/guest.wav" },
        { "guest.wav", "" },
        { "../guest.wav", "" },
        { "~/guest.wav", "" },
        { "", "" },
    };

    for (const auto& [stored, expected] : cases)
    {
        juce::XmlElement root (SessionXml::rootName);
        root.setAttribute ("bleedOther", stored);
        EXPECT_EQ (SessionXml::read (root, freshSettings(), vellora::test::anyRecordingLength).otherTrackPath, expected) << stored;
    }

    EXPECT_EQ (SessionXml::read (juce::XmlElement (SessionXml::rootName), freshSettings(), vellora::test::anyRecordingLength).otherTrackPath, "");
}

//==============================================================================
TEST (SessionXml, RefusesDocumentsThatAreNotSessions)
{
    const auto valid = SessionXml::create (everyFieldMoved(), { "/media/talk.wav", 1234, {} })->toString();

    // 200000 nested roots would exhaust the stack in a recursive parse, so this text must be
    // refused.
    const auto deep = juce::String::repeatedString ("<VelloraSession>", 200000);
    // The root plus 40 nested elements already exceeds the depth limit.
    const auto justTooDeep = "<VelloraSession>" + juce::String::repeatedString ("<a>", 40);

    // Every text here must make parse return nullptr instead of a partial tree.
    const std::pair<const char*, juce::String> refused[] = {
        { "empty", "" },
        { "not XML", "threshold=-45" },
        { "binary", juce::String::fromUTF8 ("\x01\x02\xff\xfe<\x00", 5) },
        { "truncated", valid.substring (0, valid.length() / 2) },
        { "truncated inside the children", "<VelloraSession a=\"1\"><Keep at=\"5\"/>" },
        { "unterminated attribute", "<VelloraSession a=\"1" },
        { "another root", "<Settings threshold=\"-45\"/>" },
        { "an unknown entity", "<VelloraSession path=\"&x;\"/>" },
        { "nested deep enough to exhaust the stack", deep },
        { "nested deeper than a session ever is", justTooDeep },
        { "entities that stand for gigabytes", vellora::test::entityBomb (SessionXml::rootName) },
        { "a document type naming another file", "<!DOCTYPE VelloraSession SYSTEM \"/dev/zero\"><VelloraSession path=\"&x;\"/>" },
        // Each of these sends the parser round for ever, past the end of the
        // text or through it once per character.
        { "a processing instruction inside an element, then text", "<VelloraSession a=\"1\"><?x?>a</VelloraSession>" },
        { "a processing instruction inside an element, then an entity", "<VelloraSession><?x?>&amp;</VelloraSession>" },
        { "a character number cut short by the end, in a value", "<VelloraSession path=\"&#x" },
        // The parser reads on after a broken tag as if it were the element's
        // text, quotes and all.
        { "a processing instruction after a broken tag", "<VelloraSession><Ke\"<?\"?>a</VelloraSession>" },
        { "nesting without end after a broken tag", "<VelloraSession><a\"" + juce::String::repeatedString ("<c>", 300000) },
        { "a character number cut short inside a broken tag", "<VelloraSession><a &#x" },
        // "<!--->" opens a comment that the next "-->" closes.
        { "a processing instruction after a comment that only looks closed",
          "<VelloraSession><!--->a<![CDATA[--><?x?>a</VelloraSession>" },
        { "a hexadecimal character number cut short by the end, in text", "<VelloraSession>&#x1F3" },
        { "a character number of too many digits", "<VelloraSession path=\"&#00000065;\"/>" },
        { "an ampersand alone in text", "<VelloraSession>" + juce::String::repeatedString ("& ", 1000) + "</VelloraSession>" },
        { "more different names than a session ever has", [] {
              // Builds mostDistinctNames + 1 attribute names. The accepted list below builds
              // mostDistinctNames − 1, so the two bracket the limit.
              juce::String t ("<VelloraSession");
              for (int i = 0; i <= mostDistinctNames; ++i)
                  t << " a" << i << "=\"\"";
              return t + "/>";
          }() },
    };

    for (const auto& [name, text] : refused)
        EXPECT_EQ (SessionXml::parse (text), nullptr) << name;

    // A document written by create must still parse after all these refusals.
    EXPECT_NE (SessionXml::parse (valid), nullptr);
    EXPECT_NE (SessionXml::parse ("<vellorasession/>"), nullptr) << "the root name is matched ignoring case";
    // 1024 references in one value are still accepted.
    EXPECT_NE (SessionXml::parse ("<VelloraSession path=\"" + juce::String::repeatedString ("&amp;", 1024) + "\"/>"), nullptr);
    // Tags inside a comment or CDATA do not count as nesting.
    EXPECT_NE (SessionXml::parse ("<VelloraSession><!-- <a><a><a> --><![CDATA[<b><b>]]></VelloraSession>"), nullptr);

    // What the refusals above must leave alone.
    const std::pair<const char*, juce::String> accepted[] = {
        { "a declaration first", "\r\n <?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VelloraSession/>" },
        { "the five named entities in any case", "<VelloraSession path=\"&amp;&LT;&gt;&Quot;&apos;\">&amp;</VelloraSession>" },
        { "character numbers of 7 decimal and 6 hexadecimal digits", "<VelloraSession path=\"&#1114111;&#x10FFFF;&#X41;\"/>" },
        { "an ampersand and a question mark inside comments and CDATA",
          "<VelloraSession><!-- & <? --><![CDATA[ & <?x?> ]]></VelloraSession>" },
        { "as many different names as allowed", [] {
              juce::String t ("<VelloraSession");
              for (int i = 1; i < mostDistinctNames; ++i)
                  t << " a" << i << "=\"\"";
              return t + "/>";
          }() },
        { "a million elements of one name", "<VelloraSession>" + juce::String::repeatedString ("<Keep at=\"1\"/>", 1000000)
                                                + "</VelloraSession>" },
        { "a processing instruction after the declaration", "<?xml version=\"1.0\"?><?x?><VelloraSession/>" },
        { "a value of a million references",
          "<VelloraSession path=\"" + juce::String::repeatedString ("&amp;&#1055;", 500000) + "\"/>" },
    };

    for (const auto& [name, text] : accepted)
        EXPECT_NE (SessionXml::parse (text), nullptr) << name;
}

/** ASCII text as UTF-16 code units. */
std::string utf16 (const std::string& ascii, bool bigEndian)
{
    std::string units;

    for (const auto c : ascii)
        units += bigEndian ? std::string { '\0', c } : std::string { c, '\0' };

    return units;
}

TEST (SessionXml, ReadsFilesOfBadBytesWithEachReplaced)
{
    vellora::test::TempFolder folder;
    const auto file = folder / "talk.vl";
    const std::string r = "\xef\xbf\xbd"; // U+FFFD

    struct Case
    {
        const char* what;
        std::string bytes;
        std::string path; // the path read back, UTF-8; empty when the file is refused
    };

    // Each case writes raw bytes and expects the path read back as UTF-8. Each invalid byte or
    // lone surrogate becomes U+FFFD, a byte order mark selects UTF-8 or UTF-16, and bad bytes
    // after the closed root are dropped. A bad last byte inside the still-open root leaves the
    // document refused.
    const Case cases[] = {
        { "a Latin-1 byte in a value", "<VelloraSession path=\"/m/caf\xe9.wav\"/>", "/m/caf" + r + ".wav" },
        { "a lead byte before the closing quote", "<VelloraSession path=\"/m/a\xe2\"/>", "/m/a" + r },
        { "lead bytes before the end of the text", "<VelloraSession path=\"/m/a\"/>\xe2\xf0", "/m/a" },
        { "a lead byte as the text's last byte, inside the root", "<VelloraSession path=\"/m/a\">\xe2", "" },
        { "a UTF-8 byte order mark", "\xef\xbb\xbf<VelloraSession path=\"/m/\xc3\xa9\"/>", "/m/\xc3\xa9" },
        { "UTF-16, little end first, with a pair of surrogates",
          "\xff\xfe" + utf16 ("<VelloraSession path=\"/", false) + "\x3c\xd8\x99\xdf" + utf16 ("\"/>", false),
          "/\xf0\x9f\x8e\x99" },
        { "UTF-16, big end first, with a lone surrogate and an odd last byte",
          "\xfe\xff" + utf16 ("<VelloraSession path=\"/", true) + std::string ("\xdc\x00", 2) + utf16 ("\"/>", true) + "!",
          "/" + r },
    };

    for (const auto& c : cases)
    {
        // The same file is rewritten for every case, so an earlier case's bytes cannot leak into a
        // later one.
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size())) << c.what;
        const auto root = SessionXml::loadFile (file);

        if (c.path.empty())
        {
            EXPECT_EQ (root, nullptr) << c.what;
            continue;
        }

        ASSERT_NE (root, nullptr) << c.what;
        EXPECT_EQ (std::string (root->getStringAttribute ("path").toRawUTF8()), c.path) << c.what;
    }
}

TEST (SessionXml, WritesAndLoadsFiles)
{
    vellora::test::TempFolder folder;
    const auto file = folder / "talk.xml";

    auto record = everyFieldMoved();
    record.keptPauses = { 5 };

    // The record moves every stored field and has one kept pause, so the file check covers a Keep
    // child as well.
    const auto root = SessionXml::create (record, { "/media/talk.wav", 1234, {} });
    ASSERT_TRUE (SessionXml::writeFile (*root, file));

    // The framework's default text format: declaration, CR LF, children on lines of their own.
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n<VelloraSession version=\"1\" path=\"/media/talk.wav\""));
    EXPECT_TRUE (text.contains ("\r\n  <Keep at=\"5\"/>\r\n"));

    const auto loaded = SessionXml::loadFile (file);
    ASSERT_NE (loaded, nullptr);
    // The record loaded from disk must equal what was written, starting from a fresh current
    // record.
    EXPECT_TRUE (SessionXml::read (*loaded, freshSettings(), vellora::test::anyRecordingLength).settings == record);

    // What our writer makes of any path a recording can have reads back as it was.
    const auto oddPath = juce::String::fromUTF8 ("/media/R&D <\"quoted\"> 'single' caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x99\ttab\nline &#x.wav");
    ASSERT_TRUE (SessionXml::writeFile (*SessionXml::create (record, { oddPath, 1234, oddPath }), file));
    const auto odd = SessionXml::loadFile (file);
    ASSERT_NE (odd, nullptr);
    EXPECT_EQ (odd->getStringAttribute ("path"), oddPath);

    // Only a regular file of a size a session could have is read.
    EXPECT_EQ (SessionXml::loadFile (folder / "missing.xml"), nullptr);
    EXPECT_EQ (SessionXml::loadFile (folder.get()), nullptr) << "a folder";
    // A named pipe and a link to an endless device must be refused rather than read without end.
    EXPECT_EQ (SessionXml::loadFile (vellora::test::makeFifo (folder / "pipe.xml")), nullptr) << "a named pipe";
    EXPECT_EQ (SessionXml::loadFile (vellora::test::linkToEndlessDevice (folder / "zero.xml")), nullptr) << "an endless device";

    // The file starts at largestFileBytes without its data being written. Appending one document
    // pushes it past the limit, so loading is refused.
    const auto atTheLimit = vellora::test::sparseFile (folder / "big.xml", SessionXml::largestFileBytes);
    atTheLimit.appendText (root->toString());
    EXPECT_EQ (SessionXml::loadFile (atTheLimit), nullptr) << "one document's size over the limit";
    vellora::test::sparseFile (atTheLimit, 0);
    // Starting again from an empty file, the document plus 1000 spaces stays under the limit and
    // loads.
    atTheLimit.appendText (root->toString() + juce::String::repeatedString (" ", 1000));
    EXPECT_NE (SessionXml::loadFile (atTheLimit), nullptr) << "below it";
}
