#pragma once

#include "analysis/CleanupFeatures.h"
#include "model/CleanToolSettings.h"
#include "render/ThirdOctaveLevels.h"

//==============================================================================
/**
    The voice-shaping EQ curve of the "Shape the voice" tool: a gain at each
    third-octave centre and a high-pass corner, with its deepest cut and
    biggest boost for the tool's description.

    A default shape is flat, without a high-pass, and off.
*/
struct VoiceShape
{
    bool on = false;              /**< The curve changes the sound: a high-pass, or a gain beyond +-0.05 dB. */
    ThirdOctaveArray gainsDb {};  /**< Gain at each of thirdOctaveCentres, dB. */
    float highPassHz = 0.0f;      /**< High-pass corner, Hz; 0 for none. */
    float deepestCutHz = 0.0f;    /**< Centre of the most negative gain; 0 when no gain is negative. */
    float deepestCutDb = 0.0f;    /**< The most negative gain; 0 when no gain is negative. */
    float biggestBoostHz = 0.0f;  /**< Centre of the largest positive gain; 0 when no gain is positive. */
    float biggestBoostDb = 0.0f;  /**< The largest positive gain; 0 when no gain is positive. */
};

/** The shape of a typical speech spectrum in dB at the third-octave centres,
    for lower voices (median pitch unknown or under 160 Hz) or higher ones;
    only differences between bands matter.
*/
const ThirdOctaveArray& referenceSpeechCurve (bool higherVoice) noexcept;

/** The voice-shaping curve for a recording and the tool's block.

    Set by hand, the gains are the block's first 26 values (clamped to +-18 dB)
    and the high-pass its value 26 (none under 20 Hz, at most 400 Hz).
    Otherwise the voice's long-term spectrum is brought towards the reference
    speech curve, level-matched over 250 Hz to 4 kHz: below the voice's pitch
    only half-depth cuts, no boost in a band less than 12 dB over the room
    noise, at most +1 dB above 12 kHz, smoothed twice across bands, limited to
    -8 .. +4 dB and scaled by the Amount (A, %); the Body (B, dB around
    250 Hz) and Presence (C, dB from 1.5 kHz up) are added on top. Pure; any
    thread.

    @param features  the clean-up analysis; may be null (then only Body and Presence shape)
    @param block     the tool's settings
*/
VoiceShape compareWithReferenceSpectrum (const vellora::CleanupFeatures* features, const CleanToolSettings& block);

/** Fills the deepest cut, the biggest boost (the lower band wins a tie) and
    the on flag from the gains and the high-pass.
*/
void summarizeVoiceShape (VoiceShape& shape) noexcept;
