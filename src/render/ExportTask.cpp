#include "render/ExportTask.h"

#include "model/DisplayText.h"
#include "render/EditedWavWriter.h"
#include "render/ExportFormatText.h"
#include "storage/StoredPath.h"

#include <utility>

namespace
{
constexpr double writingShare = 0.5; // of the progress bar; the check takes the rest
} // namespace

ExportTask::ExportTask (juce::AudioFormatManager& formats, ExportRequest exportRequest)
    : formatManager (formats), request (std::move (exportRequest))
{
}

void ExportTask::run (const std::function<void (const juce::String&)>& showStatus,
                      const std::function<bool (double)>& progress)
{
    const auto status = [&] (const char* text)
    {
        if (showStatus)
            showStatus (text);
    };
    const auto scaled = [&] (double from)
    {
        return ExportProgress ([&progress, from] (double p) { return ! progress || progress (from + p * writingShare); });
    };

    // Both phases read the recording as it was opened, each through readers
    // of its own. The task lets go of it when it ends, whatever the outcome:
    // the finished export is kept until the next, and must not hold a
    // recording the user has since closed (a card could not be unmounted).
    const auto held = request.opened != nullptr ? std::exchange (request.opened, nullptr) : OpenedFile::open (request.recording);
    const auto asOpened = [&] { return std::make_unique<RecordingAsOpened> (formatManager, request.recording, held); };

    status ("Saving...");
    writeResult = writeEditedWav (*asOpened(), request.target, request.plan, scaled (0.0), request.settings, request.options);
    if (writeResult.isNotEmpty())
        return;

    // From here on the new file is at the target, whatever happens next: a
    // stopped check leaves the write result empty, so the user is told.
    status ("Checking the saved file...");
    checkResult = checkSavedFile (*asOpened(), request.target, request.plan, request.settings, request.options,
                                  scaled (writingShare));
}

ExportReport ExportTask::makeReport (bool userPressedCancel) const
{
    ExportReport report;

    if (writeResult.isNotEmpty())
    {
        // Stopped or failed before the new file was in place: the target is as it was.
        if (userPressedCancel || writeResult == exportCancelledText)
            return report;

        report.show = true;
        report.warning = true;
        report.title = "Export failed";
        report.message = writeResult;
        return report;
    }

    // The new file has replaced whatever was at the target, so the user is
    // told, also after a Cancel.
    report.show = true;

    if (checkResult.report == exportCancelledText)
    {
        report.warning = true;
        report.title = "Saved, but not checked";
        report.message = storePath (request.target.getFullPathName()).text + "\n\n"
                         + "The new file is in place, but its check was stopped before it finished, "
                           "so it hasn't been compared with your edit.";
        return report;
    }

    report.warning = ! checkResult.passed;
    report.title = checkResult.passed ? "Saved and checked" : "Saved, but the check FAILED";

    const auto rate = request.recordingRate;
    const auto& plan = request.plan;
    const auto seconds = [rate] (std::int64_t frames) { return rate > 0.0 ? (double) frames / rate : 0.0; };
    const auto exportRate = request.options.sampleRate > 0.0 ? request.options.sampleRate : rate;

    juce::String m;
    m << storePath (request.target.getFullPathName()).text << "\n\n";
    m << "Length " << formatDuration (seconds (plan.outputLength));
    if (plan.outputLength == plan.originalLength)
        m << ", exactly the same as the original (pauses muted)";
    else
        m << ", shortened from " << formatDuration (seconds (plan.originalLength)) << " (pauses cut out)";
    m << "\n" << describeExportFormat (request.options, exportRate, request.recordingChannels);
    m << (exportRate == rate ? juce::String (", as recorded") : ", converted from " + formatSampleRate (rate));
    if (request.toolSummary.isNotEmpty())
        m << "\n" << request.toolSummary;
    if (request.loudnessSummary.isNotEmpty())
        m << "\n" << request.loudnessSummary;
    m << "\n\n" << checkResult.report;

    report.message = m;
    return report;
}
