/*
 * Tests ExportTask, which writes an export, reads it back to check it, and turns the outcome into
 * the report shown to the user. Recorder drives task.run with a status callback and a progress
 * callback, and the progress callback's answer decides whether the run goes on. Progress climbs
 * from 0 and reaches exactly 0.5 where writing ends and checking starts, so a test can stop the
 * task in either phase by the value it sees. After the run, getWriteResult, getCheckResult and
 * makeReport are read. The flag passed to makeReport says whether the user pressed Cancel; the
 * tests show it changes nothing once the outcome is settled.
 */
#include "render/ExportTask.h"

#include "model/DisplayText.h"
#include "support/SpeechExport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vellora::test;

namespace
{

/** Runs a task, noting the statuses and progress values it reports. */
struct Recorder
{
    // Each status string, in the order the run reported it.
    juce::StringArray statuses;
    // Every progress value passed to the callback, including the one that stopped the run.
    std::vector<double> fractions;
    // Returning true here makes the progress callback answer false, which stops the task; by
    // default the run is never stopped.
    std::function<bool (double)> stopWhen = [] (double) { return false; };
    // Lets a test act at the moment a phase starts, as the spoil case does when checking begins.
    std::function<void (const juce::String&)> onStatus = [] (const juce::String&) {};

    // Both lambdas capture this Recorder by reference, so it has to outlive the call to run.
    void operator() (ExportTask& task)
    {
        task.run ([&] (const juce::String& s) { statuses.add (s); onStatus (s); },
                  [&] (double p) { fractions.push_back (p); return ! stopWhen (p); });
    }
};
} // namespace

TEST (ExportTask, WritesChecksAndReports)
{
    TempFolder folder;
    const auto target = folder / "Take 3_vl.wav";
    auto request = speechExportRequest (target, cutLayout);
    request.toolSummary = "Clicks: 12 repaired\nHum: 50 Hz removed";
    request.loudnessSummary = "Loudness: -16 LUFS";
    ExportTask task (testFormats(), request);

    Recorder run;
    run (task);
    // Exactly one status per phase, and nothing after checking.
    EXPECT_EQ (run.statuses, juce::StringArray ({ "Saving...", "Checking the saved file..." }));
    ASSERT_FALSE (run.fractions.empty());
    // Progress never goes backwards across the two phases, and it never passes 1.
    EXPECT_TRUE (std::is_sorted (run.fractions.begin(), run.fractions.end()));
    EXPECT_EQ (run.fractions.front(), 0.0);
    EXPECT_LE (run.fractions.back(), 1.0);
    EXPECT_TRUE (std::find (run.fractions.begin(), run.fractions.end(), 0.5) != run.fractions.end()); // writing ends, checking starts

    // An empty write result means the file was written.
    EXPECT_EQ (task.getWriteResult(), juce::String());
    EXPECT_TRUE (task.getCheckResult().passed);
    const auto report = task.makeReport (false);
    EXPECT_TRUE (report.show);
    EXPECT_FALSE (report.warning);
    EXPECT_EQ (report.title, "Saved and checked");
    // The message is the path, a blank line, the length line, the format line, the tool lines, the
    // loudness line, a blank line and then the check's own report; the length line compares the
    // plan's output length at 48 kHz with the 0:15.5 recording.
    EXPECT_EQ (report.message, target.getFullPathName() + "\n\n"
                                   + "Length " + formatDuration ((double) request.plan.outputLength / 48000.0)
                                   + ", shortened from 0:15.5 (pauses cut out)\n"
                                   + "48 kHz, 24-bit, mono, as recorded\n"
                                   + "Clicks: 12 repaired\nHum: 50 Hz removed\n"
                                   + "Loudness: -16 LUFS\n\n"
                                   + task.getCheckResult().report);
    // A true flag after a completed run still gives the success title.
    EXPECT_EQ (task.makeReport (true).title, "Saved and checked") << "a Cancel that came too late changed nothing";
}

TEST (ExportTask, ReportLinesForLengthAndFormat)
{
    // Ten minutes cut to eight, converted; no tool lines: the format line is
    // followed straight by the blank line and the check's report.
    ExportRequest r;
    r.target = juce::File ("/tmp/out.wav");
    r.recordingRate = 44100.0;
    r.recordingChannels = 2;
    // 600 s at 44.1 kHz is 26,460,000 samples, which the report shows as 10:00.0; 480 s shows as
    // 8:00.0.
    r.plan.originalLength = 600 * 44100;
    r.plan.outputLength = 480 * 44100;
    // A 48 kHz, 16-bit, one-channel export from a two-channel 44.1 kHz recording brings in both
    // "mixed from 2 channels" and "converted from 44.1 kHz".
    r.options = { 48000.0, 16, 1, 0.0f };
    ExportTask task (testFormats(), r);
    // The task never ran, so the check's report is empty and the message ends in the blank line.
    EXPECT_EQ (task.makeReport (false).message,
               "/tmp/out.wav\n\nLength 8:00.0, shortened from 10:00.0 (pauses cut out)\n"
               "48 kHz, 16-bit, mono (mixed from 2 channels), converted from 44.1 kHz\n\n");

    // With equal lengths the length line says "exactly the same as the original (pauses muted)"
    // instead of "shortened".
    r.plan.outputLength = r.plan.originalLength;
    // A zero rate and zero channels keep the recording's own, so the line ends in "as recorded",
    // and 32 bits is named as float.
    r.options = { 0.0, 32, 0, 0.0f };
    ExportTask same (testFormats(), r);
    EXPECT_TRUE (same.makeReport (false).message.startsWith (
        "/tmp/out.wav\n\nLength 10:00.0, exactly the same as the original (pauses muted)\n44.1 kHz, 32-bit float, stereo, as recorded\n\n"));
}

