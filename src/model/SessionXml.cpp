#include "model/SessionXml.h"

#include "model/AbsolutePath.h"
#include "storage/DecimalNumber.h"
#include "storage/PlainXml.h"
#include "storage/RegularFile.h"
#include "storage/SafeFileWrite.h"
#include "storage/StoredPath.h"
#include "storage/Utf8Repair.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_set>
#include <vector>

namespace
{
//==============================================================================
constexpr int formatVersion = 1;
constexpr int valuesDecimals = 3;         // hand-set values are stored with three decimals
constexpr float defaultFade = 10.0f;      // ms, when a document has no fade
constexpr float fullTrackLevel = 100.0f;
constexpr float backgroundTrackLevel = 0.0f;

// The fold of a stored boxiness tool into the EQ fixes: the fix that takes
// its place, and the largest mask worth converting (every mask of the fixes
// fits far below it, and a float holds it exactly).
constexpr int boxinessFixBit = 1 << 2;
constexpr float largestFixMask = 16777215.0f;

constexpr float noLow = -std::numeric_limits<float>::infinity();
constexpr float noHigh = std::numeric_limits<float>::infinity();

//==============================================================================
// The settings stored as root attributes. Each reads back over the current
// value unless it has a default of its own, and is clamped after reading.
enum class Kind { decimal, integer, flag };

struct Field
{
    const char* name;
    Kind kind;
    float* (*decimal) (SessionSettings&);
    std::int32_t* (*integer) (SessionSettings&);
    bool* (*flag) (SessionSettings&);
    std::optional<float> fallback; // used when missing instead of the current value
    float low = noLow;
    float high = noHigh;
};

constexpr Field decimal (const char* name, float* (*get) (SessionSettings&),
                         std::optional<float> fallback = {}, float low = noLow, float high = noHigh)
{
    return { name, Kind::decimal, get, nullptr, nullptr, fallback, low, high };
}

constexpr Field integer (const char* name, std::int32_t* (*get) (SessionSettings&))
{
    return { name, Kind::integer, nullptr, get, nullptr, {}, noLow, noHigh };
}

constexpr Field flag (const char* name, bool* (*get) (SessionSettings&), std::optional<float> fallback = {})
{
    return { name, Kind::flag, nullptr, nullptr, get, fallback, noLow, noHigh };
}

constexpr std::optional<float> off = 0.0f; // a switch that reads as off when missing

// Written in this order; `auto` goes between the first table and the second.
const Field fieldsBeforeAuto[] = {
    decimal ("threshold", [] (SessionSettings& s) { return &s.threshold; }),
};

const Field fieldsAfterAuto[] = {
    decimal ("minGap",           [] (SessionSettings& s) { return &s.minGap; }),
    decimal ("pad",              [] (SessionSettings& s) { return &s.pad; }),
    decimal ("fade",             [] (SessionSettings& s) { return &s.fade; }, defaultFade, 2.0f, 300.0f),
    decimal ("keepPause",        [] (SessionSettings& s) { return &s.keepPause; }),
    decimal ("minSpeech",        [] (SessionSettings& s) { return &s.minSpeech; }),
    integer ("pauseMode",        [] (SessionSettings& s) { return &s.pauseMode; }),
    flag    ("trimEnds",         [] (SessionSettings& s) { return &s.trimEnds; }),
    flag    ("bypass",           [] (SessionSettings& s) { return &s.bypass; }, off),
    flag    ("loudOn",           [] (SessionSettings& s) { return &s.loudness.on; }, off),
    decimal ("loudIntegrated",   [] (SessionSettings& s) { return &s.loudness.integrated; }, {}, -36.0f, -10.0f),
    decimal ("loudTruePeak",     [] (SessionSettings& s) { return &s.loudness.truePeak; }, {}, -9.0f, 0.0f),
    flag    ("loudShortTermOn",  [] (SessionSettings& s) { return &s.loudness.shortTermOn; }),
    flag    ("loudMomentary",    [] (SessionSettings& s) { return &s.loudness.momentary; }),
    decimal ("loudShortTerm",    [] (SessionSettings& s) { return &s.loudness.shortTerm; }, {}, -36.0f, -5.0f),
    decimal ("loudTolerance",    [] (SessionSettings& s) { return &s.loudness.tolerance; }, {}, 0.1f, 10.0f),
    flag    ("loudEvenOut",      [] (SessionSettings& s) { return &s.loudness.evenOut; }),
    flag    ("loudGate",         [] (SessionSettings& s) { return &s.loudness.gate; }),
    flag    ("loudTameStrays",   [] (SessionSettings& s) { return &s.loudness.tameStrays; }),
    decimal ("loudStrayDb",      [] (SessionSettings& s) { return &s.loudness.strayDb; }, {}, 0.0f, 12.0f),
    flag    ("humOn",            [] (SessionSettings& s) { return &s.humOn; }, off),
    integer ("humFrequency",     [] (SessionSettings& s) { return &s.humFrequency; }),
    integer ("humHarmonics",     [] (SessionSettings& s) { return &s.humHarmonics; }),
    flag    ("humTones",         [] (SessionSettings& s) { return &s.humTones; }, off),
    flag    ("deEssOn",          [] (SessionSettings& s) { return &s.deEssOn; }, off),
    decimal ("deEssSensitivity", [] (SessionSettings& s) { return &s.deEssSensitivity; }),
    decimal ("deEssMax",         [] (SessionSettings& s) { return &s.deEssMax; }),
    decimal ("deEssFrom",        [] (SessionSettings& s) { return &s.deEssFrom; }),
    flag    ("bleedOn",          [] (SessionSettings& s) { return &s.bleedOn; }, off),
    decimal ("bleedSensitivity", [] (SessionSettings& s) { return &s.bleedSensitivity; }),
};

struct TrackLevel
{
    const char* name;
    float SessionSettings::* member;
    float readAs; // the levels are not restored: reading sets these
};

const TrackLevel trackLevels[] = {
    { "voiceLevel", &SessionSettings::voiceLevel, fullTrackLevel },
    { "backgroundLevel", &SessionSettings::backgroundLevel, backgroundTrackLevel },
    { "musicLevel", &SessionSettings::musicLevel, fullTrackLevel },
};

// The tools whose stored switch is never honoured.
constexpr int toolsAlwaysOff[] = { cleanReverb, cleanEq, cleanTone, cleanBoxiness };

//==============================================================================
// The attributes that hold paths; for a path that isn't UTF-8, the second
// holds its bytes.
constexpr const char* recordingPathAttribute = "path";
constexpr const char* recordingBytesAttribute = "pathBytes";
constexpr const char* otherTrackAttribute = "bleedOther";
constexpr const char* otherTrackBytesAttribute = "bleedOtherBytes";

void writePath (juce::XmlElement& e, const char* name, const char* bytesName, const juce::String& path)
{
    const auto stored = storePath (path);
    e.setAttribute (name, stored.text);

    if (stored.bytes.isNotEmpty())
        e.setAttribute (bytesName, stored.bytes);
}

juce::String readPath (const juce::XmlElement& e, const char* name, const char* bytesName)
{
    return readStoredPath (e.getStringAttribute (name), e.getStringAttribute (bytesName));
}

/** True when both paths of a document read back from its file as
    themselves, byte for byte. Only the path attributes are written and read
    again: the writer writes each attribute's value the same way wherever
    it stands, so they read back from the whole file as they do here.
*/
bool pathsReadBack (const juce::XmlElement& root, const SessionXml::Recording& recording)
{
    juce::XmlElement paths (SessionXml::rootName);

    for (const auto* name : { recordingPathAttribute, recordingBytesAttribute, otherTrackAttribute, otherTrackBytesAttribute })
        if (root.hasAttribute (name))
            paths.setAttribute (name, root.getStringAttribute (name));

    const auto text = paths.toString();
    const auto* bytes = text.toRawUTF8();
    const auto read = SessionXml::parse (readTextFromOutside (bytes, std::strlen (bytes)).text);

    return read != nullptr
        && sameBytes (readPath (*read, recordingPathAttribute, recordingBytesAttribute), recording.path)
        && sameBytes (readPath (*read, otherTrackAttribute, otherTrackBytesAttribute), recording.otherTrackPath);
}

//==============================================================================
juce::String cleanAttribute (int id, const char* suffix)
{
    return juce::String ("clean") + cleanToolStems[(std::size_t) id] + suffix;
}

/** The leading decimal number of a text (0 when there is none), or nothing
    when it is not finite or does not fit a float: "nan", "inf", "1e999" and
    "1e99999999999" count as missing.
*/
std::optional<float> finiteFloat (const juce::String& text)
{
    const double value = readLeadingDecimal (text);

    if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
        return std::nullopt;

    return (float) value;
}

/** The leading decimal integer of a text (0 when there is none), saturated at
    the 64-bit limits instead of wrapping around.
*/
std::int64_t leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    const std::uint64_t limit = (std::uint64_t) std::numeric_limits<std::int64_t>::max() + (negative ? 1u : 0u);
    std::uint64_t magnitude = 0;

    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
    {
        const auto digit = (std::uint64_t) (c - '0');

        if (magnitude > (limit - digit) / 10)
        {
            magnitude = limit;
            break;
        }

        magnitude = magnitude * 10 + digit;
    }

