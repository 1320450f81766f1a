#pragma once

#include "app/AlertQueue.h"
#include "app/Updater.h"

//==============================================================================
/**
    The update checker's dialogs as the program shows them: alert windows that
    belong to the main window's content, shown without blocking and behind
    any message before them, and the download's progress window, which it
    owns.

    Message thread only. Not copyable.
*/
class UpdaterDialogs : public Updater::Dialogs
{
public:
    /** @param alerts  the main window's messages, whose window the dialogs
                       belong to; must outlive this object
    */
    explicit UpdaterDialogs (AlertQueue& alerts);
    ~UpdaterDialogs() override;

    void showMessage (const juce::String& title, const juce::String& text, bool informationIcon) override;
    void ask (const juce::String& title, const juce::String& text, const juce::String& yesButton,
              const juce::String& noButton, std::function<void (bool yes)> onAnswer) override;
    void openProgress (const juce::String& title, const juce::String& message, double& progress,
                       std::function<void()> onCancel) override;
    void closeProgress() override;
    void bringProgressToFront() override;
    bool hasProgressWindow() const override { return progressWindow != nullptr; }

private:
    AlertQueue& alerts;
    std::unique_ptr<juce::AlertWindow> progressWindow;

    JUCE_DECLARE_NON_COPYABLE (UpdaterDialogs)
};
