#pragma once

#include "model/EditPlan.h"
#include "render/ExportOptions.h"
#include "render/ExportRenderer.h"
#include "render/ExportProgress.h"
#include "render/RecordingAsOpened.h"
#include "render/RenderSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** The result text of an export phase that was told to stop. */
inline constexpr const char* exportCancelledText = "cancelled";

/** Writes one export to a WAV file: opens the recording with its own reader,
    renders the edit with an ExportRenderer and streams every block into the
    file, asking the progress callback before each block.

    The export is made of the recording as it was opened, read whole
    (RecordingAsOpened), or it fails before its new file takes the target's
    place, saying why in the user's words and naming the recording: the
    recording changed on disk after it was opened (looked at before
    anything is written and again once every block is in), or a read of it
    failed (the export stops at the next block), never written as silence.

    The file is written beside the target under a temporary name, readable
    by its owner alone and written through the descriptor that created it,
    and moved over the target only once it is complete: every byte flushed
    to disk without an error, the file's size on disk exactly the end of its
    data as its header gives it, and the header read back with the right
    length. A failure or a stop therefore leaves the target as it was
    (absent, or the previous file) and removes the temporary file, wherever
    its folder has gone: there is never a partial or empty file at the
    target's path. A failure says what happened: "Writing failed (is the
    disk full?)" for a full disk, the file system's own text for any other
    error, and that the folder was removed or moved when it was. The
    finished file takes the target's place as every save does
    (saveSafely()): never after removing the old one, keeping its
    permission bits, owner, group and extended attributes, and where the
    folder's file system can't replace a file in one step the export fails
    with a message saying so and the old file stays. A target that is a link
    stays one: the file it leads to is replaced. A target this user may not
    write is refused before anything is rendered, and one that is the
    recording itself (by path or by identity, or the very file opened under
    whatever name it has now) is refused and never touched.
    The temporary name is short (ShortTemporaryFile), so any target name the
    file system allows can be written; temporary files that an earlier
    export or save left behind when the program was killed are removed from
    the target's folder afterwards, while those that a save or an export is still
    writing (each holds a lock on its own) are left alone.

    Called on the export's thread. Rendered in one run, a thread of its own
    writes each block to the file while the next one is rendered; rendered in
    parts, each part writes its blocks at their own place in the file (every
    frame takes the same bytes). Everything it opens or starts is released or
    ended before it returns.

    @param recording      the opened recording; only ever read
    @param target         the WAV file to write; its folder must exist
    @param plan           the export's edit plan
    @param progress       told the fraction of the timeline rendered before each
                          block (1.0 for an empty one); false stops the export
    @param settings       the processing snapshot
    @param options        what the export is to be
    @param mostParts      the most parts rendered at once on this computer's
                          cores, where the export allows it; 1 renders it in one run
    @returns empty on success, exportCancelledText when the progress callback
             stopped it, otherwise a message for the user
*/
juce::String writeEditedWav (RecordingAsOpened& recording,
                             const juce::File& target,
                             const EditPlan& plan,
                             const ExportProgress& progress,
                             const RenderSettings& settings,
                             const ExportOptions& options,
                             int mostParts = ExportRenderer::mostParts);

/** writeEditedWav() of the recording at a name as it is now: for a caller
    that holds no opened recording.

    @param formatManager  opens the recording
*/
juce::String writeEditedWav (juce::AudioFormatManager& formatManager,
                             const juce::File& recording,
                             const juce::File& target,
                             const EditPlan& plan,
                             const ExportProgress& progress,
                             const RenderSettings& settings,
                             const ExportOptions& options,
                             int mostParts = ExportRenderer::mostParts);
