#pragma once

#include "model/EditPlan.h"
#include "render/ExportOptions.h"
#include "render/ExportRenderer.h"
#include "render/ExportProgress.h"
#include "render/RecordingAsOpened.h"
#include "render/RenderSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

//==============================================================================
/** The verdict of reading an export back from disk. Counters of samples count
    each channel's sample; counters of frames count frames.
*/
struct ExportCheckResult
{
    bool passed = false;                  /**< Nothing wrong was found. */
    juce::String report;                  /**< The report for the user, a failure message, or "cancelled". */
    std::int64_t renderMismatches = 0;    /**< Samples read back that differ from a fresh render. */
    std::int64_t keptSamplesChecked = 0;  /**< Frames of kept audio compared with the recording. */
    std::int64_t keptMismatches = 0;      /**< Kept samples further from the recording than the tolerance. */
    std::int64_t pauseSamplesChecked = 0; /**< Frames of muted pauses checked. */
    std::int64_t pauseNonSilent = 0;      /**< Samples in the muted pauses that are not exactly 0.0. */
    std::int64_t clippedSamples = 0;      /**< Samples the renderer clamped to full scale. */
    float truePeakDb = -100.0f;           /**< Loudest true peak of the file, dBTP; -100 below 0.00001 or when not measured. */
};

/** Reads an export back from disk and proves, sample by sample, that it is
    what the export was meant to be, then writes the report.

    In this order it checks: that the file's rate, channels, depth, sample
    format and length are the export's; that every sample equals a fresh
    render of the same export (dither included); and, when the export is a
    plain copy of the recording (no stage changes a sample, no rate
    conversion, no mixing or pan), that every kept sample is the recording's
    sample times its section's gain within what the bit depth allows, and
    that every sample of the muted pauses is exactly zero. On the way it
    measures the file's loudest true peak.

    A kept sample is compared with the recording's value limited to what an
    integer export can hold: its largest code either way, since the most
    negative code is never written. Clipped speech holds full-scale samples
    (-32768 in a 16-bit recording, beyond 1.0 in a float one); their copy is
    right, and the clipping is told in the report's note instead.

    A 16-bit export of a recording of at most 16 integer bits, without
    section gains, is held to the exact tolerance: its untouched samples lie
    on 16-bit steps already, and the quantiser gives such samples no dither.

    Called on the export's thread. Rendered in one run, the file is read back
    and compared on a thread of its own while the next block is rendered;
    rendered in parts, each part reads back and compares its own stretch of
    the file with a reader of its own. A
    plain copy's kept audio is compared with the recording on a third
    thread at the same time. Every reader, renderer and thread it makes is
    released or ended on every path, and the progress callback is only
    called on the calling thread. The file is never changed or deleted.

    What can't be read is said, and never counted as samples that differ:
    a failed read of the saved file gives "Check failed: couldn't read the
    saved file back.", and a failed read of the recording, or a recording
    changed on disk since it was opened, a failure that names it
    (RecordingAsOpened::checkFailure()). The comparison stops at the next
    block after a failed read.

    @param recording      the opened recording, as it was opened
    @param saved          the file the export wrote
    @param plan           the export's edit plan
    @param settings       the processing snapshot the export was made with
    @param options        what the export was to be
    @param progress       told the fraction done: up to 0.75 while comparing with
                          the render, then up to 1 while comparing the kept
                          audio; false stops the check ("cancelled")
    @param mostParts      the most parts rendered at once on this computer's
                          cores, where the export allows it; 1 renders it in one run
*/
ExportCheckResult checkSavedFile (RecordingAsOpened& recording,
                                  const juce::File& saved,
                                  const EditPlan& plan,
                                  const RenderSettings& settings,
                                  const ExportOptions& options,
                                  const ExportProgress& progress,
                                  int mostParts = ExportRenderer::mostParts);

/** checkSavedFile() against the recording at a name as it is now: for a
    caller that holds no opened recording.

    @param formatManager  opens the recording
*/
ExportCheckResult checkSavedFile (juce::AudioFormatManager& formatManager,
                                  const juce::File& recording,
                                  const juce::File& saved,
                                  const EditPlan& plan,
                                  const RenderSettings& settings,
                                  const ExportOptions& options,
                                  const ExportProgress& progress,
                                  int mostParts = ExportRenderer::mostParts);
