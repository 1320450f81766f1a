/*
 * Builds the export command's real windows around the main window: the Export dialog launches
 * asynchronously with a darkened native title bar, the save dialog and the progress job are held
 * in members, and alerts go to the queue with one OK button. The chooser and the job must outlive
 * the calls that start them, because their work goes on after those calls return. A new chooser or
 * job replaces the one before it.
 */
#include "app/ExportWindows.h"

#include "app/DarkTitleBar.h"
#include "ui/Palette.h"

ExportWindows::ExportWindows (AlertQueue& queue) : alerts (queue), owner (queue.getWindow())
{
}

ExportWindows::~ExportWindows() = default;

void ExportWindows::showExportDialog (std::unique_ptr<ExportDialog> dialog)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Export";
    options.dialogBackgroundColour = juce::Colour (vellora::ui::palette::background);
    // The dialog window now owns the dialog and deletes it when the window closes.
    options.content.setOwned (dialog.release());
    options.componentToCentreAround = &owner;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;

    // The title bar is darkened only when a window was made and already has a native peer.
    if (auto* window = options.launchAsync())
        if (auto* peer = window->getPeer())
            vellora::applyDarkTitleBar (peer->getNativeHandle());
}

void ExportWindows::chooseFile (const juce::File& proposal, std::function<void (const juce::File&)> onChosen)
{
    // Held in a member because the chooser must live until its callback runs. Assigning a new one
    // destroys the previous chooser.
    chooser = std::make_unique<juce::FileChooser> ("Save the edited audio", proposal, "*.wav", true);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [onChosen = std::move (onChosen)] (const juce::FileChooser& fc) { onChosen (fc.getResult()); });
}

void ExportWindows::showAlert (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
{
    alerts.show (juce::MessageBoxOptions().withIconType (icon).withTitle (title).withMessage (message).withButton ("OK"));
}

void ExportWindows::startJob (juce::AudioFormatManager& formatManager, ExportRequest request)
{
    // Assigning here destroys the previous job, and its destructor waits for that job's thread to
    // stop.
    job = std::make_unique<ExportProgressJob> (formatManager, std::move (request), &owner);
    job->onReport = [this] (const ExportReport& report)
    {
        showAlert (report.warning ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon,
                   report.title, report.message);
    };
    job->launchThread();
}
