#include "model/ChangeDescription.h"

#include "model/DisplayText.h"
#include "model/ToolInfo.h"

#include <algorithm>
#include <cstdio>

namespace
{
/** Hz per kHz: the de-esser's Above is described in kHz. */
constexpr double hzPerKhz = 1000.0;

/** Floats differ unless numerically equal; a NaN always differs. */
bool differ (float a, float b) noexcept
{
    return ! (a == b);
}

/** 0 decimals: the general format with up to six significant digits and no
    trailing zeros (500, 12.5, 1.23457e+06); more: fixed with that many.
*/
juce::String formatValue (double value, int decimals)
{
    char text[64];
    if (decimals <= 0)
        std::snprintf (text, sizeof (text), "%g", value);
    else
        std::snprintf (text, sizeof (text), "%.*f", decimals, value);
    return text;
}

std::int64_t totalLength (const IntervalSet& set) noexcept
{
    std::int64_t total = 0;
    for (const auto& i : set)
        total += i.length();
    return total;
}

bool contains (const std::vector<std::int64_t>& list, std::int64_t value)
{
    return std::find (list.begin(), list.end(), value) != list.end();
}

/** Collects the parts of a description in order. */
class Parts
{
public:
    void add (const juce::String& part) { parts.add (part); }

    void onOff (bool before, bool after, const juce::String& name)
    {
        if (before != after)
            add (name + (after ? " on" : " off"));
    }

    void either (bool before, bool after, const char* whenTrue, const char* whenFalse)
    {
        if (before != after)
            add (after ? whenTrue : whenFalse);
    }

    /** Adds name + " " + before + arrow + after + unit. */
    void value (const juce::String& name, double before, double after, const juce::String& unit, int decimals)
    {
        add (name + " " + formatValue (before, decimals) + arrowSeparator()
             + formatValue (after, decimals) + unit);
    }

    /** Adds the value part of a float setting when the two values differ. */
    void value (const juce::String& name, float before, float after, const juce::String& unit, int decimals)
    {
        if (differ (before, after))
            value (name, (double) before, (double) after, unit, decimals);
    }

    juce::String joined() const { return parts.isEmpty() ? juce::String ("Change") : parts.joinIntoString (", "); }

private:
    juce::StringArray parts;
};

void describeCleanTool (Parts& parts, std::int32_t id, const CleanToolSettings& before, const CleanToolSettings& after)
{
    const auto& info = getToolInfo (id);
    parts.onOff (before.On, after.On, info.switchText);

    const float beforeValues[] { before.A, before.B, before.C };
    const float afterValues[] { after.A, after.B, after.C };
    const auto rows = std::min<size_t> (info.sliders.size(), std::size (beforeValues));
    for (size_t row = 0; row < rows; ++row)
    {
        const auto& slider = info.sliders[row];
        parts.value (info.heading + " " + slider.label.toLowerCase(), beforeValues[row], afterValues[row],
                     slider.suffix, std::max (0, (int) slider.decimals));
    }

    // No tool has an option toggle yet; one without words gets no part.
    if (info.optionText.isNotEmpty())
        parts.onOff (before.Option, after.Option, info.optionText);
}
} // namespace

