/*
 * Builds the compressor's parameters from a clean-tool block, either from clamped hand-set values
 * or from a recommendation based on speech-level statistics, and evaluates the static gain curve
 * those parameters define. compressorParamsFor finishes both paths by working out make-up through
 * makeupAt, which evaluates gainReductionDb at the 75th-percentile speech level. Threshold, ratio,
 * knee, rms and expand must therefore already be final before make-up is computed.
 */
#include "render/CompressorParams.h"

#include "render/SpeechLevels.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float limiterRatio = 100.0f;
constexpr float mostExpansionDb = 30.0f;
constexpr std::size_t fewestSpeechLevels = 50;
constexpr float peakDetectorExtraDb = 9.0f;
constexpr float mostMakeupDb = 24.0f;

// Slots of the hand-set values.
enum Slot
{
    thresholdSlot = 0, ratioSlot, kneeSlot, attackSlot, releaseSlot, outputSlot, dryWetSlot, lookAheadSlot,
    rmsSlot, autoMakeupSlot, expandSlot, logEnvelopeSlot
};

constexpr float switchOnAbove = 0.5f;

// The recommendation.
constexpr float thresholdOverMedianDb = 2.0f, thresholdPerAmountDb = 6.0f;
constexpr float spreadPerRatioStepDb = 8.0f, lowestSpreadRatio = 1.0f, highestSpreadRatio = 3.0f;
constexpr float recommendedKneeDb = 6.0f, recommendedAttackMs = 5.0f, recommendedReleaseMs = 150.0f;
constexpr float recommendedLookAheadMs = 1.0f;

float makeupAt (float levelDb, const CompressorParams& params)
{
    // A peak detector reads higher than the mean-square detector on the same speech, so the level
    // is raised by 9 dB before the curve is evaluated.
    const auto level = params.rms ? levelDb : levelDb + peakDetectorExtraDb;
    return std::clamp (-params.gainReductionDb (level), 0.0f, mostMakeupDb);
}
} // namespace

float CompressorParams::gainReductionDb (float levelDb) const noexcept
{
    const float x = levelDb - thresholdDb;

    if (! expand)
    {
        // Slope of the gain change above the knee, for example ratio 4 gives 0.25 - 1 = -0.75. A
        // ratio of 100 or more gives -1, so the output holds at the threshold.
        const float slope = (ratio < limiterRatio ? 1.0f / ratio : 0.0f) - 1.0f;
        if (kneeDb > 0.0f)
        {
            if (2.0f * x < -kneeDb)
                return 0.0f;
            if (2.0f * std::abs (x) <= kneeDb)
            {
                const float k = kneeDb / 2.0f + x;
                // The quadratic is 0 at x = -knee/2 and meets the straight part at x = +knee/2.
                // With knee 6 and x = 3, k = 6 and 36 x slope / 12 = 3 x slope.
                return k * k * slope / (2.0f * kneeDb);
            }
            return x * slope;
        }
        return x > 0.0f ? x * slope : 0.0f;
    }

    // The expansion ratio 1 to 2 becomes a rise of 0 to 1 dB per dB above the threshold, capped at
    // mostExpansionDb.
    const float a = std::clamp (ratio, 1.0f, 2.0f) - 1.0f;
    if (kneeDb <= 0.0f || 2.0f * x < -kneeDb)
        return x <= 0.0f ? 0.0f : std::min (mostExpansionDb, x * a);
    if (2.0f * x <= kneeDb)
    {
        const float k = kneeDb / 2.0f + x;
        return std::min (mostExpansionDb, k * k * a / (2.0f * kneeDb));
    }
    return std::min (mostExpansionDb, x * a);
}

float autoMakeupDb (const std::shared_ptr<const vellora::CleanupFeatures>& features, const CompressorParams& params)
{
    if (features == nullptr || params.expand)
        return 0.0f;

    const auto speech = speechLevelStatisticsOf (features);
    if (speech.count < fewestSpeechLevels)
        return 0.0f;
    return makeupAt (speech.p75, params);
}

CompressorParams compressorParamsFor (const std::shared_ptr<const vellora::CleanupFeatures>& features,
                                      const CleanToolSettings& block)
{
    CompressorParams params;

    if (block.Manual)
    {
        const auto& v = block.Values;
        params.on = true;
        params.thresholdDb = std::clamp (v[thresholdSlot], -70.0f, 0.0f);
        params.ratio = std::clamp (v[ratioSlot], 1.0f, 100.0f);
        params.kneeDb = std::clamp (v[kneeSlot], 0.0f, 24.0f);
        params.attackMs = std::clamp (v[attackSlot], 0.0f, 100.0f);
        params.releaseMs = std::clamp (v[releaseSlot], 5.0f, 2000.0f);
        params.dryWet = std::clamp (v[dryWetSlot], 0.0f, 100.0f) / 100.0f;
        params.lookAheadMs = std::clamp (v[lookAheadSlot], 0.0f, 10.0f);
        params.rms = v[rmsSlot] > switchOnAbove;
        params.expand = v[expandSlot] > switchOnAbove;
        // The ratio knob's 1 to 100 spans the expansion's 1 to 2.
        if (params.expand)
            params.ratio = 1.0f + (std::clamp (v[ratioSlot], 1.0f, 100.0f) - 1.0f) / 99.0f;
        params.logEnvelope = v[logEnvelopeSlot] > switchOnAbove;

        // Comes after rms and expand are set, since the automatic make-up depends on both and is 0
        // in expand mode.
        const auto automatic = v[autoMakeupSlot] > switchOnAbove ? autoMakeupDb (features, params) : 0.0f;
        params.makeupDb = automatic + std::clamp (v[outputSlot], -24.0f, 24.0f);
        return params;
    }

    const float amount = std::clamp (block.A, 0.0f, 100.0f) / 100.0f;
    // With an Amount of 0 or no features, the defaults are returned and the compressor stays off.
    if (features == nullptr || ! (amount > 0.0f))
        return params;

    const auto speech = speechLevelStatisticsOf (features);
    if (speech.count < fewestSpeechLevels)
        return params;

    // A wider spread of speech levels gets a higher ratio.
    params.on = true;
    // For example, a median of -30 dB at Amount 0.5 gives -30 + 2 - 3 = -31 dB.
    params.thresholdDb = speech.p50 + thresholdOverMedianDb - thresholdPerAmountDb * amount;
    // A spread of 20 dB gives 2.5. The clamp keeps this between 1 and 3, so at full Amount the
    // ratio lies between 2 and 4.
    params.ratio = 1.0f + amount * std::clamp ((speech.p95 - speech.p10) / spreadPerRatioStepDb,
                                               lowestSpreadRatio, highestSpreadRatio);
    params.kneeDb = recommendedKneeDb;
    params.attackMs = recommendedAttackMs;
    params.releaseMs = recommendedReleaseMs;
    params.lookAheadMs = recommendedLookAheadMs;
    params.rms = true;
    params.makeupDb = makeupAt (speech.p75, params);
    return params;
}
