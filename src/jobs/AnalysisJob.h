#pragma once

#include "analysis/LevelAnalyzer.h"
#include "render/RecordingAsOpened.h"
#include "render/RecordingTrouble.h"
#include "storage/OpenedFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

//==============================================================================
/** Reads a whole recording into a level analyser, the way the first analysis
    of an opened recording does: blocks of 65,536 frames, integer samples
    turned into floats, then finish().

    On a computer with several processors the calling thread only reads,
    straight into the analysis, whose helper threads analyse what was read
    so far meanwhile (vellora::SharedLevelAnalysis); the numbers are those
    of one thread all the same. With one processor it reads and analyses by
    turns on the calling thread. Either way it holds a few blocks, whatever
    the length of the recording.

    @param recording  the recording as it was opened; its own reader reads it
    @param cutoffHz   the high-pass corner handed to the analyser, Hz
    @param analyser   prepared here with the reader's rate and channel count
    @param progress   called before each block with the fraction read so far
                      (0 at the first block, below 1 inside the loop); answering
                      false stops the reading. May be empty.
    @returns an empty text when the whole recording was read, whole, and the
             analyser finished; "cancelled" when the progress function said
             stop (the helpers are stopped before it returns);
             "Couldn't read " followed by the file's full path when no reader
             took it; otherwise what kept the reading from being whole (a
             failed read, the file changed on disk since it was opened), as
             recording.trouble() tells it to the window: the analyser then
             holds no result to use
*/
juce::String readIntoAnalyser (RecordingAsOpened& recording, float cutoffHz, vellora::LevelAnalyzer& analyser,
                               const std::function<bool (float)>& progress);

/** As above, of the file as it is now, opened here as the program opens a
    recording: for callers that hold no opened recording.
*/
juce::String readIntoAnalyser (juce::AudioFormatManager& formats, const juce::File& file, float cutoffHz,
                               vellora::LevelAnalyzer& analyser, const std::function<bool (float)>& progress);

//==============================================================================
/**
    The first analysis of a newly opened recording, on its own thread: reads
    the recording into a fresh level analyser and posts the finished analyser
    to the message thread (AnalysisDoneMessage), where the completion given
    at construction takes it.

    The fraction read so far is published atomically for the window's timer.
    Told to stop, the job gives up before its next block and posts nothing.
    A reading that wasn't whole (a failed read, the file changed on disk
    since it was opened) posts no analyser: what it met goes to the trouble
    completion instead, on the message thread. Either completion must itself
    check, on the message thread, that its receiver still exists and still
    wants this analysis.

    The job holds the opened recording only while it reads. The format
    manager must outlive the job. Destroying a job that still runs tells it
    to stop and waits for it. Not copyable.
*/
class AnalysisJob : public juce::Thread
{
public:
    /** Takes the finished analyser, on the message thread. */
    using Completion = std::function<void (vellora::LevelAnalyzer analyser)>;

    /** Takes what kept the reading from being whole, on the message thread. */
    using TroubleCompletion = std::function<void (RecordingTrouble trouble)>;

    /** The name of the job's thread. */
    static constexpr const char* threadName = "Vellora analysis";

    /** The high-pass corner of the block levels, Hz. */
    static constexpr float highPassCutoffHz = 80.0f;

    /** Frames read per block; fewer for a wide recording (see vellora::readBlockFrames). */
    static constexpr int blockFrames = 65536;

    /** @param formats     makes the job's own reader; must outlive the job
        @param recording   the recording as it was opened, to analyse
        @param completion  takes the result on the message thread
        @param onTrouble   takes what kept the reading from being whole, on the message thread
    */
    AnalysisJob (juce::AudioFormatManager& formats, std::shared_ptr<const OpenedFile> recording, Completion completion,
                 TroubleCompletion onTrouble);

    /** Stops the thread and waits for it, however long that takes. */
    ~AnalysisJob() override;

    /** The fraction of the recording read so far, 0 to 1 (1 once it is done). Any thread. */
    float getProgress() const noexcept { return progress.load(); }

    /** The recording this job analyses. */
    const juce::File& getFile() const noexcept { return file; }

    /** @internal */
    void run() override;

private:
    std::atomic<float> progress { 0.0f };
    juce::AudioFormatManager* formatManager;
    std::shared_ptr<const OpenedFile> opened; // let go once the reading has ended
    juce::File file;
    float cutoffHz = highPassCutoffHz;
    Completion completion;
    TroubleCompletion troubleCompletion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalysisJob)
};

//==============================================================================
/** Hands a finished first analysis to its completion on the message thread. */
class AnalysisDoneMessage final : public juce::CallbackMessage
{
public:
    AnalysisDoneMessage (AnalysisJob::Completion completionToCall, vellora::LevelAnalyzer finished);

    /** @internal */
    void messageCallback() override;

private:
    AnalysisJob::Completion completion;
    vellora::LevelAnalyzer analyser;
};