    if (! negative)
        return (std::int64_t) magnitude;

    return magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -(std::int64_t) magnitude;
}

std::int32_t toInt32 (std::int64_t value)
{
    return (std::int32_t) juce::jlimit<std::int64_t> (std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max(), value);
}

float readDecimal (const juce::XmlElement& e, const juce::String& name, float fallback)
{
    if (! e.hasAttribute (name))
        return fallback;

    return finiteFloat (e.getStringAttribute (name)).value_or (fallback);
}

std::int64_t readPosition (const juce::XmlElement& e, const char* name)
{
    return leadingInteger (e.getStringAttribute (name)); // missing reads as 0
}

/** Clamps a float into a range; NaN goes to the low end. */
float clampValue (float value, float low, float high)
{
    if (! (value >= low))
        return low;

    return value > high ? high : value;
}

/** The 44 hand-set values, three decimals each, joined by commas. */
juce::String formatValues (const CleanToolSettings& block)
{
    juce::StringArray tokens;

    for (auto v : block.Values)
        tokens.add (juce::String (std::isfinite (v) ? v : 0.0f, valuesDecimals)); // a non-finite value would read back as 0

    return tokens.joinIntoString (",");
}

/** Reads the hand-set values: token i of the comma-separated text for value i,
    0 for every value past the last token (or whose token is not a finite number).
*/
void readValues (const juce::String& text, CleanToolSettings& block)
{
    int start = 0;

    for (auto& value : block.Values)
    {
        if (start < 0)
        {
            value = 0.0f;
            continue;
        }

        const int comma = text.indexOfChar (start, ',');
        value = finiteFloat (text.substring (start, comma < 0 ? text.length() : comma)).value_or (0.0f);
        start = comma < 0 ? -1 : comma + 1;
    }
}

