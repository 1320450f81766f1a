/*
 * Implements the Updater's dialogs with framework alert boxes. Messages and questions are handed
 * to the shared AlertQueue, which shows them without blocking. The progress window is different:
 * it is an AlertWindow owned here, made modal over the queue's window, and deleted only by
 * closeProgress or the destructor. The progress bar reads the caller's double by reference, so
 * that value must outlive the window.
 */
#include "app/UpdaterDialogs.h"

namespace
{
juce::MessageBoxIconType iconOf (bool informationIcon)
{
    return informationIcon ? juce::MessageBoxIconType::InfoIcon : juce::MessageBoxIconType::NoIcon;
}
} // namespace

UpdaterDialogs::UpdaterDialogs (AlertQueue& queue) : alerts (queue)
{
}

// Takes any open progress window down together with this object.
UpdaterDialogs::~UpdaterDialogs()
{
    closeProgress();
}

void UpdaterDialogs::showMessage (const juce::String& title, const juce::String& text, bool informationIcon)
{
    auto options = juce::MessageBoxOptions()
                       .withIconType (iconOf (informationIcon))
                       .withTitle (title)
                       .withMessage (text)
                       .withButton ("OK");
    alerts.show (options);
}

void UpdaterDialogs::ask (const juce::String& title, const juce::String& text, const juce::String& yesButton,
                          const juce::String& noButton, std::function<void (bool yes)> onAnswer)
{
    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::InfoIcon)
                       .withTitle (title)
                       .withMessage (text)
                       .withButton (yesButton)
                       .withButton (noButton);

    // With two buttons the first answers 1, the second 0.
    alerts.show (options, [onAnswer = std::move (onAnswer)] (int result) { onAnswer (result == 1); });
}

void UpdaterDialogs::openProgress (const juce::String& title, const juce::String& message, double& progress,
                                   std::function<void()> onCancel)
{
    // A second call replaces, and so deletes, any window still open.
    progressWindow = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon,
                                                          &alerts.getWindow());
    progressWindow->addProgressBarComponent (progress);
    // Cancel returns 1, the value the modal callback tests.
    progressWindow->addButton ("Cancel", 1, juce::KeyPress (juce::KeyPress::escapeKey));

    // Modal, but kept: the window goes only when the download's outcome arrives.
    progressWindow->enterModalState (true, juce::ModalCallbackFunction::create ([onCancel = std::move (onCancel)] (int result)
                                     {
                                         // The final false keeps the window alive after dismissal,
                                         // so the unique_ptr stays its only owner and a Cancel
                                         // only calls onCancel.
                                         if (result == 1)
                                             onCancel();
                                     }),
                                     false);
}

void UpdaterDialogs::closeProgress()
{
    // Does nothing when no window is open.
    progressWindow.reset();
}

void UpdaterDialogs::bringProgressToFront()
{
    if (progressWindow != nullptr)
        progressWindow->toFront (true);
}
