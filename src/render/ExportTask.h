#pragma once

#include "model/EditPlan.h"
#include "render/ExportOptions.h"
#include "render/ReadBackCheck.h"
#include "render/RenderSettings.h"
#include "storage/OpenedFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

//==============================================================================
/** Everything one export needs, handed to its job by value. */
struct ExportRequest
{
    juce::File recording;          /**< The opened recording's name; only ever read. */
    std::shared_ptr<const OpenedFile> opened; /**< The recording as it was opened, held open: what the export reads.
                                                   When null, the file at `recording` is read as it is when the export starts. */
    juce::File target;             /**< The WAV file to write. */
    EditPlan plan;                 /**< The export's edit plan. */
    double recordingRate = 0.0;    /**< The recording's sample rate, Hz. */
    std::int32_t recordingChannels = 0; /**< The recording's channel count. */
    ExportOptions options;         /**< What the export is to be. */
    RenderSettings settings;       /**< The processing snapshot. */
    juce::String toolSummary;      /**< One line per tool at work, joined with line breaks; may be empty. */
    juce::String loudnessSummary;  /**< The loudness line of the report; may be empty. */
};

/** What the user is told once an export has ended. */
struct ExportReport
{
    bool show = false;     /**< False when nothing is to be shown (the export was cancelled). */
    bool warning = false;  /**< Warning icon; otherwise the information icon. */
    juce::String title;    /**< The alert window's title. */
    juce::String message;  /**< The alert window's message. */
};

//==============================================================================
/**
    One export from start to end, without any window: it writes the WAV file
    (writeEditedWav), reads it back and checks it (checkSavedFile), and then
    words the outcome for the user.

    The progress runs from 0 to 0.5 while writing and from 0.5 to 1 while
    checking. A stop asked for while writing leaves no file behind and
    nothing is shown. Asked for while checking, the new file has already
    replaced the target and stays: the user is told that it was saved but
    its check was not finished.

    `run` is called once, on the export's own thread (the window that shows
    its progress calls it); `makeReport` afterwards, on the message thread.
    Not copyable.
*/
class ExportTask
{
public:
    /** @param formatManager  opens the recording and the saved file; must outlive the task
        @param request        what to export
    */
    ExportTask (juce::AudioFormatManager& formatManager, ExportRequest request);

    /** Runs both phases.
        @param showStatus  told "Saving..." and then "Checking the saved file..."
        @param progress    told the progress (0 to 1) once per block; returns false to stop
    */
    void run (const std::function<void (const juce::String&)>& showStatus,
              const std::function<bool (double)>& progress);

    /** The outcome in the user's words. Nothing to show when the export was
        stopped (or failed after the user pressed Cancel) before the new file
        was in place; once it is, there is always a report: "Saved, but not
        checked" when the check was stopped, else the check's outcome.
    */
    ExportReport makeReport (bool userPressedCancel) const;


    /** The writing phase's message: empty on success (the new file is at the
        target, also when its check was stopped), "cancelled", or a failure.
    */
    const juce::String& getWriteResult() const noexcept { return writeResult; }

    /** The check's verdict (initial values until the check has run). */
    const ExportCheckResult& getCheckResult() const noexcept { return checkResult; }

    /** What is exported. */
    const ExportRequest& getRequest() const noexcept { return request; }

private:
    juce::AudioFormatManager& formatManager;
    ExportRequest request;
    juce::String writeResult;
    ExportCheckResult checkResult;

    ExportTask (const ExportTask&) = delete;
    ExportTask& operator= (const ExportTask&) = delete;
};
