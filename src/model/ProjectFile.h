#pragma once

#include "model/RecordingMemory.h"
#include "model/SessionHost.h"

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Project files: the work on one recording kept where the user chooses, as a
    session document that names the recording by its full path and carries
    `project="1"`. Saving a project never touches the recording; it also
    writes the recording memory. Opening a project opens its recording (at the
    stored path, or beside the project) and brings back its settings without
    asking, unless the recording changed size since.

    Every problem is told in a warning through the host; nothing is thrown.
    Message thread only. Must not be copied.
*/
class ProjectFile
{
public:
    /** Extension of new project files. */
    static constexpr const char* extension = ".vl";
    /** Extensions that open as a project (the second is the older one). */
    static constexpr const char* extensions = ".vl;.vellora";

    /** True when a file's extension makes it a project. */
    static bool isProjectFile (const juce::File& file);

    //==============================================================================
    /** Creates the project handling of the host's open work; the host and the
        memory must outlive it.
    */
    ProjectFile (SessionHost& host, RecordingMemory& memory);

    /** The project of the open work, what Save Project writes to; empty when none. */
    const juce::File& getFile() const noexcept { return projectFile; }

    /** Forgets the project file: opening any recording does this first. */
    void forget() { projectFile = juce::File(); }

    /** Save Project: writes the project file and then the recording memory;
        without a project file, the same as saveAs(). Does nothing before the
        first analysis has finished.
    */
    void save();

    /** Save Project As: lets the user choose the project file, proposing the
        current project or the recording with the extension ".vl". Does nothing
        before the first analysis has finished.
    */
    void saveAs();

    /** What the chooser of saveAs() hands back.

        Ignored when empty, or when the recording open now is not the one that
        was open when the chooser opened. The extension becomes ".vl"; when that
        changed the name and a file of the new name exists, the user is asked
        before it is replaced. A project that can't be written is reported and
        becomes neither the open work's project nor a recent file.

        @param recordingPathWhenAsked  the open recording's full path when the chooser opened
    */
    void saveAsChosen (const juce::File& chosen, const juce::String& recordingPathWhenAsked);

    /** Opens a project: its recording, then its settings once the first
        analysis finishes. Problems are told in warnings and leave the open
        work as it was.
    */
    void open (const juce::File& project);

    /** Before a file picked from the recent list under the recording's name
        is opened: saves the recording memory (never the project, which is
        written only when the user saves it) and lets the next restore
        continue without asking.
    */
    void saveBeforeSwitch();

private:
    void saveTo (const juce::File& target);
    bool writeTo (const juce::File& target);

    SessionHost& host;
    RecordingMemory& memory;
    juce::File projectFile;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProjectFile)
    JUCE_DECLARE_NON_COPYABLE (ProjectFile)
};
