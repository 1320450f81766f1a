/*
 * Maps the volume knob's dB value and the pan knob's -50..50 value to display text, icon names,
 * tooltips, and the linear gain and pan amount used for playback. The volume functions treat
 * values at or below volumeOffDb as silence. The pan functions divide by 50 to reach -1..1.
 */
#include "model/PlaybackKnobs.h"

#include "model/DisplayText.h"
#include "storage/DecimalNumber.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double panScale = 50.0;
// Amplitude gain is 10^(dB/20), and multiplying by 0.05 is that division by 20, so -6 dB gives
// about 0.501 and 0 dB gives 1.
constexpr double dbToGainExponent = 0.05;
constexpr double veryLowDb = -30.0, lowDb = -10.0;
} // namespace

juce::String volumeText (double db)
{
    if (db <= volumeOffDb)
        return "off";
    return juce::String (db, 1) + " dB";
}

double volumeFromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.equalsIgnoreCase ("off"))
        return volumeOffDb;

    const auto value = readLeadingDecimal (trimmed);
    return std::isfinite (value) ? value : volumeOffDb;
}

float volumeGain (double db, bool muted)
{
    // This is written as not-greater rather than less-or-equal so that a NaN dB also yields
    // silence instead of a NaN gain.
    if (muted || ! (db > volumeOffDb))
        return 0.0f;
    return (float) std::pow (10.0, db * dbToGainExponent);
}

juce::String volumeIconName (double db)
{
    if (! (db > volumeOffDb))
        return "volume-mute.svg";
    if (db < veryLowDb)
        return "volume-very-low.svg";
    if (db < lowDb)
        return "volume-low.svg";
    return "volume-max.svg";
}

juce::String volumeTooltip (const juce::String& valueText)
{
    return "Playback volume: " + valueText
           + ". Only affects what you hear, never the saved file. Drag up or down. Double-click to reset to 0 dB.";
}

juce::String panText (double value)
{
    if (value == 0.0)
        return "Pan C";
    return "Pan " + describePan ((float) (value / panScale));
}

float panAmount (double value)
{
    if (! std::isfinite (value))
        return 0.0f;
    // Values beyond ±50 saturate: 75 gives 1.5, which is clamped to 1.0. Non-finite values have
    // already become centre above.
    return (float) std::clamp (value / panScale, -1.0, 1.0);
}

juce::String panTooltip (double value)
{
    const auto where = value == 0.0 ? juce::String ("centre") : describePan ((float) (value / panScale));
    return "Playback pan: " + where
           + ". Only affects what you hear, never the saved file. Drag left or right (Shift: finer). Double-click for the middle.";
}
