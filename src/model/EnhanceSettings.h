#pragma once

#include "model/CleanToolSettings.h"
#include "model/LoudnessTargets.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vellora { struct CleanupFeatures; }

//==============================================================================
/**
    What the analyses found in a recording, as Enhance needs it to decide which
    repair tools to switch on. Filled by the main window from its stored maps
    and findings; a plain value.
*/
struct EnhanceFindings
{
    std::shared_ptr<const vellora::CleanupFeatures> features; /**< The clean-up features; may be null. */
    bool clicks = false;     /**< The click map has marks. */
    bool plosives = false;   /**< The plosive map has marks. */
    bool breaths = false;    /**< The breath map has marks. */
    bool sibilance = false;  /**< The sibilance map has marks. */
    bool hum = false;        /**< The hum scan found mains hum. */
    bool bleed = false;      /**< The bleed map has marks. */
    bool music = false;      /**< Music was found (nothing makes a music map yet, so always false). */
    std::int32_t channels = 1; /**< Channel count of the recording. */
};

//==============================================================================
/**
    The part of a recording's settings that Enhance rewrites: the clean tools'
    blocks, the de-esser, bleed and hum switches and the loudness targets.
*/
struct EnhanceSettings
{
    std::array<CleanToolSettings, numCleanTools> clean {}; /**< By clean tool id. */

    bool deEssOn = false;             /**< De-essing on. */
    float deEssSensitivity = 50.0f;   /**< De-esser sensitivity, %. */
    float deEssMax = 8.0f;            /**< De-esser largest reduction, dB. */
    float deEssFrom = 5000.0f;        /**< De-esser works above this frequency, Hz. */

    bool bleedOn = false;             /**< Bleed muting on. */
    float bleedSensitivity = 50.0f;   /**< Bleed marking sensitivity, %. */

    bool humOn = false;               /**< Hum removal on. */

    LoudnessTargets loudness;         /**< The loudness tool's targets. */
};

//==============================================================================
/** Puts a clean tool's block back to its defaults, dropping any hand-set
    values, and switches it as asked. The EQ keeps its body and presence
    (B and C), which come from the voice rather than from Enhance.

    @returns the block, for further changes
*/
CleanToolSettings& resetCleanBlock (EnhanceSettings& settings, std::int32_t id, bool on);

/** Enhance's settings for what was found, at a strength.

    The strength (0..100 %) sets the voice tools: plosives, de-essing, EQ,
    compressor, tone and the loudness targets. The second percentage (0..100 %)
    holds the clean-up tools back (clicks, noise, reverb, breaths, hum, bleed);
    at 0 they follow only what was found. A percentage that is not a finite
    number counts as 0.

    @returns a rewritten copy of `input`; blocks of the EQ fixes, boxiness and
             consonants are left as they were
*/
EnhanceSettings applyEnhanceNoise (const EnhanceFindings& findings, float strengthPercent,
                                   float cleanUpHoldPercent, const EnhanceSettings& input);
