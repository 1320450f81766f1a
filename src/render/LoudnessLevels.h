#pragma once

#include "analysis/LoudnessMeasurement.h"
#include "model/EditPlan.h"
#include "render/RenderSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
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

/** The high-pass of the level analysis the loudness jobs run, Hz. */
inline constexpr float loudnessJobCutoffHz = 80.0f;

/** Opens one more reader of the recording being measured, or gives null. */
using LoudnessReaderOpener = std::function<std::unique_ptr<juce::AudioFormatReader>()>;

/** Threads worth measuring with on this computer: every processor this program may use. */
int loudnessMeasureThreads();

/** Reads the whole recording through a render chain built from the settings
    (no tool listened to) and measures it in level blocks: in parts side by
    side when the chain allows it, else in order, the same values either way.

    @param openReader  opens a reader of the recording, once for each thread that reads
    @param settings    what the chain does; the caller passes it with loudness control off
    @param shouldStop  asked once per block read; true gives up
    @param threads     the most threads to measure with (at least 1)
    @returns the per-block values, or nothing when told to stop or when no reader opens
*/
std::optional<LoudnessLevels> measureProcessedLevels (const LoudnessReaderOpener& openReader,
                                                      const RenderSettings& settings,
                                                      const std::function<bool()>& shouldStop,
                                                      int threads = loudnessMeasureThreads());

/** Renders the edited result as the export writes it (the plan's sections
    with their gains and fades, through a chain built from the settings) and
    measures its loudness, every block counting: in parts side by side when
    the chain allows it, else in order, the same figures either way.

    @param openReader  opens a reader of the recording, once for each thread that renders
    @param settings    what the chain does, loudness control included
    @param plan        the edit plan, as export makes it
    @param shouldStop  asked once per block rendered; true gives up
    @param threads     the most threads to measure with (at least 1)
    @returns the measurement (gated when the settings' targets ask for it), or
             nothing when told to stop or when no reader opens
*/
std::optional<vellora::LoudnessMeasurement> measureRenderedLoudness (const LoudnessReaderOpener& openReader,
                                                                     const RenderSettings& settings,
                                                                     const EditPlan& plan,
                                                                     const std::function<bool()>& shouldStop,
                                                                     int threads = loudnessMeasureThreads());