void writeDecimal (juce::XmlElement& e, const juce::String& name, float value)
{
    if (std::isfinite (value))
        e.setAttribute (name, (double) value);
}

void writeFields (juce::XmlElement& e, SessionSettings& s, const Field* begin, const Field* end)
{
    for (auto* f = begin; f != end; ++f)
    {
        switch (f->kind)
        {
            case Kind::decimal: writeDecimal (e, f->name, *f->decimal (s)); break;
            case Kind::integer: e.setAttribute (f->name, (int) *f->integer (s)); break;
            case Kind::flag:    e.setAttribute (f->name, *f->flag (s) ? 1 : 0); break;
        }
    }
}

void readFields (const juce::XmlElement& e, SessionSettings& s, const Field* begin, const Field* end)
{
    for (auto* f = begin; f != end; ++f)
    {
        switch (f->kind)
        {
            case Kind::decimal:
            {
                auto& value = *f->decimal (s);
                value = readDecimal (e, f->name, f->fallback.value_or (value));

                if (f->low != noLow || f->high != noHigh)
                    value = clampValue (value, f->low, f->high);
                break;
            }
            case Kind::integer:
            {
                auto& value = *f->integer (s);
                if (e.hasAttribute (f->name))
                    value = toInt32 (leadingInteger (e.getStringAttribute (f->name)));
                break;
            }
            case Kind::flag:
            {
                auto& value = *f->flag (s);
                value = e.getBoolAttribute (f->name, f->fallback.has_value() ? *f->fallback != 0.0f : value);
                break;
            }
        }
    }
}

