#include "render/RenderChain.h"

#include "render/PauseMasks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
/** The compressor's parameters for the chain: worked out from its block,
    filling the shared meter, and on only where the listen rule allows.
*/
CompressorParams compressorOf (const RenderSettings& settings, const StageSwitches& switches)
{
    auto params = compressorParamsFor (settings.cleanupFeatures, settings.clean[cleanCompressor]);
    params.meter = settings.compressorMeter;
    params.on = params.on && switches.compressorAllowed;
    return params;
}

/** The hum settings for the chain: on only where the listen rule allows. */
HumSettings humOf (const RenderSettings& settings, const StageSwitches& switches)
{
    auto hum = settings.hum;
    hum.on = switches.humOn;
    return hum;
}

ToneParams toneOf (const RenderSettings& settings, const StageSwitches& switches)
{
    auto params = toneParamsFor (settings.cleanupFeatures, settings.clean[cleanTone]);
    params.on = params.on && switches.toneAllowed;
    return params;
}
} // namespace

RenderChain::RenderChain (BlockReader source, double sampleRate, std::int32_t channels, std::int64_t sourceLength,
                          const RenderSettings& settings, ListenTarget listen)
    : sourceForStages (source),
      sourceForMixer (source),
      numChannels (std::max<std::int32_t> (channels, 1)),
      switches (stageSwitchesFor (settings, listen)),
      clickRepair (sourceForStages, settings.clickMap, switches.clickRepairOn, switches.clickRepairListen, sampleRate),
      plosives (BlockReader (clickRepair), sampleRate, numChannels, sourceLength, settings.plosiveMap,
                switches.plosivesOn, switches.plosivesListen),
      humRemoval (BlockReader (plosives), settings.humTrack, humOf (settings, switches), numChannels, sourceLength),
      noiseReverb (BlockReader (humRemoval), sampleRate, numChannels, sourceLength, settings.cleanupFeatures,
                   noiseReverbSettingsFor (settings, listen), false),
      deEss (BlockReader (noiseReverb), sampleRate, numChannels, sourceLength, settings.sibilanceMap,
             { switches.deEssOn, settings.sibilance.sensitivity, settings.sibilance.reduction, settings.sibilance.aboveHz },
             switches.deEssListen),
      consonants (BlockReader (deEss), sampleRate, numChannels, sourceLength, settings.consonantMap,
                  switches.consonantsOn, switches.consonantsListen),
      breaths (BlockReader (consonants), sampleRate, numChannels, sourceLength, settings.breathMap,
               switches.breathsOn, switches.breathsListen),
      bleedMute (BlockReader (breaths), sampleRate, settings.bleedMap, switches.bleedOn, switches.bleedListen),
      tapA (bleedMute, numChannels),
      separation (BlockReader (tapA), sampleRate, numChannels, sourceLength, nullptr,
                  separationSettingsFor (settings, listen), false),
      tapB (separation, numChannels),
      eq (BlockReader (tapB), sampleRate, numChannels, sourceLength, settings.cleanupFeatures,
          eqSettingsFor (settings, listen), switches.eqListen),
      compressorAndTone (BlockReader (eq), sampleRate, numChannels, sourceLength, compressorOf (settings, switches),
                         toneOf (settings, switches), switches.compressorListen, switches.toneListen),
      // The separation needs a music map with music found; without one the
      // music gain has nothing to act on.
      mixer (compressorAndTone, sourceForMixer, tapA, tapB, numChannels,
             switches.voiceGain, switches.backgroundGain, switches.musicGain,
             separation.getSettings().musicMap != nullptr, switches.mixMode),
      loudnessGain (BlockReader (mixer), settings.loudnessCurve, switches.loudnessOn)
{
    // Hum, noise and reverb are heard in the pauses only; where the pauses
    // are comes from the clean-up features, and without them the chain
    // plays everything.
    if (switches.pauseOnly && settings.cleanupFeatures != nullptr)
    {
        auto mask = pauseOnlyMask (*settings.cleanupFeatures, settings.speechMask, pauseListenRampSeconds);
        if (mask.empty())
            mask.push_back (0.0f);
        setPauseMask (std::move (mask), std::max<std::int32_t> (settings.cleanupFeatures->hop, 1));
    }

    // Only the output mix reads the taps a second time; a neutral mix never
    // does, so they need not keep what passes.
    if (mixer.isNeutral())
    {
        tapA.setPassThrough (true);
        tapB.setPassThrough (true);
    }
}