juce::String describeChange (const SessionSettings& b, const SessionSettings& a, const ChangeWording& wording)
{
    Parts parts;
    const auto& pauseModeTexts = getPauseModeTexts (wording.outputMode);

    // The Pauses tool.
    parts.value ("Threshold", b.threshold, a.threshold, " dB", 1);
    // Moving the threshold by hand lets go of Auto, and ticking Auto moves
    // it: the threshold's part says enough then.
    if (b.threshold == a.threshold)
        parts.either (b.autoThreshold, a.autoThreshold, "Auto threshold on", "Auto threshold off");
    parts.value ("Cut pauses longer than", b.minGap, a.minGap, " ms", 0);
    parts.value ("Padding", b.pad, a.pad, " ms", 0);
    parts.value ("Fades", b.fade, a.fade, " ms", 0);
    parts.value (pauseModeTexts.keepPartItem, b.keepPause, a.keepPause, " ms", 0);
    parts.value ("Ignore blips under", b.minSpeech, a.minSpeech, " ms", 0);
    if (b.pauseMode != a.pauseMode)
        parts.add ("Pauses: " + pauseModeTexts.itemText (a.pauseMode));
    parts.either (b.trimEnds, a.trimEnds, "Trim start / end on", "Trim start / end off");
    parts.either (b.bypass, a.bypass, "Pauses off", "Pauses on");

    // Loudness.
    const auto& lb = b.loudness;
    const auto& la = a.loudness;
    parts.either (lb.on, la.on, "Loudness rendered", "Loudness off");
    parts.value ("Integrated", lb.integrated, la.integrated, " LUFS", 1);
    parts.value ("True peak", lb.truePeak, la.truePeak, " dBTP", 1);
    parts.value ("Loudness tolerance", lb.tolerance, la.tolerance, " LU", 1);
    parts.value ("Strays", lb.strayDb, la.strayDb, " dB", 1);
    parts.value (la.momentary ? "Momentary max" : "Short-term max", lb.shortTerm, la.shortTerm, " LUFS", 1);
    if (lb.shortTermOn != la.shortTermOn || lb.momentary != la.momentary || lb.evenOut != la.evenOut
        || lb.gate != la.gate || lb.tameStrays != la.tameStrays)
        parts.add ("Loudness options");

    // Hum.
    parts.either (b.humOn, a.humOn, "Hum removal on", "Hum removal off");
    if (b.humFrequency != a.humFrequency)
        parts.add ("Hum frequency " + describeHumFrequency (a.humFrequency, wording.detectedHumHz));
    if (b.humHarmonics != a.humHarmonics)
        parts.value ("Hum harmonics", (double) b.humHarmonics, (double) a.humHarmonics, {}, 0);
    parts.either (b.humTones, a.humTones, "Other tones removed", "Other tones kept");

    // Sibilance.
    parts.either (b.deEssOn, a.deEssOn, "Sibilance reduction on", "Sibilance reduction off");
    parts.value ("Sibilance sensitivity", b.deEssSensitivity, a.deEssSensitivity, " %", 0);
    parts.value ("Sibilance maximum", b.deEssMax, a.deEssMax, " dB", 1);
    if (differ (b.deEssFrom, a.deEssFrom))
        parts.value ("Sibilance above", b.deEssFrom / hzPerKhz, a.deEssFrom / hzPerKhz, " kHz", 1);

    // Enhance track levels.
    parts.value ("Voice track", b.voiceLevel, a.voiceLevel, " %", 0);
    parts.value ("Background track", b.backgroundLevel, a.backgroundLevel, " %", 0);
    parts.value ("Music track", b.musicLevel, a.musicLevel, " %", 0);

    // Bleed.
    parts.either (b.bleedOn, a.bleedOn, "Bleed removal on", "Bleed removal off");
    parts.value ("Bleed sensitivity", b.bleedSensitivity, a.bleedSensitivity, " %", 0);

    // The clean tools.
    for (std::int32_t id = 0; id < numCleanTools; ++id)
        describeCleanTool (parts, id, b.clean[(size_t) id], a.clean[(size_t) id]);

    // Hand edits. Every newly kept pause is named; of the pauses cut again only
    // the first is, which keeps the text of a bulk change short.
    const auto timeOf = [&] (std::int64_t position)
    {
        return formatDuration (wording.sampleRate > 0.0 ? (double) position / wording.sampleRate : 0.0);
    };

    for (auto p : a.keptPauses)
        if (! contains (b.keptPauses, p))
            parts.add ("Kept the pause at " + timeOf (p));

    for (auto p : b.keptPauses)
    {
        if (! contains (a.keptPauses, p))
        {
            parts.add ("Cut the pause at " + timeOf (p) + " again");
            break;
        }
    }

    if (b.keepRanges != a.keepRanges)
        parts.add (totalLength (a.keepRanges) < totalLength (b.keepRanges) ? "Cut a kept section again"
                                                                             : "Kept a cut section");

    if (b.removeRanges != a.removeRanges)
        parts.add (totalLength (a.removeRanges) < totalLength (b.removeRanges) ? "Brought a removed section back"
                                                                                 : "Removed a section");

    return parts.joined();
}
