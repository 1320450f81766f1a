#pragma once

#include "model/LoudnessTargets.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

//==============================================================================
/** A named set of loudness targets: a delivery standard, or one the user saved. */
struct LoudnessPreset
{
    juce::String name;       /**< Shown in the preset choice. */
    LoudnessTargets targets; /**< The targets it sets; its on flag and the leveler's limits are not part of it. */
};

/** The built-in delivery presets, in order, made from the current targets
    with only the integrated loudness and the true peak replaced:
    "ATSC A/85: -24 LKFS, -2 dBTP", "EBU R128: -23 LUFS, -1 dBTP",
    "Podcast: -16 LUFS, -1 dBTP", "Podcast mono: -19 LUFS, -1 dBTP".
*/
std::vector<LoudnessPreset> builtInLoudnessPresets (const LoudnessTargets& current);

/** The user presets of a "loudnessPresets" element (any root name): one per
    child `Preset` with a non-empty `name`, in order. Each target starts at its
    default and takes the attribute when present; numbers are taken only when
    they are finite ("nan" or "inf" keep the default, so no NaN can reach the
    leveler), and are not clamped (the sliders limit them when applied).
*/
std::vector<LoudnessPreset> readLoudnessPresets (const juce::XmlElement& element);

/** The "loudnessPresets" element of a list of presets: `LoudnessPresets` with
    one `Preset` child each, attributes name, integrated, truePeak,
    shortTermOn, momentary, shortTerm, tolerance, evenOut, gate, tameStrays,
    strayDb (flags as 0 and 1).
*/
std::unique_ptr<juce::XmlElement> makeLoudnessPresetsElement (const std::vector<LoudnessPreset>& presets);
