#include "render/RenderSettings.h"

#include "render/CompressorParams.h"
#include "render/EqFixes.h"
#include "render/HumRemovalStage.h"
#include "render/ToneParams.h"
#include "render/VoiceShape.h"

RenderSettings RenderSettings::fromHumSettings (const HumSettings& humSettings)
{
    RenderSettings settings;
    settings.hum = humSettings;
    return settings;
}

RenderSettings RenderSettings::copyWithoutLoudness() const
{
    auto copy = *this;
    copy.loudness.on = false;
    copy.loudnessCurve.reset();
    return copy;
}

bool RenderSettings::loudnessActive() const noexcept
{
    // A curve without blocks, or without samples in them, leaves the gain stage off.
    return loudness.on && loudnessCurve != nullptr && ! loudnessCurve->gain.empty()
        && loudnessCurve->samplesPerBlock >= 1;
}

//==============================================================================
bool RenderSettings::humActive() const noexcept
{
    // Removal needs a hum track followed at exactly this mains frequency.
    return HumRemovalStage::removesHum (hum, humTrack.get());
}

bool RenderSettings::noiseActive() const noexcept
{
    // The option runs the noise reduction without a measured noise floor.
    const auto& block = clean[cleanNoise];
    return block.On
        && (block.Option
            || (cleanupFeatures != nullptr && ! cleanupFeatures->noisePower.empty() && block.A > 0.0f));
}

bool RenderSettings::reverbActive() const noexcept
{
    const auto& block = clean[cleanReverb];
    return block.On && block.A > 0.0f;
}

// The voice tools work their parameters out from the clean-up features and
// their block each time, exactly as the chain builder does.
bool RenderSettings::eqShapeActive() const noexcept
{
    return clean[cleanEq].On && compareWithReferenceSpectrum (cleanupFeatures.get(), clean[cleanEq]).on;
}

bool RenderSettings::compressorActive() const noexcept
{
    return clean[cleanCompressor].On && compressorParamsFor (cleanupFeatures, clean[cleanCompressor]).on;
}

bool RenderSettings::toneActive() const noexcept
{
    return clean[cleanTone].On && toneParamsFor (cleanupFeatures, clean[cleanTone]).on;
}

bool RenderSettings::eqFixesActive() const noexcept
{
    return clean[cleanMush].On && recommendEq (cleanupFeatures.get(), clean[cleanMush]).active;
}

bool RenderSettings::boxinessActive() const noexcept
{
    return clean[cleanBoxiness].On
        && findResonance (cleanupFeatures.get(), clean[cleanBoxiness], boxinessLowHz, boxinessHighHz, boxinessCount).active;
}

bool RenderSettings::voiceToolsActive() const noexcept
{
    return eqShapeActive() || compressorActive() || toneActive() || eqFixesActive() || boxinessActive();
}

bool RenderSettings::deEsserActive() const noexcept
{
    return sibilance.on && sibilanceMap != nullptr && ! sibilanceMap->stretches.empty();
}

bool RenderSettings::clickRepairActive() const noexcept
{
    return clean[cleanClicks].On && clickMap != nullptr && ! clickMap->candidates.empty();
}

namespace
{
bool hasEvents (const std::shared_ptr<const vellora::GainEventMap>& map) noexcept
{
    return map != nullptr && ! map->events.empty();
}
} // namespace

bool RenderSettings::plosivesActive() const noexcept { return clean[cleanPlosives].On && hasEvents (plosiveMap); }
bool RenderSettings::breathsActive() const noexcept { return clean[cleanBreaths].On && hasEvents (breathMap); }
bool RenderSettings::consonantsActive() const noexcept { return clean[cleanConsonants].On && hasEvents (consonantMap); }

bool RenderSettings::repairsActive() const noexcept
{
    // A marked-event tool without marks changes nothing.
    return clickRepairActive() || plosivesActive() || breathsActive() || consonantsActive()
        || noiseActive() || reverbActive() || voiceToolsActive();
}

