/*
 * Turns the stored preferences into a WindowSettings value and reads and writes the loudness
 * targets as XML attributes. Each key is read through readSettingsNumber. A missing or unreadable
 * value falls back to the default already held by a freshly built WindowSettings or
 * LoudnessTargets, and most values are then clamped to their range. Two older forms are mapped to
 * the current ones: the older pan key and a stored plosives C of 200.
 */
#include "model/WindowSettings.h"

#include "storage/SettingsFile.h"
#include "storage/SettingsNumber.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double panLimit = 50.0;
constexpr double loudestVolumeDb = 0.0;
// The older pan key held twice the pan50 value: a stored 80 reads as 40, and 150 reads as 75,
// which the clamp then limits to 50.
constexpr double legacyPanScale = 0.5;

constexpr double percentMin = 0.0, percentMax = 100.0;
constexpr double deEssMaxMin = 1.0, deEssMaxMax = 20.0;
constexpr double deEssFromMin = 3000.0, deEssFromMax = 9000.0;

// The clamps of the stored loudness targets, LUFS, dBTP, LU and dB.
constexpr double integratedMin = -36.0, integratedMax = -10.0;
constexpr double truePeakMin = -9.0, truePeakMax = 0.0;
constexpr double shortTermMin = -36.0, shortTermMax = -5.0;
constexpr double toleranceMin = 0.1, toleranceMax = 10.0;
constexpr double strayMin = 0.0, strayMax = 12.0;

// An older version stored the plosives' automatic frequency as 200; it means 50 now.
constexpr float oldPlosivesC = 200.0f, plosivesC = 50.0f;

double readDouble (const juce::PropertySet& settings, juce::StringRef key, double fallback)
{
    return readSettingsNumber (settings, key).value_or (fallback);
}

double readClamped (const juce::PropertySet& settings, juce::StringRef key, double fallback, double low, double high)
{
    return std::clamp (readDouble (settings, key, fallback), low, high);
}

float readFloat (const juce::PropertySet& settings, juce::StringRef key, float fallback)
{
    // A number too large for a float counts as missing, like any other non-number.
    const auto value = readSettingsNumber (settings, key);
    if (! value.has_value() || std::abs (*value) > (double) std::numeric_limits<float>::max())
        return fallback;
    return (float) *value;
}

// Any stored number other than zero counts as true, so 0.5 gives true; only a missing or
// unreadable value gives the fallback.
bool readBool (const juce::PropertySet& settings, juce::StringRef key, bool fallback)
{
    const auto value = readSettingsNumber (settings, key);
    return value.has_value() ? *value != 0.0 : fallback;
}

// The fallback is clamped too, in double before the cast to float, so an out-of-range default
// still comes back inside low..high.
float readFloatAttribute (const juce::XmlElement& element, juce::StringRef name, float fallback, double low, double high)
{
    return (float) std::clamp (readSettingsNumber (element, name).value_or ((double) fallback), low, high);
}

bool readBoolAttribute (const juce::XmlElement& element, juce::StringRef name, bool fallback)
{
    const auto value = readSettingsNumber (element, name);
    return value.has_value() ? *value != 0.0 : fallback;
}
} // namespace

//==============================================================================
juce::String cleanToolKeyPrefix (int cleanToolId)
{
    // An id outside the tool table gives the bare prefix, so that tool's keys become "cleanA",
    // "cleanB" and so on.
    if (cleanToolId < 0 || cleanToolId >= numCleanTools)
        return "clean";
    return juce::String ("clean") + cleanToolStems[(std::size_t) cleanToolId];
}

WindowSettings::WindowSettings()
{
    for (int id = 0; id < numCleanTools; ++id)
        cleanTools[(std::size_t) id] = defaultCleanToolSettings (id);
}

