#pragma once

#include "analysis/CleanupFeatures.h"
#include "model/CleanToolSettings.h"
#include "render/CompressorParams.h"
#include "render/EqFixes.h"
#include "render/VoiceShape.h"

#include <juce_core/juce_core.h>

#include <memory>

//==============================================================================
/**
    What a voice tool's panel tells the user about this recording: whether the
    tool has something to apply, and a sentence on what it found or would do.
*/
struct VoiceToolDescription
{
    bool ready = false; /**< The tool, switched on, would change the sound. */
    juce::String text;  /**< Empty when the tool has nothing to say (yet). */
};

/** The description of one of the voice tools: "Shape the voice" (cleanEq),
    the compressor, the tone shaping, the EQ fixes and the boxiness cut.

    EQ, EQ fixes and boxiness speak only once the clean-up analysis is in;
    the compressor and the tone shaping whenever their parameters are on
    (set by hand they need no analysis). Any other tool id gets an empty,
    not ready description. Pure; any thread but the audio thread.

    @param cleanToolId  the clean tool's id, 0 to numCleanTools - 1
    @param features     the clean-up analysis; may be null
    @param block        the tool's settings
*/
VoiceToolDescription getVoiceToolDescription (std::int32_t cleanToolId,
                                              const std::shared_ptr<const vellora::CleanupFeatures>& features,
                                              const CleanToolSettings& block);

//==============================================================================
// The sentences themselves, from the records the tools work out.

/** A frequency as the descriptions write it: "315 Hz" under 1 kHz (rounded),
    "3.2 kHz" from 1 kHz on (one decimal).
*/
juce::String describeFrequency (double hz);

/** "Lower voice (120 Hz). Suggested: less muddiness (-3.0 dB at 315 Hz),
    more presence (+2.0 dB at 3.2 kHz)." A cut is named from -0.5 dB on and a
    lift from +0.5 dB on; with neither the curve is "already close, only a
    high-pass". The voice counts as higher from 160 Hz on.
    @param medianPitchHz  the voice's median pitch; 0 or below when unknown
*/
juce::String describeVoiceShape (const VoiceShape& shape, float medianPitchHz);

/** "Set for this voice: threshold -30 dB, ratio 4.0:1, make-up +2.0 dB." */
juce::String describeCompressor (const CompressorParams& params);

/** The EQ fixes' verdict on the low mids: the voice type and pitch, then how
    far past muddy the voice is and the cut at the deepest band, or how far
    short of muddy it stays.
*/
juce::String describeEqFixes (const EqFixes& fixes);

/** The boxiness cut's verdict: the resonance that stands out, a second one
    when it is cut too, and the depth of the first cut; or that none stands out.
*/
juce::String describeBoxiness (const EqFixes& resonances);