TEST (ExportTask, CancellingWhileWritingShowsNothingAndWhileCheckingSaysTheFileIsInPlace)
{
    TempFolder folder;
    const auto target = folder / "out.wav";

    // While writing: no file is left.
    {
        ExportTask task (testFormats(), speechExportRequest (target, muteLayout));
        Recorder run;
        // The fourth progress call asks to stop, well before 0.5, so the write is cancelled.
        run.stopWhen = [calls = 0] (double) mutable { return ++calls > 3; };
        run (task);
        // A cancelled write reports the string "cancelled" as its result.
        EXPECT_EQ (task.getWriteResult(), "cancelled");
        EXPECT_FALSE (task.makeReport (false).show);
        // No partial file is left at the target.
        EXPECT_FALSE (target.exists());
        EXPECT_EQ (run.statuses, juce::StringArray ({ "Saving..." }));
    }

    // While checking: the new file has replaced the old one and stays, and
    // the user is told that its check was not finished.
    {
        // Old content, so the test can tell that the new file replaced it.
        ASSERT_TRUE (target.replaceWithText ("the previous export"));
        ExportTask task (testFormats(), speechExportRequest (target, muteLayout));
        Recorder run;
        // The first value over 0.6 stops the run; writing ended at 0.5, so the stop lands in the
        // check.
        run.stopWhen = [] (double p) { return p > 0.6; };
        run (task);
        // The write itself succeeded; only the check reports "cancelled".
        EXPECT_EQ (task.getWriteResult(), "");
        EXPECT_EQ (task.getCheckResult().report, "cancelled");
        EXPECT_TRUE (target.existsAsFile());
        EXPECT_NE (target.loadFileAsString(), "the previous export");

        // The report is the same whether the user pressed Cancel or something else stopped the
        // check.
        for (const bool userPressedCancel : { true, false })
        {
            const auto report = task.makeReport (userPressedCancel);
            EXPECT_TRUE (report.show);
            EXPECT_TRUE (report.warning);
            EXPECT_EQ (report.title, "Saved, but not checked");
            EXPECT_EQ (report.message, target.getFullPathName() + "\n\nThe new file is in place, but its check was "
                                       "stopped before it finished, so it hasn't been compared with your edit.");
        }
    }
}

TEST (ExportTask, FailuresAreReported)
{
    TempFolder folder;
    const auto target = folder / "out.wav";

    // The writing fails: "Export failed" with its message, and no check.
    auto request = speechExportRequest (target, cutLayout);
    // A recording path with no file behind it, so the write fails before anything is made.
    request.recording = folder / "gone.wav";
    ExportTask failed (testFormats(), request);
    Recorder run;
    run (failed);
    auto report = failed.makeReport (false);
    EXPECT_TRUE (report.show);
    EXPECT_TRUE (report.warning);
    EXPECT_EQ (report.title, "Export failed");
    // The message is the writer's error alone, with no path header.
    EXPECT_EQ (report.message, "Couldn't read " + (folder / "gone.wav").getFullPathName());
    EXPECT_EQ (run.statuses, juce::StringArray ({ "Saving..." }));

    // The recording is written over on disk after it was opened: "Export
    // failed", naming it, and the earlier export stays.
    const auto take = folder / "Take 3.wav";
    ASSERT_TRUE (dataFile ("speech-48k-mono.wav").copyFileTo (take));
    request = speechExportRequest (target, cutLayout);
    request.recording = take;
    // The request holds what open saw of the take before it grows below, so the task finds it
    // changed since it was opened and refuses it.
    request.opened = OpenedFile::open (take);
    ASSERT_TRUE (take.appendText ("more of the take"));
    ASSERT_TRUE (target.replaceWithText ("the earlier export"));
    ExportTask changed (testFormats(), request);
    Recorder runChanged;
    runChanged (changed);
    report = changed.makeReport (false);
    EXPECT_TRUE (report.show);
    EXPECT_TRUE (report.warning);
    EXPECT_EQ (report.title, "Export failed");
    EXPECT_EQ (report.message, "Take 3.wav changed on disk after it was opened. Open it again to export it; nothing was saved.");
    EXPECT_EQ (runChanged.statuses, juce::StringArray ({ "Saving..." }));
    // The refused export leaves the earlier file untouched.
    EXPECT_EQ (target.loadFileAsString(), "the earlier export");

    // The file changes on disk between writing and checking: the check says so
    // and the file is kept.
    ExportTask spoiled (testFormats(), speechExportRequest (target, cutLayout));
    Recorder spoil;
    // This runs when the checking status arrives, after the file is written and before it is read
    // back, so the damage lands between the two phases.
    spoil.onStatus = [&] (const juce::String& s)
    {
        if (s != "Checking the saved file...")
            return;
        juce::MemoryBlock bytes;
        target.loadFileAsData (bytes);
        // Changes one byte 1000 bytes from the end, which the check finds as one differing sample.
        static_cast<char*> (bytes.getData())[bytes.getSize() - 1000] ^= 0x55;
        target.replaceWithData (bytes.getData(), bytes.getSize());
    };
    spoil (spoiled);
    report = spoiled.makeReport (false);
    EXPECT_TRUE (report.warning);
    // This title tells a failed check from a failed write, and the file stays in place.
    EXPECT_EQ (report.title, "Saved, but the check FAILED");
    EXPECT_TRUE (report.message.contains ("\n\nCheck FAILED: 1 of ")) << report.message;
    EXPECT_TRUE (target.existsAsFile());
}
