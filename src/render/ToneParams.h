#pragma once

#include "analysis/CleanupFeatures.h"
#include "model/CleanToolSettings.h"
#include "render/ApproximateMath.h"

#include <memory>

//==============================================================================
/**
    The working parameters of the tone shaping ("Add colour"): a soft
    saturation that rounds and enriches the loudest moments.

    The defaults leave it off.
*/
struct ToneParams
{
    bool on = false;        /**< The tone shaping works. */
    float startsAt = 0.3f;  /**< Linear amplitude at which the saturation sets in. */
    float drive = 2.0f;     /**< Linear drive factor, at least 1 when set from a block. */
    float mix = 0.3f;       /**< Share of the shaped sound, 0 to 1. */
    float warmth = 0.0f;    /**< 0 to 1: makes the curve lopsided, which adds even harmonics. */
};

/** The tone shaping's parameters for a recording and its block.

    Set by hand: drive, mix, starting level and warmth from the block's values;
    on only with a mix above 0 and a drive above 0 dB. Recommended: only with
    features, an Amount above 0 and at least 50 speech levels: setting in
    about 15 dB over the loud speech level (its 95th percentile, plus 9 dB
    for the peaks, doubled), driven harder and mixed in more as the Amount
    grows. Pure; any thread but the audio thread.
*/
ToneParams toneParamsFor (const std::shared_ptr<const vellora::CleanupFeatures>& features,
                          const CleanToolSettings& block);

/** One sample through the tone curve, mix included: slope 1 and value 0 at
    0, so quiet sound passes unchanged, and a soft limit towards
    startsAt / drive for loud sound. Real-time safe.
*/
float toneCurveAt (const ToneParams& params, float x) noexcept;

/** The tone curve with its constants worked out once, for shaping sample
    after sample; toneCurveAt() gives exactly what this gives.
*/
struct ToneCurve
{
    explicit ToneCurve (const ToneParams& params) noexcept;

    /** One sample through the curve, mix included. */
    float operator() (float x) const noexcept
    {
        const float y = (approximate::tanh (skew + inputScale * x) - centre) * outputScale;
        return x + (y - x) * mix;
    }

    float skew;        /**< 0.6 x warmth: where on the tanh the curve is centred. */
    float centre;      /**< tanh (skew), so that 0 stays 0. */
    float inputScale;  /**< drive / startsAt. */
    float outputScale; /**< startsAt / ((1 - centre^2) x drive), so that the slope at 0 is 1. */
    float mix;         /**< Share of the shaped sound. */
};
