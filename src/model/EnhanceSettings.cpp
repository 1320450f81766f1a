#include "model/EnhanceSettings.h"

#include "analysis/CleanupFeatures.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** A percentage limited to 0..100 and made a fraction; NaN and the
        infinities count as 0, since the clamp would let NaN through. */
    float fractionOf (float percent) noexcept
    {
        if (! std::isfinite (percent))
            return 0.0f;

        return std::clamp (percent, 0.0f, 100.0f) / 100.0f;
    }

    /** Nearest whole number, halves away from zero, in float. */
    float roundHalfAway (float x) noexcept { return std::round (x); }
}

CleanToolSettings& resetCleanBlock (EnhanceSettings& settings, std::int32_t id, bool on)
{
    auto& block = settings.clean[(std::size_t) id];
    const auto body = block.B;
    const auto presence = block.C;

    block = defaultCleanToolSettings (id);
    block.On = on;

    if (id == cleanEq)
    {
        block.B = body;
        block.C = presence;
    }

    return block;
}

EnhanceSettings applyEnhanceNoise (const EnhanceFindings& findings, float strengthPercent,
                                   float cleanUpHoldPercent, const EnhanceSettings& input)
{
    const float s = fractionOf (strengthPercent);
    const float k = 1.0f - fractionOf (cleanUpHoldPercent);

    const auto* features = findings.features.get();
    const bool haveFeatures = features != nullptr;

    // How far the loud speech stands above the quiet parts: little range means
    // a noisy room, which gets more noise reduction and no tone colour.
    float range = 0.0f;
    if (haveFeatures && ! features->levelDb.empty())
        range = std::max (features->loudLevelDb - features->quietLevelDb, 0.0f);

    auto out = input;
    const bool cleanUp = k > 0.0f;
    const bool voice = s > 0.0f;

    resetCleanBlock (out, cleanClicks, findings.clicks && cleanUp);

    {
        auto& noise = resetCleanBlock (out, cleanNoise,
                                       haveFeatures && ! features->noisePower.empty() && cleanUp && ! findings.music);
        const float db = k * std::min (std::max (6.0f + (50.0f - range) * 0.25f, 5.0f), 15.0f);
        noise.A = roundHalfAway (db * 2.0f) / 2.0f;
        if (noise.A < 0.5f)
            noise.On = false;
    }

    {
        auto& reverb = resetCleanBlock (out, cleanReverb, haveFeatures && cleanUp && ! findings.music);
        reverb.A = roundHalfAway (k * 40.0f);
        if (reverb.A < 1.0f)
            reverb.On = false;
    }

    {
        auto& breaths = resetCleanBlock (out, cleanBreaths, findings.breaths && cleanUp);
        breaths.B = roundHalfAway (k * 6.0f);
        if (breaths.B < 1.0f)
            breaths.On = false;
    }

    out.humOn = findings.hum && cleanUp;

    out.bleedOn = findings.bleed && cleanUp;
    out.bleedSensitivity = (1.0f - k) * 20.0f + k * 50.0f;

    {
        auto& plosives = resetCleanBlock (out, cleanPlosives, findings.plosives && voice);
        plosives.B = roundHalfAway (s * 15.0f);
        if (plosives.B < 1.0f)
            plosives.On = false;
    }

    out.deEssOn = findings.sibilance && voice;
    out.deEssSensitivity = 50.0f;
    out.deEssMax = std::max (roundHalfAway (s * 6.0f * 2.0f) / 2.0f, 1.0f);

    resetCleanBlock (out, cleanEq, haveFeatures && voice).A = roundHalfAway (s * 70.0f);
    resetCleanBlock (out, cleanCompressor, haveFeatures && voice).A = roundHalfAway (s * 50.0f);

    {
        // Only recordings whose loud speech stands well above the quiet parts
        // get colour; the amount grows over the next 20 dB of range.
        const float t = std::clamp ((range - 25.0f) / 20.0f, 0.0f, 1.0f);
        auto& tone = resetCleanBlock (out, cleanTone, haveFeatures && voice);
        tone.A = roundHalfAway (s * 30.0f * t);
        if (tone.A < 1.0f)
            tone.On = false;
    }

    if (voice && ! input.loudness.on)
    {
        out.loudness.on = true;
        out.loudness.integrated = findings.channels >= 2 ? -16.0f : -19.0f;
        out.loudness.truePeak = -1.0f;
        out.loudness.evenOut = true;
    }

    return out;
}