bool RenderSettings::separationActive() const noexcept
{
    // The separation works only from a music map with music found.
    return musicMap != nullptr && musicMap->found && (musicGain != 1.0f || voiceToolsActive());
}

bool RenderSettings::takesSomethingOut() const noexcept
{
    return clickRepairActive() || plosivesActive() || breathsActive() || consonantsActive()
        || noiseActive() || reverbActive() || humActive() || deEsserActive();
}

bool RenderSettings::mixChangesAudio() const noexcept
{
    return voiceGain != 1.0f
        || (backgroundGain != 0.0f && takesSomethingOut())
        || separationActive();
}

bool RenderSettings::changesAudio() const noexcept
{
    return humActive() || deEsserActive() || loudnessActive() || repairsActive() || mixChangesAudio();
}

//==============================================================================
bool RenderSettings::rendersSameAs (const RenderSettings& other) const noexcept
{
    const auto& o = other;

    // The same stages work.
    if (humActive() != o.humActive()
        || deEsserActive() != o.deEsserActive()
        || loudnessActive() != o.loudnessActive()
        || clickRepairActive() != o.clickRepairActive()
        || plosivesActive() != o.plosivesActive()
        || breathsActive() != o.breathsActive()
        || consonantsActive() != o.consonantsActive()
        || noiseActive() != o.noiseActive()
        || reverbActive() != o.reverbActive()
        || eqShapeActive() != o.eqShapeActive()
        || compressorActive() != o.compressorActive()
        || toneActive() != o.toneActive()
        || eqFixesActive() != o.eqFixesActive()
        || boxinessActive() != o.boxinessActive()
        || mixChangesAudio() != o.mixChangesAudio())
        return false;

    // A working mix must mix alike; exact comparison, so a NaN gain differs.
    if (mixChangesAudio())
    {
        if (! (voiceGain == o.voiceGain) || ! (backgroundGain == o.backgroundGain)
            || ! (musicGain == o.musicGain) || separationActive() != o.separationActive())
            return false;
        if (separationActive() && musicMap != o.musicMap)
            return false;
    }

    // The voice tools' blocks, where switched on, over the same features.
    for (const auto id : { cleanEq, cleanCompressor, cleanTone, cleanMush, cleanBoxiness })
        if (clean[(size_t) id].On
            && (! cleanToolSettingsEqual (clean[(size_t) id], o.clean[(size_t) id])
                || cleanupFeatures != o.cleanupFeatures))
            return false;

    // The marked-event tools splice or turn down exactly their maps' marks.
    if ((clickRepairActive() && clickMap != o.clickMap)
        || (plosivesActive() && plosiveMap != o.plosiveMap)
        || (breathsActive() && breathMap != o.breathMap)
        || (consonantsActive() && consonantMap != o.consonantMap))
        return false;

    // Noise and reverb follow their blocks and the same speech mask.
    if (noiseActive()
        && (! cleanToolSettingsEqual (clean[cleanNoise], o.clean[cleanNoise])
            || cleanupFeatures != o.cleanupFeatures || speechMask != o.speechMask))
        return false;

    if (reverbActive()
        && (! cleanToolSettingsEqual (clean[cleanReverb], o.clean[cleanReverb]) || speechMask != o.speechMask))
        return false;

    // The loudness targets themselves are not compared: the curve carries them.
    if (loudnessActive() && loudnessCurve != o.loudnessCurve)
        return false;

    // Hum removal with the same settings over the same track.
    if (humActive() && (hum != o.hum || humTrack != o.humTrack))
        return false;

    // The de-esser with the same settings over the same marks.
    if (deEsserActive()
        && (sibilance.on != o.sibilance.on || ! (sibilance.sensitivity == o.sibilance.sensitivity)
            || ! (sibilance.reduction == o.sibilance.reduction) || ! (sibilance.aboveHz == o.sibilance.aboveHz)
            || sibilanceMap != o.sibilanceMap))
        return false;

    return true;
}
