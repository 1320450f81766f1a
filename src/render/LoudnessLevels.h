#pragma once

#include "analysis/LoudnessMeasurement.h"
#include "model/EditPlan.h"
#include "render/RenderSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <optional>
#include <vector>

//==============================================================================
/**
    The block values of the recording as every tool but loudness control
    makes it sound: what the loudness measurement job hands the main window,
    so that the Before figures and the leveler curve start from the processed
    sound rather than the recording as it was.
*/
struct LoudnessLevels
{
    std::vector<float> truePeaks;      /**< dBTP per level block. */
    std::vector<float> blockLoudness;  /**< K-weighted loudness per level block, LUFS. */
};

/** Frames read per block by both loudness jobs' measurement of the processed recording (fewer when wide). */
inline constexpr std::int32_t processedLevelsBlockFrames = 65536;
/** Frames rendered per block by the check of the rendered result (fewer when wide). */
inline constexpr std::int32_t renderedCheckBlockFrames = 32768;
/** The high-pass of the level analysis the loudness jobs run, Hz. */
inline constexpr float loudnessJobCutoffHz = 80.0f;

/** Reads the whole recording through a render chain built from the settings
    (no tool listened to) and measures it in level blocks.

    @param reader      the job's own reader of the recording
    @param settings    what the chain does; the caller passes it with loudness control off
    @param shouldStop  asked once per block; true gives up
    @returns the per-block values, or nothing when told to stop
*/
std::optional<LoudnessLevels> measureProcessedLevels (juce::AudioFormatReader& reader, const RenderSettings& settings,
                                                      const std::function<bool()>& shouldStop);

/** Renders the edited result as the export writes it (the plan's sections
    with their gains and fades, through a chain built from the settings) and
    measures its loudness, every block counting.

    @param reader      the job's own reader of the recording
    @param settings    what the chain does, loudness control included
    @param plan        the edit plan, as export makes it
    @param shouldStop  asked once per block; true gives up
    @returns the measurement (gated when the settings' targets ask for it), or
             nothing when told to stop
*/
std::optional<vellora::LoudnessMeasurement> measureRenderedLoudness (juce::AudioFormatReader& reader,
                                                                     const RenderSettings& settings,
                                                                     const EditPlan& plan,
                                                                     const std::function<bool()>& shouldStop);
