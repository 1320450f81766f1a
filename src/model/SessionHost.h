#pragma once

#include "model/SessionSettings.h"
#include "model/SettingsChangeMark.h"

#include <juce_core/juce_core.h>

#include <functional>

//==============================================================================
/**
    What the recording memory and the project files need from the window that
    owns the open recording: its state, its controls, the history, the recent
    list, and the means to talk to the user.

    The main component implements it; tests use a fake. Every call comes on the
    message thread. Answers and chosen files are handed back later, through the
    callbacks given: the host may drop them once it is gone, and must never call
    them after the object that asked has been deleted (the callbacks check
    that themselves as well).
*/
class SessionHost
{
public:
    virtual ~SessionHost() = default;

    //==============================================================================
    /** The open recording's file; an empty File when none is open. */
    virtual juce::File getRecordingFile() const = 0;

    /** The open recording's length in samples; 0 when none is open. */
    virtual std::int64_t getRecordingLength() const = 0;

    /** True once the open recording's first analysis has finished. */
    virtual bool isAnalysed() const = 0;

    /** What the controls, panels and hand-edit lists hold now. */
    virtual SessionSettings captureSettings() const = 0;

    /** The controls and panels by value and the hand-edit lists by their
        generation: a quick way to see that nothing changed.
    */
    virtual SettingsChangeMark captureChangeMark() const = 0;

    /** Puts a record into the controls and lists (the Auto flag and its
        toggle too), then brings the edit, playback and the panels up to date.
    */
    virtual void applySettings (const SessionSettings& settings) = 0;

    /** Full path of the other speaker's track; empty when none is set. */
    virtual juce::String getOtherTrackPath() const = 0;

    /** Makes a file the other speaker's track and starts its analysis. */
    virtual void setOtherTrack (const juce::File& otherTrack) = 0;

    /** Empties the undo history and starts it with one entry of the current
        settings, described by the given text.
    */
    virtual void resetHistory (const juce::String& description) = 0;

    //==============================================================================
    /** Opens a recording as every recording is opened (it forgets the project
        file and reads the recording's memory). When no reader accepts the file
        it tells the user and the open recording stays as it was.
    */
    virtual void openRecording (const juce::File& recording) = 0;

    /** Puts a file at the top of the recent-files list, stores the list and
        tells the menus.
    */
    virtual void addRecentFile (const juce::File& file) = 0;

    //==============================================================================
    /** Shows a warning with one OK button. */
    virtual void showWarning (const juce::String& title, const juce::String& message) = 0;

    /** Asks a question with two buttons. The answer is 1 for the first button,
        2 for the second, 0 when the window was dismissed.
    */
    virtual void askQuestion (const juce::String& title, const juce::String& message,
                              const juce::String& firstButton, const juce::String& secondButton,
                              std::function<void (int answer)> onAnswer) = 0;

    /** Lets the user choose where to save a file, warning before an existing
        file is overwritten. The chosen file is empty when the user cancelled.
    */
    virtual void chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                                   const juce::String& pattern,
                                   std::function<void (const juce::File& chosen)> onChosen) = 0;
};
