#pragma once

#include "storage/BackgroundFileWriter.h"
#include "model/QuietPeriods.h"
#include "model/SessionHost.h"
#include "model/SessionSettings.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

//==============================================================================
/**
    The memory of every recording's edits: one session file per recording in
    the "Sessions" folder of the data folder, written at most once a second
    while the user works and offered again when the recording is opened.

    The owner (the main component, through SessionHost) calls:
    - recordingOpened() once a newly opened recording has a reader;
    - firstAnalysisFinished() after its own handling of the first analysis;
    - timerTick() on every tick of its timer;
    - save() when the current work must be written at once (before another
      file opens, and at shut-down, followed there by waitForWrites()).

    The session text is made on the message thread and written by a writer
    thread of the memory's own, one write at a time, so the window never
    waits for the disk while a slider moves. A write counts as done once the
    writer reports it written; one that failed is tried again at the next
    save. Destroying the memory waits for the last write.

    Message thread only (apart from its writer). Must not be copied.
*/
class RecordingMemory
{
public:
    /** What a memory file holds for its recording. */
    struct Stored
    {
        SessionSettings settings;    /**< The remembered settings, the Auto flag among them. */
        juce::String otherTrackPath; /**< The other speaker's track; empty when none. */
    };

    /** The answers to "Continue where you left off?". */
    enum Answer
    {
        startFresh = 1,
        continueEdits = 2,
    };

    //==============================================================================
    /** The key of a recording's full path: its code points hashed (h = h x
        101 + code point, from 0, wrapping in 64 bits), in lower-case
        hexadecimal without leading zeros. Where file names tell letter case
        apart (Linux) the path counts as it is, so that "Take.wav" and
        "take.wav" have keys of their own; elsewhere it is lower-cased
        character by character first, as earlier versions did everywhere.
        The path "abc" gives "f4046", and "ABC" gives "a3866" where case
        counts. Each byte of the path that isn't UTF-8 counts as the code
        point U+DC00 + the byte.
    */
    static juce::String pathKey (const juce::String& fullPath);

    /** The memory file under the current naming scheme: Sessions / (the
        recording's name without extension + " - " + key + ".xml"), a name
        that can exist in any folder: the recording's name is shown as its
        readable stand-in (each byte that isn't UTF-8 or character XML can't
        carry as U+FFFD, see StoredPath), each character some file system
        refuses in names ('"', '*', '/', ':', '<', '>', '?', '\\', '|' and
        control characters) as '_', and cut short at a character's end so that
        the whole name fits the file system of the Sessions folder: at most
        255 bytes, fewer where it allows fewer (143 in an encrypted home
        folder). The key is always kept whole (see MemoryFileName).
    */
    static juce::File currentFileFor (const juce::File& recording, const juce::File& dataFolder);

    /** The memory file under the key alone: Sessions / (key + ".xml"). Where
        the data folder's file system takes no file of the current name (the
        FAT driver in user space takes only ASCII names), the memory is kept
        under this one; the earliest versions named every memory so.
    */
    static juce::File keyOnlyFileFor (const juce::File& recording, const juce::File& dataFolder);

    /** The memory file to read: among the files of the Sessions folder named
        after the recording's key (any name ending in " - " + key + ".xml",
        or key + ".xml"; also under the key earlier versions gave the path,
        lower-cased), the first whose memory belongs to the recording as it
        is now (see load()), the current name first, then the others, the
        most recently written first. So a memory is found under a name cut
        for any file system, wherever the data folder went. When none
        belongs, the current name (which need not exist).
    */
    static juce::File fileFor (const juce::File& recording, const juce::File& dataFolder);

    /** Reads and checks a recording's memory, the file fileFor() finds.

        Refuses, without touching anything, a missing, unreadable or damaged
        file, a file of another kind, a memory of another path (compared
        byte for byte where file names tell letter case apart, ignoring case
        elsewhere: see samePath()) and one written when the recording had
        another size.

        @param recordingLength  the recording's length in samples; hand edits outside it are dropped
        @param current          the settings held now; fields the file does not store keep these
        @returns the stored settings, or nothing when refused
    */
    static std::optional<Stored> load (const juce::File& recording, std::int64_t recordingLength,
                                       const SessionSettings& current, const juce::File& dataFolder);

    /** The other track named by a stored path when it should be used: an
        existing regular file that is not the recording itself (by path or
        by identity, as refersToSameFile() compares).
        @returns that file, or an empty File
    */
    static juce::File otherTrackToUse (const juce::String& storedPath, const juce::File& recording);

