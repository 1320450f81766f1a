#pragma once

#include "model/CleanToolSettings.h"
#include "model/IntervalSet.h"
#include "model/LoudnessTargets.h"

#include <array>
#include <cstdint>
#include <vector>

//==============================================================================
/**
    Everything the user set for one recording: the pause parameters, the
    loudness, hum, de-essing and bleed settings, one block per clean tool, the
    Enhance track levels and the hand edits.

    It is the unit of undo, of the recording memory and of the project file.
    Durations are in ms, levels in dB, frequencies in Hz, percentages 0..100,
    positions in samples on the recording's own timeline.
*/
struct SessionSettings
{
    float threshold = 0.0f;      /**< A 10 ms block quieter than this counts as pause, dB. */
    float minGap = 0.0f;         /**< Shortest pause that is cut, ms. */
    float pad = 0.0f;            /**< Audio kept next to the words on each side of a cut, ms. */
    float keepPause = 0.0f;      /**< How much of each long pause stays in pause mode 1, ms. */
    float minSpeech = 0.0f;      /**< Shortest sound that counts as speech, ms. */
    float fade = 10.0f;          /**< Fade length of each cut, ms. */
    std::int32_t pauseMode = 1;  /**< 1 keep part of each pause, 2 remove all but the padding. */
    bool trimEnds = true;        /**< Also cut the silence before the first and after the last word. */
    bool bypass = false;         /**< The Pauses tool is off: no cuts or mutes in the saved file. */
    bool autoThreshold = false;  /**< The threshold is the automatic pick and follows it (Auto). */

    LoudnessTargets loudness;    /**< The loudness tool's targets. */

    bool humOn = false;              /**< Hum removal on. */
    std::int32_t humFrequency = 3;   /**< Mains choice: 1 detected, 2 50 Hz, 3 60 Hz. */
    std::int32_t humHarmonics = 4;   /**< Number of hum harmonics removed. */
    bool humTones = false;           /**< Also notch the other steady tones. */

    bool deEssOn = false;            /**< De-essing on. */
    float deEssSensitivity = 50.0f;  /**< De-esser sensitivity, %. */
    float deEssMax = 8.0f;           /**< De-esser largest reduction, dB. */
    float deEssFrom = 5000.0f;       /**< De-esser works above this frequency, Hz. */

    bool bleedOn = false;            /**< Bleed muting on. */
    float bleedSensitivity = 50.0f;  /**< Bleed marking sensitivity, %. */

    std::array<CleanToolSettings, numCleanTools> clean {}; /**< One block per clean tool id (generic values). */

    float voiceLevel = 100.0f;       /**< Enhance track level: voice, %. */
    float backgroundLevel = 0.0f;    /**< Enhance track level: background, %. */
    float musicLevel = 100.0f;       /**< Enhance track level: music, %. */

    std::vector<std::int64_t> keptPauses; /**< Positions at which the user kept the pause. */
    IntervalSet keepRanges;               /**< Stretches the user kept. */
    IntervalSet removeRanges;             /**< Stretches the user removed. */

    /** Field-by-field equality; floats compare by value, so a record holding a
        NaN is never equal to anything, not even to itself.
    */
    bool operator== (const SessionSettings& other) const noexcept;
    bool operator!= (const SessionSettings& other) const noexcept { return ! operator== (other); }
};
