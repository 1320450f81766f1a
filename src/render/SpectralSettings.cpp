/*
 * Builds the record for each of the three spectral stages from the render settings and the listen
 * target. Each builder starts from a default record and switches a part on only where its clean
 * block enables it. The noise and EQ builders also keep a part off while the listen target's stage
 * position lies before their stage. Listening to a single tool runs that tool alone. The
 * tone-notch helpers make the bell notches at the hum removal's other tones, both for the EQ stage
 * and for the response drawn on a spectrum chart.
 */
#include "render/SpectralSettings.h"

#include "render/EqFixes.h"
#include "render/RenderSettings.h"
#include "render/VoiceShape.h"

#include <algorithm>

namespace
{
constexpr double lowestToneHz = 20.0;
constexpr double toneNotchDb = -15.0;
constexpr double toneNotchQPerHz = 1.0 / 40.0, toneNotchLeastQ = 2.0;
// Compared with stagePositionOf(listen): a listen target whose position is below a stage's
// position leaves that stage switched off.
constexpr std::int32_t noisePosition = 3, eqPosition = 7;

bool listensToEqTool (ListenTarget listen) noexcept
{
    return listen == listenEq || listen == listenMush || listen == listenBoxiness;
}
} // namespace

SpectralSettings noiseReverbSettingsFor (const RenderSettings& settings, ListenTarget listen)
{
    SpectralSettings s;
    const auto& noiseBlock = settings.clean[cleanNoise];
    const auto& reverbBlock = settings.clean[cleanReverb];
    s.noiseAmount = noiseBlock.A;
    s.reverbAmount = reverbBlock.A;
    s.room = reverbBlock.B;
    s.speechMask = settings.speechMask;

    // Noise reduction also needs cleanup features with a non-empty noise power; without features
    // it stays off whatever the block says.
    const auto noise = noiseBlock.On && settings.cleanupFeatures != nullptr
                    && ! settings.cleanupFeatures->noisePower.empty() && noiseBlock.A > 0.0f;
    const auto reverb = reverbBlock.On && reverbBlock.A > 0.0f;

    // Listening to noise or to reverb runs that part alone. Any other target runs both parts only
    // when its position is 3 or more, and none below that.
    if (listen == listenNoise)
        s.noiseOn = noise;
    else if (listen == listenReverb)
        s.reverbOn = reverb;
    else if (stagePositionOf (listen) >= noisePosition)
    {
        s.noiseOn = noise;
        s.reverbOn = reverb;
    }
    return s;
}

SpectralSettings separationSettingsFor (const RenderSettings& settings, ListenTarget listen)
{
    SpectralSettings s;
    const auto& map = settings.musicMap;
    // The map is kept only when music was found and either the music is listened to, or nothing is
    // and the music gain differs from 1 or a voice tool is active. Otherwise musicMap stays null.
    if (map != nullptr && map->found
        && (listen == listenMusic
            || (listen == listenNone && (settings.musicGain != 1.0f || settings.voiceToolsActive()))))
        s.musicMap = map;
    return s;
}

SpectralSettings eqSettingsFor (const RenderSettings& settings, ListenTarget listen)
{
    SpectralSettings s;
    const auto position = stagePositionOf (listen);
    const auto listening = listensToEqTool (listen);
    const auto* features = settings.cleanupFeatures.get();

    const auto shape = compareWithReferenceSpectrum (features, settings.clean[cleanEq]);
    s.shapeGainsDb = shape.gainsDb;
    s.shapeHighPassHz = shape.highPassHz;
    // The voice shape needs the comparison to be on, the EQ block on (or EQ listened to), and a
    // listen position at or past the EQ stage.
    s.eqOn = shape.on && (settings.clean[cleanEq].On || listen == listenEq) && position >= eqPosition;
    // While mush or boxiness is listened to, the voice shape is cleared as well, so only that
    // tool's bands shape the curve.
    if (! s.eqOn || (listening && listen != listenEq))
    {
        s.eqOn = false;
        s.shapeGainsDb = {};
        s.shapeHighPassHz = 0.0f;
    }

    if (position >= eqPosition)
    {
        const auto fixes = recommendEq (features, settings.clean[cleanMush]);
        // A fix joins when exactly its tool is listened to, or when no EQ tool is listened to and
        // its own block is on.
        if (fixes.active && (listening ? listen == listenMush : settings.clean[cleanMush].On))
            s.fixBands.insert (s.fixBands.end(), fixes.bands.begin(), fixes.bands.end());

        const auto resonance = findResonance (features, settings.clean[cleanBoxiness], RenderSettings::boxinessLowHz,
                                              RenderSettings::boxinessHighHz, RenderSettings::boxinessCount);
        if (resonance.active && (listening ? listen == listenBoxiness : settings.clean[cleanBoxiness].On))
            s.fixBands.insert (s.fixBands.end(), resonance.bands.begin(), resonance.bands.end());

        // The speech mask is copied so the stage can keep the notches to the pauses.
        if (settings.hum.on && ! listening)
        {
            s.toneNotches = makeToneNotches (settings.hum.otherToneHz);
            s.speechMask = settings.speechMask;
        }
    }

    // Fix bands alone switch the EQ on, even when the voice shape is off.
    s.eqOn = s.eqOn || ! s.fixBands.empty();
    return s;
}

std::vector<EqBand> makeToneNotches (const std::vector<double>& toneHz)
{
    std::vector<EqBand> notches;
    for (const auto f : toneHz)
        if (f > lowestToneHz)
            notches.push_back ({ (float) f, (float) std::max (f * toneNotchQPerHz, toneNotchLeastQ),
                                 (float) toneNotchDb, EqBand::bell });
    return notches;
}

void addToneNotchResponse (std::vector<float>& spectrumDb, double binHz, const std::vector<double>& toneHz)
{
    constexpr double lowestDb = -200.0;
    const auto notches = makeToneNotches (toneHz);
    // Bin 0 is never changed, so a spectrum of fewer than two bins is left as it is.
    if (notches.empty() || spectrumDb.size() < 2)
        return;

    for (std::size_t i = 1; i < spectrumDb.size(); ++i)
    {
        double gain = 0.0;
        for (const auto& notch : notches)
            gain += notch.gainAt ((double) i * binHz);
        // Both the summed gain and the result are held at -200 dB or above.
        spectrumDb[i] = (float) std::max ((double) spectrumDb[i] + std::max (gain, lowestDb), lowestDb);
    }
}
