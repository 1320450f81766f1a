// MainComponent: the plosive, breath and consonant tools: their maps, the
// breaths' description, the levels of their marks, and the waveform's curve
// of what the tools that are on turn down.

#include "app/MainComponent.h"

#include "analysis/ReductionCurve.h"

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
