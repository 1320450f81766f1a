/*
 * Compares two records group by group and returns false at the first group that differs, leaving
 * the clean-tool blocks and the hand-edit lists, the longest parts, for last.
 */
#include "model/SessionSettings.h"

bool SessionSettings::operator== (const SessionSettings& o) const noexcept
{
    // Floats are compared with ==, which is false for NaN.
    if (! (threshold == o.threshold && minGap == o.minGap && pad == o.pad
           && keepPause == o.keepPause && minSpeech == o.minSpeech && fade == o.fade
           && pauseMode == o.pauseMode && trimEnds == o.trimEnds && bypass == o.bypass
           && autoThreshold == o.autoThreshold))
        return false;

    if (! loudness.equalsIncludingOn (o.loudness))
        return false;

    if (! (humOn == o.humOn && humFrequency == o.humFrequency && humHarmonics == o.humHarmonics
           && humTones == o.humTones && deEssOn == o.deEssOn
           && deEssSensitivity == o.deEssSensitivity && deEssMax == o.deEssMax
           && deEssFrom == o.deEssFrom && bleedOn == o.bleedOn
           && bleedSensitivity == o.bleedSensitivity))
        return false;

    // Both arrays have the fixed size numCleanTools, so o.clean[i] is always in range.
    for (std::size_t i = 0; i < clean.size(); ++i)
        if (! cleanToolSettingsEqual (clean[i], o.clean[i]))
            return false;

    // The vector == compares keptPauses element by element in order, so the same positions stored
    // in another order count as a change.
    return keptPauses == o.keptPauses && keepRanges == o.keepRanges
        && removeRanges == o.removeRanges && voiceLevel == o.voiceLevel
        && backgroundLevel == o.backgroundLevel && musicLevel == o.musicLevel;
}
