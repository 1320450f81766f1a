#pragma once

#include "analysis/CleanupFeatures.h"
#include "model/SpeechMask.h"

#include <cstdint>
#include <vector>

//==============================================================================
/*
    Two weightings on the frame grid of the clean-up features (one frame per
    level block) that tell the processing where the speaker talks.

    A frame is speech when the speech mask marks its block; without a mask,
    when its level reaches max(loud level - 16 dB, quiet level + 12 dB). A
    frame beyond the end of the mask counts as a pause.
*/

/** 0 on speech, rising to 1 a given time away from it: what plays while the
    hum, noise or reverb tool is listened to, and where the noise reduction
    goes all the way to its floor and the tone notches work.

    With a ramp of W frames (the ramp in frames, rounded, at least 3, else 2),
    a frame d frames from the nearest speech frame weighs clamp((d - 1) / W, 0, 1).
    A recording without speech weighs 1 everywhere.

    @param features     the clean-up analysis (its levels, level percentiles, rate and hop)
    @param speechMask   one byte per level block, 1 while talking; may be null
    @param rampSeconds  how long the weight takes to rise
    @returns one weight per feature frame
*/
std::vector<float> pauseOnlyMask (const vellora::CleanupFeatures& features, const SpeechMask& speechMask,
                                  double rampSeconds);

/** 1 while the speaker talks and for three quarters of the room's
    reverberation time after each word, then falling linearly to 0 at the full
    reverberation time: where the de-reverberation works. 0 before the first
    word and everywhere in a recording without speech.

    @param features     the clean-up analysis
    @param roomSeconds  the room's reverberation time, taken within 0.1 .. 3 s
    @param speechMask   one byte per level block, 1 while talking; may be null
    @returns one weight per feature frame
*/
std::vector<float> reverbTailMask (const vellora::CleanupFeatures& features, double roomSeconds,
                                   const SpeechMask& speechMask);
