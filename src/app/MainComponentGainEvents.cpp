// MainComponent: the plosive, breath and consonant tools: their maps, the
// breaths' description, the levels of their marks, and the waveform's curve
// of what the tools that are on turn down.

#include "app/MainComponent.h"

#include "analysis/BreathDepth.h"
#include "analysis/ReductionCurve.h"
#include "model/PeakPerMark.h"

void MainComponent::updateGainEventMaps()
{
    if (cleanupFeatures == nullptr)
    {
        gainEventMaps.clear();
        return;
    }

    // A map that turns down the same as before keeps its identity.
    gainEventMaps.update (cleanupFeatures, getCleanToolSettings (cleanPlosives), getCleanToolSettings (cleanBreaths),
                          getCleanToolSettings (cleanConsonants), getPickedVoiceType());
}

juce::String MainComponent::describeBreaths() const
{
    const auto& map = gainEventMaps.mapOf (cleanBreaths);
    if (cleanupFeatures == nullptr || map == nullptr)
        return {};

    const auto depth = vellora::typicalBreathDepthDb (*cleanupFeatures, *map);
    if (! depth.has_value())
        return {};

    return "Your breaths are already about " + juce::String (juce::roundToInt (*depth))
         + " dB under your talking, so a few dB is a subtle change: listen with headphones, or step to a breath and "
           "toggle Turn breaths down.";
}

std::vector<float> MainComponent::getMarkLevels (int cleanToolId) const
{
    const auto& map = gainEventMaps.mapOf (cleanToolId);
    const auto* marks = gainEventMaps.marksOf (cleanToolId);
    if (map == nullptr || marks == nullptr)
        return {};
    return peakPerMark (*marks, map->reductionDb, map->hop);
}

void MainComponent::updateReductionCurve()
{
    // What the next snapshot turns down, so that the bars show what is heard.
    const auto snapshot = buildRenderSettings();
    const auto on = [&snapshot] (CleanToolId id, const std::shared_ptr<const vellora::GainEventMap>& map) {
        return snapshot.clean[(std::size_t) id].On ? map.get() : nullptr;
    };

    vellora::ReductionCurveSources sources;
    sources.blocks = (std::int64_t) levelAnalysis.rms.size();
    sources.blockSize = (std::int32_t) levelAnalysis.blockSize;

    if (snapshot.sibilance.on && sibilanceMap != nullptr)
    {
        // The levels the de-esser's map was made from, when they are those of its Above.
        const auto* band = findSibilanceResult();
        sources.sibilance = sibilanceMap.get();
        sources.blockRmsDb = levelAnalysis.rms;
        sources.sibilanceBandDb = band != nullptr ? *band : levelAnalysis.highRms;
    }

    sources.features = cleanupFeatures.get();
    sources.consonants = on (cleanConsonants, snapshot.consonantMap);
    sources.plosives = on (cleanPlosives, snapshot.plosiveMap);
    sources.breaths = on (cleanBreaths, snapshot.breathMap);

    waveform.setReductionLayer (vellora::reductionCurve (sources));
}
