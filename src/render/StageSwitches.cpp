/*
 * Turns one settings snapshot and one listen target into per-stage switches by comparing each
 * stage's place with p, the position stagePositionOf gives the listen target. A stage's on flag
 * combines its tool setting with that comparison, and its listen flag marks the one stage heard
 * alone. The output gains, mix mode and loudness switch depend on whether anything is listened to.
 */
#include "render/StageSwitches.h"

StageSwitches stageSwitchesFor (const RenderSettings& settings, ListenTarget listen) noexcept
{
    const auto p = stagePositionOf (listen);
    const auto& clean = settings.clean;
    StageSwitches s;

    // The strict p > 0 bypasses the stage unless the listened position is past it or it is the
    // stage listened to; the listen flag is set whether or not the tool is on.
    s.clickRepairOn = clean[cleanClicks].On && (p > 0 || listen == listenClicks);
    s.clickRepairListen = listen == listenClicks;

    s.plosivesOn = clean[cleanPlosives].On && (p > 1 || listen == listenPlosives);
    s.plosivesListen = listen == listenPlosives;

    // The hum is heard through the pauses, so the stage has no listen flag.
    s.humOn = settings.hum.on && p >= 2;

    // Listening to noise or to reverb runs that one part of the stage alone.
    s.noiseAllowed = listen == listenNoise || (listen != listenReverb && p >= 3);
    // Listening to reverb makes noiseAllowed false, since neither clause holds, and reverbAllowed
    // true; listening to noise does the reverse.
    s.reverbAllowed = listen == listenReverb || (listen != listenNoise && p >= 3);

    s.deEssOn = settings.sibilance.on && p >= 4;
    s.deEssListen = listen == listenSibilance;

    // p > 4 here against p >= 4 for the de-esser is what makes the two stages at position 4
    // differ.
    s.consonantsOn = clean[cleanConsonants].On && (p > 4 || listen == listenConsonants);
    s.consonantsListen = listen == listenConsonants;

    s.breathsOn = clean[cleanBreaths].On && (p > 5 || listen == listenBreaths);
    s.breathsListen = listen == listenBreaths;

    s.bleedOn = settings.bleed.on && p >= 6;
    s.bleedListen = listen == listenBleed;

    s.eqAllowed = p >= 7;
    s.eqListen = listen == listenEq || listen == listenMush || listen == listenBoxiness;

    // Listening to the compressor or to the tone shaping lets it work even with its tool off.
    s.compressorAllowed = (clean[cleanCompressor].On || listen == listenCompressor) && p >= 8;
    s.compressorListen = listen == listenCompressor;

    s.toneAllowed = (clean[cleanTone].On || listen == listenTone) && p >= 9;
    s.toneListen = listen == listenTone;

    // Any listen target hears the processed sound alone, unmixed.
    if (listen == listenNone)
    {
        // Otherwise the defaults stay: voice and music at 1, background at 0.
        s.voiceGain = settings.voiceGain;
        s.backgroundGain = settings.backgroundGain;
        s.musicGain = settings.musicGain;
    }
    s.mixMode = listen == listenBackground ? OutputMixer::backgroundOnly
              : (listen == listenMusic ? OutputMixer::musicOnly : OutputMixer::normal);

    s.loudnessOn = settings.loudness.on && listen == listenNone;
    // The hum, noise and reverb targets are heard only in the pauses.
    s.pauseOnly = listen == listenHum || listen == listenNoise || listen == listenReverb;
    return s;
}