RenderChain::~RenderChain() = default;

void RenderChain::prepare (std::int32_t maxBlockFrames)
{
    plosives.prepare (maxBlockFrames);
    humRemoval.prepare (maxBlockFrames);
    noiseReverb.prepare (maxBlockFrames);
    deEss.prepare (maxBlockFrames);
    consonants.prepare (maxBlockFrames);
    breaths.prepare (maxBlockFrames);
    separation.prepare (maxBlockFrames);
    eq.prepare (maxBlockFrames);
    tapA.prepare (maxBlockFrames);
    tapB.prepare (maxBlockFrames);
    mixer.prepare (maxBlockFrames);
    compressorAndTone.prepare (maxBlockFrames);
}

void RenderChain::read (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t n)
{
    if (count <= 0 || n <= 0)
        return;

    const auto own = std::min (n, numChannels);
    loudnessGain (start, count, channels, own);

    for (auto c = own; c < n; ++c)
        std::memset (channels[c], 0, sizeof (float) * (size_t) count);

    applyPauseMask (start, count, channels, own);
}

PartReach RenderChain::partReach() const noexcept
{
    // The pause-only mask weighs each sample by position and adds nothing.
    PartReach reach = 0;
    for (const auto stage : { clickRepair.partReach(), plosives.partReach(), humRemoval.partReach(),
                              noiseReverb.partReach(), deEss.partReach(), consonants.partReach(),
                              breaths.partReach(), bleedMute.partReach(), tapA.partReach(),
                              separation.partReach(), tapB.partReach(), eq.partReach(),
                              compressorAndTone.partReach(), mixer.partReach(), loudnessGain.partReach() })
        reach = followedBy (reach, stage);
    return reach;
}

std::int64_t RenderChain::lookBack() const noexcept
{
    // A stage asks the one before it for its look-back before the stretch it
    // was asked for, so the look-backs add up along the signal. The others
    // read nothing before a position, or read their context afresh on every
    // read, in order or not.
    return plosives.lookBack() + noiseReverb.lookBack() + consonants.lookBack() + breaths.lookBack()
         + separation.lookBack() + eq.lookBack() + compressorAndTone.lookBack();
}

void RenderChain::setPauseMask (std::vector<float> mask, std::int32_t blockLength)
{
    pauseMask = std::move (mask);
    maskBlockLength = std::max<std::int32_t> (blockLength, 1);
}

void RenderChain::applyPauseMask (std::int64_t start, std::int32_t count, float* const* channels,
                                  std::int32_t n) const noexcept
{
    if (pauseMask.empty())
        return;

    // Each weight sits at the centre of its block; between centres the weight
    // moves linearly, beyond the outer centres it stays at the outer weight.
    const auto blockLength = (double) maskBlockLength;
    const auto last = (std::int64_t) pauseMask.size() - 1;
    const auto weightOf = [&] (std::int64_t k) { return pauseMask[(size_t) std::clamp<std::int64_t> (k, 0, last)]; };

    for (std::int32_t i = 0; i < count; ++i)
    {
        const auto x = ((double) (start + i) - 0.5 * blockLength) / blockLength;
        const auto k = (std::int64_t) std::floor (x);
        const auto w0 = weightOf (k);
        const auto w = (float) (w0 + (weightOf (k + 1) - w0) * (x - (double) k));
        for (std::int32_t c = 0; c < n; ++c)
            channels[c][i] *= w;
    }
}

std::unique_ptr<RenderChain> buildRenderChain (BlockReader source, double sampleRate, std::int32_t numChannels,
                                               std::int64_t sourceLength, const RenderSettings& settings,
                                               ListenTarget listen)
{
    return std::make_unique<RenderChain> (source, sampleRate, numChannels, sourceLength, settings, listen);
}