WindowSettings readWindowSettings (const juce::PropertySet& settings)
{
    namespace keys = settingsKeys;
    WindowSettings w;

    w.clockRemaining = readBool (settings, keys::clockRemaining, w.clockRemaining);
    // Only an upper bound applies here: a stored 3 reads as 0, while -80 stays -80.
    w.volumeDb = std::min (readDouble (settings, keys::volumeDb, w.volumeDb), loudestVolumeDb);

    // The pan50 key wins whenever it holds a number; the older key is consulted only when pan50 is
    // missing or unreadable.
    if (const auto pan = readSettingsNumber (settings, keys::pan50))
        w.pan50 = std::clamp (*pan, -panLimit, panLimit);
    else
        w.pan50 = std::clamp (readDouble (settings, keys::legacyPan, 0.0) * legacyPanScale, -panLimit, panLimit);

    // Any value other than outputModeCut, including a missing key, gives outputModeMute.
    w.outputMode = readSettingsInt (settings, keys::outputMode, outputModeMute) == outputModeCut ? outputModeCut : outputModeMute;
    w.enhanceStrength = readDouble (settings, keys::enhanceStrength, w.enhanceStrength);

    auto& s = w.sibilance;
    s.sensitivity = (float) readClamped (settings, keys::deEssSensitivity, s.sensitivity, percentMin, percentMax);
    s.reduction = (float) readClamped (settings, keys::deEssMaxDb, s.reduction, deEssMaxMin, deEssMaxMax);
    s.aboveHz = (float) readClamped (settings, keys::deEssFromHz, s.aboveHz, deEssFromMin, deEssFromMax);

    w.bleedSensitivity = readClamped (settings, keys::bleedSensitivity, w.bleedSensitivity, percentMin, percentMax);

    // Without a readable XML value the defaults stay; with one, each absent attribute keeps the
    // default passed in.
    if (const auto targets = readXmlValue (settings, keys::loudnessTargets))
        w.loudnessTargets = readLoudnessTargets (*targets, w.loudnessTargets);

    w.showColourKey = readBool (settings, keys::showColourKey, w.showColourKey);
    w.hideInfo = readBool (settings, keys::hideInfo, w.hideInfo);
    w.infoLine = readBool (settings, keys::infoLine, w.infoLine);
    // The height is stored as read, with no clamp here.
    w.overviewHeight = readSettingsInt (settings, keys::overviewHeight, w.overviewHeight);

    for (int id = 0; id < numCleanTools; ++id)
    {
        auto& tool = w.cleanTools[(std::size_t) id];
        const auto prefix = cleanToolKeyPrefix (id);
        tool.A = readFloat (settings, prefix + "A", tool.A);
        tool.B = readFloat (settings, prefix + "B", tool.B);
        tool.C = readFloat (settings, prefix + "C", tool.C);
        tool.Option = readBool (settings, prefix + "Option", tool.Option);
        // Tools always start off, whatever the file holds; only their numbers and option flag are
        // restored.
        tool.On = false;

        // This is an exact float comparison, so only a stored value of exactly 200 is mapped to
        // 50; a value such as 199.9 is kept as it is.
        if (id == cleanPlosives && tool.C == oldPlosivesC)
            tool.C = plosivesC;
    }

    return w;
}

void writeLoudnessTargets (juce::XmlElement& e, const LoudnessTargets& t)
{
    // Flags are written as 1 and 0 so that readBoolAttribute, which treats any nonzero number as
    // true, reads them back unchanged.
    e.setAttribute ("integrated", (double) t.integrated);
    e.setAttribute ("truePeak", (double) t.truePeak);
    e.setAttribute ("shortTermOn", t.shortTermOn ? 1 : 0);
    e.setAttribute ("momentary", t.momentary ? 1 : 0);
    e.setAttribute ("shortTerm", (double) t.shortTerm);
    e.setAttribute ("tolerance", (double) t.tolerance);
    e.setAttribute ("evenOut", t.evenOut ? 1 : 0);
    e.setAttribute ("gate", t.gate ? 1 : 0);
    e.setAttribute ("tameStrays", t.tameStrays ? 1 : 0);
    e.setAttribute ("strayDb", (double) t.strayDb);
}

LoudnessTargets readLoudnessTargets (const juce::XmlElement& element, LoudnessTargets t)
{
    // Each attribute's fallback is the value that t already holds, so a partial element changes
    // only the attributes it contains.
    t.integrated = readFloatAttribute (element, "integrated", t.integrated, integratedMin, integratedMax);
    t.truePeak = readFloatAttribute (element, "truePeak", t.truePeak, truePeakMin, truePeakMax);
    t.shortTermOn = readBoolAttribute (element, "shortTermOn", t.shortTermOn);
    t.momentary = readBoolAttribute (element, "momentary", t.momentary);
    t.shortTerm = readFloatAttribute (element, "shortTerm", t.shortTerm, shortTermMin, shortTermMax);
    t.tolerance = readFloatAttribute (element, "tolerance", t.tolerance, toleranceMin, toleranceMax);
    t.evenOut = readBoolAttribute (element, "evenOut", t.evenOut);
    t.gate = readBoolAttribute (element, "gate", t.gate);
    t.tameStrays = readBoolAttribute (element, "tameStrays", t.tameStrays);
    t.strayDb = readFloatAttribute (element, "strayDb", t.strayDb, strayMin, strayMax);
    return t;
}
