#pragma once

#include "render/ExportTask.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    One export behind a modal progress window: the window titled "Exporting "
    and the target's name shows the progress bar, the status ("Saving...",
    then "Checking the saved file...") and a "Cancel" button, while the
    export's own thread writes and checks the file (ExportTask). When the
    thread has ended it hands the outcome on (onReport), or nothing when the
    export was cancelled before its file was in place.

    Made and launched on the message thread; the main window keeps the one
    job of the last export until the next one replaces it.
    Not copyable.
*/
class ExportProgressJob : public juce::ThreadWithProgressWindow
{
public:
    /** @param formatManager  opens the recording and the saved file; must outlive the job
        @param request        what to export
        @param centreOn       the component the window is centred on (the main window's), or null
    */
    ExportProgressJob (juce::AudioFormatManager& formatManager, ExportRequest request, juce::Component* centreOn);

    ~ExportProgressJob() override;

    /** Where the outcome goes (the export windows show it in an alert window
        with one OK button); nothing is shown while it is null. Called on the
        message thread once the thread has ended, and only when there is
        something to show.
    */
    std::function<void (const ExportReport&)> onReport;

    /** The export itself. */
    const ExportTask& getTask() const noexcept { return task; }

    /** The thread's body: runs the export. */
    void run() override;

    /** Shows the outcome (ExportTask::makeReport); nothing when Cancel stopped
        the export before its file was in place.
    */
    void threadComplete (bool userPressedCancel) override;

private:
    ExportTask task;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportProgressJob)
};