/** A stored boxiness tool becomes the matching fix of the EQ fixes. */
void foldBoxinessIntoEqFixes (SessionSettings& s)
{
    auto& fixes = s.clean[cleanMush];

    if (! s.clean[cleanBoxiness].On || fixes.Manual)
        return;

    if (! fixes.On)
        fixes.B = (float) boxinessFixBit;
    else if (fixes.B < 0.0f)
        fixes.B = -1.0f;
    else
        fixes.B = (float) ((int) clampValue (fixes.B, 0.0f, largestFixMask) | boxinessFixBit);

    fixes.On = true;
}

/** Reads the hand edits, keeping only what lies on the recording: kept points
    outside [0, length) go, a point kept twice counts once (its first place in
    the document), and ranges are cut to [0, length] and merged. Every sum
    over them then stays within the recording's length. Time n log n in the
    number of children, whatever their order.
*/
void readHandEdits (const juce::XmlElement& root, std::int64_t length, SessionSettings& s)
{
    s.keptPauses.clear();
    std::vector<Interval> keep, remove;
    std::unordered_set<std::int64_t> keptOnce;

    const auto onRecording = [length] (std::int64_t position) { return std::clamp<std::int64_t> (position, 0, length); };
    const auto readRange = [&] (const juce::XmlElement& child, std::vector<Interval>& into)
    {
        const Interval range { onRecording (readPosition (child, "start")), onRecording (readPosition (child, "end")) };

        if (range.start < range.end)
            into.push_back (range);
    };

    for (auto* child : root.getChildIterator())
    {
        const auto& name = child->getTagName();

        if (name.equalsIgnoreCase ("Keep"))
        {
            const auto at = readPosition (*child, "at");

            if (at >= 0 && at < length && keptOnce.insert (at).second)
                s.keptPauses.push_back (at);
        }
        else if (name.equalsIgnoreCase ("KeepRange"))
        {
            readRange (*child, keep);
        }
        else if (name.equalsIgnoreCase ("RemoveRange"))
        {
            readRange (*child, remove);
        }
    }

    s.keepRanges = IntervalSet::fromIntervals (std::move (keep));
    s.removeRanges = IntervalSet::fromIntervals (std::move (remove));
}

} // namespace

