/*
 * Derives the tone shaping's parameters for a block, either from its four hand-set values or from
 * the recording's speech levels, and builds the skewed tanh curve that shapes each sample from
 * them.
 */
#include "render/ToneParams.h"

#include "render/SpeechLevels.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr std::size_t fewestSpeechLevels = 50;
// Just above 1 so that a drive of 0 dB (fromDb (0) = 1) keeps the shaping off despite rounding.
constexpr float driveOnAbove = 1.0001f;
constexpr float peakOverLoudDb = 9.0f, startsOverPeak = 2.0f;
constexpr float drivePerAmount = 3.0f;
constexpr float warmthSkew = 0.6f;

// Slots of the hand-set values.
enum Slot { driveSlot = 0, mixSlot, startsAtSlot, warmthSlot };

float fromDb (float db) { return std::pow (10.0f, db / 20.0f); }
} // namespace

ToneParams toneParamsFor (const std::shared_ptr<const vellora::CleanupFeatures>& features,
                          const CleanToolSettings& block)
{
    ToneParams params;

    if (block.Manual)
    {
        const auto& v = block.Values;
        // 0 to 24 dB gives a linear drive of 1 to about 15.8.
        params.drive = fromDb (std::clamp (v[driveSlot], 0.0f, 24.0f));
        params.mix = std::clamp (v[mixSlot], 0.0f, 100.0f) / 100.0f;
        // -60 to 0 dB gives a linear starting level of 0.001 to 1, so it never reaches 0.
        params.startsAt = fromDb (std::clamp (v[startsAtSlot], -60.0f, 0.0f));
        params.warmth = std::clamp (v[warmthSlot], 0.0f, 100.0f) / 100.0f;
        // A drive of 0 dB leaves the sound as it is.
        params.on = params.mix > 0.0f && params.drive > driveOnAbove;
        return params;
    }

    const float amount = std::clamp (block.A, 0.0f, 100.0f) / 100.0f;
    if (features == nullptr || ! (amount > 0.0f))
        return params;

    const auto speech = speechLevelStatisticsOf (features);
    if (speech.count < fewestSpeechLevels)
        return params;

    params.on = true;
    // The 95th percentile in dB plus 9 dB, as a linear level, doubled (about 6 dB more): a p95 of
    // -20 dB gives 2 x fromDb (-11), about 0.56.
    params.startsAt = startsOverPeak * fromDb (speech.p95 + peakOverLoudDb);
    // An Amount of 0 to 100 gives a drive of 1 to 4.
    params.drive = 1.0f + drivePerAmount * amount;
    params.mix = amount;
    return params;
}

// Members are set in declaration order, so centre reads the skew just set. The slope at 0 is
// inputScale x (1 - centre^2) x outputScale = 1; with warmth 0, centre is 0 and large inputs tend
// to startsAt / drive.
ToneCurve::ToneCurve (const ToneParams& params) noexcept
    : skew (warmthSkew * std::clamp (params.warmth, 0.0f, 1.0f)),
      centre (approximate::tanh (skew)),
      inputScale (params.drive / params.startsAt),
      outputScale (params.startsAt / ((1.0f - centre * centre) * params.drive)),
      mix (params.mix)
{
}

float toneCurveAt (const ToneParams& params, float x) noexcept
{
    // Builds the curve again on every call; ToneCurve keeps the constants for sample loops.
    return ToneCurve (params) (x);
}