    //==============================================================================
    /** Creates the memory of the host's open recording; the host must outlive it. */
    explicit RecordingMemory (SessionHost& host);

    /** A recording has been opened: forgets everything about the previous one
        and reads this one's memory. A memory that is accepted becomes the
        remembered record (with loudness control off) and its other track, if
        usable, becomes the other speaker's track. Nothing is applied yet.
    */
    void recordingOpened();

    /** A project has been opened: its settings replace any remembered record
        and will be applied without asking once the first analysis finishes.
        @param projectName  the project's file name, for the history
    */
    void rememberProject (const SessionSettings& settings, const juce::String& projectName);

    /** The next restore continues with the remembered edits without asking
        (the recording was picked from the recent list under its name); false
        takes that back (the picked file did not open).
    */
    void restoreNextWithoutAsking (bool withoutAsking = true) noexcept { restoreWithoutAsking = withoutAsking; }

    /** The first analysis has finished and the fresh settings are in place.
        Marks them as written, then brings back a project's settings at once,
        or asks whether to continue with remembered edits that differ.
    */
    void firstAnalysisFinished();

    /** The answer to "Continue where you left off?". Ignored when another
        recording has been opened since the question was asked.
    */
    void restoreRemembered (int answer);

    /** Hands the open recording's memory to the writer when its settings or
        its other speaker's track differ from what the file holds (or is about
        to hold). The track counts from the moment the recording opened with
        it (the one remembered, else the one found beside it): choosing
        another one later is a change like any setting's. Does nothing
        before the first analysis, without an existing recording file, or
        while the question about remembered edits is open. Written under
        the current name, or under the key alone where the data folder's
        file system refuses that name. A failed write is silent and is
        retried at the next call.
    */
    void save();

    /** Takes a change that the program itself made to an untouched recording
        (a preset found by an analysis) as already remembered: `change` alters
        the record last written, or marked as written, so the change alone
        writes no memory and brings no question when the recording is opened
        again. A write under way is left as it is: what it writes is compared
        as before, and a later save follows with the change.
    */
    void amendLastSaved (const std::function<void (SessionSettings&)>& change);

    /** Waits until every memory handed to the writer is on disk (or failed),
        and takes note of how the last one went.
    */
    void waitForWrites();

    /** The timer's part: once the first analysis has finished, saves when more
        than a second has passed since the last attempt.
        @param nowMs  the millisecond counter now (it may wrap around)
    */
    void timerTick (juce::uint32 nowMs);

    //==============================================================================
    /** The remembered record of the open recording, if any. */
    const std::optional<SessionSettings>& getRemembered() const noexcept { return remembered; }
    /** True while "Continue where you left off?" is waiting for an answer. */
    bool isPromptOpen() const noexcept { return restorePromptOpen; }
    /** True when getLastSaved() holds what the memory file holds (a write
        still under way counts once a later call has seen it finish).
    */
    bool isSaved() const noexcept { return memorySaved; }
    /** The record last written, or marked as written. */
    const SessionSettings& getLastSaved() const noexcept { return lastSavedMemory; }

    /** Milliseconds between two timer-driven saves, at least. */
    static constexpr juce::uint32 saveIntervalMs = QuietPeriods::ruleFor (DeferredWork::memorySave).quietMs;

private:
    /** The last memory handed to the writer, until its outcome is seen. */
    struct Write
    {
        enum Outcome
        {
            underWay,
            written,
            notWritten,
        };

        SessionSettings settings;
        juce::String otherTrackPath;
        std::shared_ptr<std::atomic<int>> outcome;
    };

    void noteFinishedWrite();

    SessionHost& host;

    std::optional<SessionSettings> remembered;
    bool openedAsProject = false;
    juce::String projectName;
    bool restoreWithoutAsking = false;
    bool restorePromptOpen = false;
    juce::File promptRecording;
    juce::File writtenTo;               // the open recording's memory file
    juce::File writtenWhereNameRefused; // the same, where the data folder's file system refuses the readable name

    SessionSettings lastSavedMemory;
    juce::String lastSavedOtherTrack; // the other track's path last written, or in force when the recording opened
    bool memorySaved = false;
    std::optional<SettingsChangeMark> markAtLastSave; // the mark when the settings last matched what the file holds (or is about to)
    juce::uint32 lastMemorySaveTime = 0;
    std::optional<Write> lastWrite;

    BackgroundFileWriter writer; // declared last, so it goes first: it waits for the writes, which touch only their outcome

    JUCE_DECLARE_WEAK_REFERENCEABLE (RecordingMemory)
    JUCE_DECLARE_NON_COPYABLE (RecordingMemory)
};