//==============================================================================
namespace SessionXml
{
std::unique_ptr<juce::XmlElement> create (const SessionSettings& settings, const Recording& recording, juce::String* whyNot)
{
    auto s = settings; // the field table hands out pointers into a record it may change
    auto root = std::make_unique<juce::XmlElement> (rootName);

    root->setAttribute ("version", formatVersion);
    writePath (*root, recordingPathAttribute, recordingBytesAttribute, recording.path);
    root->setAttribute ("size", juce::String (recording.size));
    writeFields (*root, s, std::begin (fieldsBeforeAuto), std::end (fieldsBeforeAuto));
    root->setAttribute ("auto", s.autoThreshold ? 1 : 0);
    writeFields (*root, s, std::begin (fieldsAfterAuto), std::end (fieldsAfterAuto));
    writePath (*root, otherTrackAttribute, otherTrackBytesAttribute, recording.otherTrackPath);

    if (! pathsReadBack (*root, recording))
    {
        if (whyNot != nullptr)
            *whyNot = "The name of the recording or of the other speaker's track can't be kept so that it reads back "
                      "as itself.";
        return nullptr;
    }

    for (int id = 0; id < numCleanTools; ++id)
    {
        const auto& block = s.clean[(std::size_t) id];
        root->setAttribute (cleanAttribute (id, "On"), block.On ? 1 : 0);
        writeDecimal (*root, cleanAttribute (id, "A"), block.A);
        writeDecimal (*root, cleanAttribute (id, "B"), block.B);
        writeDecimal (*root, cleanAttribute (id, "C"), block.C);
        root->setAttribute (cleanAttribute (id, "Option"), block.Option ? 1 : 0);

        if (block.Manual)
        {
            root->setAttribute (cleanAttribute (id, "Manual"), 1);
            root->setAttribute (cleanAttribute (id, "Values"), formatValues (block));
        }
    }

    for (const auto& level : trackLevels)
        writeDecimal (*root, level.name, s.*level.member);

    // Appending a child walks the whole list of children, so they are put in
    // front instead, last one first: the document is built in linear time.
    auto prependRanges = [&root] (const char* name, const IntervalSet& ranges)
    {
        for (auto range = ranges.intervals().rbegin(); range != ranges.intervals().rend(); ++range)
        {
            auto* child = new juce::XmlElement (name);
            child->setAttribute ("start", juce::String (range->start));
            child->setAttribute ("end", juce::String (range->end));
            root->prependChildElement (child);
        }
    };

    prependRanges ("RemoveRange", s.removeRanges);
    prependRanges ("KeepRange", s.keepRanges);

    for (auto at = s.keptPauses.rbegin(); at != s.keptPauses.rend(); ++at)
    {
        auto* child = new juce::XmlElement ("Keep");
        child->setAttribute ("at", juce::String (*at));
        root->prependChildElement (child);
    }

    return root;
}

Contents read (const juce::XmlElement& root, const SessionSettings& current, std::int64_t recordingLength)
{
    Contents contents;
    auto& s = contents.settings;
    s = current;

    readFields (root, s, std::begin (fieldsBeforeAuto), std::end (fieldsBeforeAuto));
    s.autoThreshold = root.getBoolAttribute ("auto", false);
    readFields (root, s, std::begin (fieldsAfterAuto), std::end (fieldsAfterAuto));

    for (int id = 0; id < numCleanTools; ++id)
    {
        auto& block = s.clean[(std::size_t) id];
        block.On = root.getBoolAttribute (cleanAttribute (id, "On"), false);
        block.A = readDecimal (root, cleanAttribute (id, "A"), block.A);
        block.B = readDecimal (root, cleanAttribute (id, "B"), block.B);
        block.C = readDecimal (root, cleanAttribute (id, "C"), block.C);
        block.Option = root.getBoolAttribute (cleanAttribute (id, "Option"), block.Option);
        block.Manual = root.getBoolAttribute (cleanAttribute (id, "Manual"), false);

        if (block.Manual)
            readValues (root.getStringAttribute (cleanAttribute (id, "Values")), block);
    }

    foldBoxinessIntoEqFixes (s);

    for (auto id : toolsAlwaysOff)
        s.clean[(std::size_t) id].On = false;

    for (const auto& level : trackLevels)
        s.*level.member = level.readAs;

    readHandEdits (root, std::max<std::int64_t> (recordingLength, 0), s);

    const auto otherTrack = fileFromAbsolutePath (readPath (root, otherTrackAttribute, otherTrackBytesAttribute));

    if (otherTrack != juce::File())
        contents.otherTrackPath = otherTrack.getFullPathName();

    return contents;
}

juce::String recordingPath (const juce::XmlElement& root)
{
    return readPath (root, recordingPathAttribute, recordingBytesAttribute);
}

bool sizeMatches (const juce::XmlElement& root, const juce::File& recording)
{
    return root.hasAttribute ("size") && root.getStringAttribute ("size") == juce::String (recording.getSize());
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    auto root = parsePlainXml (text);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (rootName))
        return nullptr;

    return root;
}

std::unique_ptr<juce::XmlElement> loadFile (const juce::File& file)
{
    const auto bytes = readBoundedFile (file, largestFileBytes);

    if (! bytes)
        return nullptr;

    return parse (readTextFromOutside (bytes->getData(), bytes->getSize()).text);
}

bool writeFile (const juce::XmlElement& root, const juce::File& file, juce::String* whyNot)
{
    return writeFileSafely (file, root.toString(), whyNot);
}
} // namespace SessionXml
