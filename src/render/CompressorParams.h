#pragma once

#include "analysis/CleanupFeatures.h"
#include "model/CleanToolSettings.h"
#include "render/CompressorMeter.h"

#include <memory>

//==============================================================================
/**
    The working parameters of the compressor ("Even out the words"), made from
    its clean-tool block: set by hand, or recommended for this voice from the
    statistics of its speech levels.

    The defaults leave the compressor off.
*/
struct CompressorParams
{
    bool on = false;            /**< The compressor works. */
    float thresholdDb = -20.0f; /**< Threshold of the detector level, dB. */
    float ratio = 2.0f;         /**< Compression ratio; 100 or more is a limiter. In expand mode 1 to 2. */
    float kneeDb = 6.0f;        /**< Width of the soft knee, dB; 0 is a sharp corner. */
    float makeupDb = 0.0f;      /**< Gain added after the gain computer, dB. */
    float attackMs = 5.0f;      /**< Time to turn the gain down by 10 dB. */
    float releaseMs = 150.0f;   /**< Time to bring the gain back up by 10 dB. */
    float lookAheadMs = 1.0f;   /**< How far ahead the detector looks. */
    bool rms = true;            /**< Detector: mean square over 10 ms; false: peak. */
    bool expand = false;        /**< Raise what is above the threshold instead of turning it down. */
    bool logEnvelope = false;   /**< Attack and release move by a share of the distance still to go
                                     (false: a steady rate in dB). */
    float dryWet = 1.0f;        /**< Share of the processed sound, 0 to 1; below 1 is parallel compression. */

    /** The table the stage fills for the compressor's display; set by the
        chain builder, null otherwise.
    */
    std::shared_ptr<vellora::CompressorMeter> meter;

    /** The static gain change for a detector level, in dB: 0 or below when
        compressing (a soft knee of kneeDb around the threshold), 0 or above
        in expand mode (at most +30 dB).
    */
    float gainReductionDb (float levelDb) const noexcept;
};

/** The gain that gives back what the compressor takes off a typical loud
    word: minus the static gain change at the 75th percentile of the speech
    levels (9 dB higher for a peak detector), 0 to 24 dB. 0 without features,
    with under 50 speech levels, or in expand mode.
*/
float autoMakeupDb (const std::shared_ptr<const vellora::CleanupFeatures>& features, const CompressorParams& params);

/** The compressor's parameters for a recording and its block.

    Set by hand: on, with the block's values clamped (threshold, ratio, knee,
    attack, release, output, dry/wet, look-ahead and four switches); in expand
    mode the ratio knob's 1 to 100 maps onto 1 to 2. Recommended: only with
    features, an Amount (A) above 0 and at least 50 speech levels, a threshold
    near the median speech level, a ratio that grows with the spread of the
    levels, scaled by the Amount, and the automatic make-up. The meter is
    left null. Pure; any thread but the audio thread.
*/
CompressorParams compressorParamsFor (const std::shared_ptr<const vellora::CleanupFeatures>& features,
                                      const CleanToolSettings& block);
