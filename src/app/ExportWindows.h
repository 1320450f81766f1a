#pragma once

#include "app/AlertQueue.h"
#include "app/ExportCommand.h"
#include "app/ExportProgressJob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The real windows of the export command: the "Export" dialog window, the
    system's save dialog, alert windows and the export job's progress window,
    all centred on the main window's content. The alerts (the refusals and the
    job's report) wait in the main window's queue behind any message before
    them.

    It owns the save dialog and the export job, one of each: a new one
    replaces the last (the progress window is modal, so the last job has long
    finished by then).

    Message thread only. Not copyable.
*/
class ExportWindows : public ExportCommand::Windows
{
public:
    /** @param alerts  the main window's messages; the windows are centred on
                       its window; must outlive this object
    */
    explicit ExportWindows (AlertQueue& alerts);
    ~ExportWindows() override;

    void showExportDialog (std::unique_ptr<ExportDialog> dialog) override;
    void chooseFile (const juce::File& proposal, std::function<void (const juce::File&)> onChosen) override;
    void showAlert (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) override;
    void startJob (juce::AudioFormatManager& formatManager, ExportRequest request) override;

    /** The export job of the last export, or null. */
    ExportProgressJob* getJob() const noexcept { return job.get(); }

private:
    AlertQueue& alerts;
    juce::Component& owner;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<ExportProgressJob> job;

    JUCE_DECLARE_NON_COPYABLE (ExportWindows)
};
