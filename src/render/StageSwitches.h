#pragma once

#include "render/ListenTarget.h"
#include "render/OutputMixer.h"
#include "render/RenderSettings.h"

#include <cstdint>

//==============================================================================
/**
    Which stages of a render chain work, and which play only what they work
    on, for one snapshot and one listen target: the listen rule.

    A stage works when its tool is on and the listened stage is not before it;
    every stage after the listened one is bypassed, loudness control is off
    and the output mix is neutral while any tool is listened to. The marked-
    event stages (clicks, plosives, consonants, breaths), listened to with
    their tool off, still play their marked events, unprocessed. At the shared
    position 4, listening to consonants keeps the de-esser working while
    listening to sibilance bypasses the consonant stage.

    These are the listen rule's part of each switch; a stage that also needs
    an analysis (a map, a track, a curve, the clean-up features) works only
    when that is present as well.
*/
struct StageSwitches
{
    bool clickRepairOn = false;      /**< Click repair works: its tool is on and not bypassed. */
    bool clickRepairListen = false;  /**< Click repair plays only the marked clicks. */
    bool plosivesOn = false;         /**< Plosive reduction works. */
    bool plosivesListen = false;     /**< Plosive reduction plays only its marked events. */
    bool humOn = false;              /**< Hum removal keeps its on flag. */
    bool noiseAllowed = false;       /**< The noise part of the noise and de-reverb stage may work. */
    bool reverbAllowed = false;      /**< The de-reverb part of the noise and de-reverb stage may work. */
    bool deEssOn = false;            /**< The de-esser keeps its on flag. */
    bool deEssListen = false;        /**< The de-esser plays only what it takes out. */
    bool consonantsOn = false;       /**< Consonant softening works. */
    bool consonantsListen = false;   /**< Consonant softening plays only its marked events. */
    bool breathsOn = false;          /**< Breath reduction works. */
    bool breathsListen = false;      /**< Breath reduction plays only its marked events. */
    bool bleedOn = false;            /**< The bleed mute keeps its on flag. */
    bool bleedListen = false;        /**< The bleed mute plays only the muted stretches. */
    bool eqAllowed = false;          /**< The EQ stage may work (the listened position is not before it). */
    bool eqListen = false;           /**< The EQ stage plays only what it changes (eq, mush or boxiness listened to). */
    bool compressorAllowed = false;  /**< The compressor may work (its tool on or listened to, and not bypassed). */
    bool compressorListen = false;   /**< The compressor plays only what it changes. */
    bool toneAllowed = false;        /**< The tone shaping may work. */
    bool toneListen = false;         /**< The tone shaping plays only what it changes. */
    float voiceGain = 1.0f;          /**< Output mix: gain of the processed sound. */
    float backgroundGain = 0.0f;     /**< Output mix: gain of what the repairs took out. */
    float musicGain = 1.0f;          /**< Output mix: gain of what the separation took out. */
    OutputMixer::Mode mixMode = OutputMixer::normal; /**< What the output mix plays. */
    bool loudnessOn = false;         /**< Loudness control may work (it also needs a leveler curve). */
    bool pauseOnly = false;          /**< Only the pauses are heard (hum, noise or reverb listened to). */
};

/** Applies the listen rule to a snapshot. */
StageSwitches stageSwitchesFor (const RenderSettings& settings, ListenTarget listen) noexcept;
