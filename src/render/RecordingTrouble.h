#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Why a reading of the recording was not whole: the file changed on disk
    after it was opened (written over or cut short in place, grown), a read
    of it failed (a bad stretch of a card, a drive pulled out), it can't be
    reached any more, or it couldn't be opened at all.

    What an analysis, playback or an export met, handed on by value and
    worded for whoever tells the user: the export's failure, the check's
    report, the main window's message.
*/
struct RecordingTrouble
{
    enum class Kind
    {
        none,       /**< Read whole, and the file is what it was. */
        notOpened,  /**< It couldn't be opened. */
        changed,    /**< It changed on disk after it was opened. */
        gone,       /**< The system no longer tells anything of it. */
        unreadable  /**< A read of it failed, or found it ending early. */
    };

    Kind kind = Kind::none;
    juce::String reason;   /**< For unreadable: the system's words ("Input/output error"), or "it ended early"; may be empty. */
    double seconds = -1.0; /**< For unreadable: the time in the recording near which the read failed; -1 when not known. */

    /** True when the reading was not whole. */
    bool found() const noexcept { return kind != Kind::none; }

    /** As an export that fails before it writes words it, ending in
        "nothing was saved"; `file` names the recording. Empty when nothing
        was found.
    */
    juce::String forExport (const juce::File& file) const;

    /** As an export's check words it ("Check failed: ..."); empty when nothing was found. */
    juce::String forCheck (const juce::File& file) const;

    /** As the main window tells it once: what happened and that the
        recording must be opened again. Empty when nothing was found.
    */
    juce::String forWindow (const juce::File& file) const;

    /** The main window's title for it: "Recording changed" or "Can't read recording". */
    juce::String windowTitle() const;

    /** A failed read of another file than the recording (the other
        speaker's track), as the tool that read it words it: "Couldn't read
        other.wav." or "Part of other.wav couldn't be read (...) near 0:05.0."
    */
    juce::String forOtherFile (const juce::File& file) const;

private:
    juce::String partNotRead (const juce::File& file, bool inTheRecording) const;
};
