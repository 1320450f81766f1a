// MainComponent: the windows it opens beside the main window (the About box,
// the user guide and Audio Setup) and the update checker's settings. Each
// command opens a new window; several may be open at once.

#include "app/MainComponent.h"

#include "app/AboutContent.h"
#include "app/AudioSetup.h"
#include "app/BuildSettings.h"
#include "app/SideWindow.h"
#include "app/UserGuide.h"

//==============================================================================
void MainComponent::showAbout()
{
    auto* app = juce::JUCEApplicationBase::getInstance();
    const auto version = app != nullptr ? app->getApplicationVersion() : juce::String();

    // The box doesn't own its content: the callback keeps it until the box is dismissed.
    std::shared_ptr<AboutContent> content = AboutContent::forProgram (version, DataFolderPlaces::ofThisProcess());

    auto makeBox = [this, content]
    {
        auto box = std::make_unique<juce::AlertWindow> ("About Vellora", juce::String(), juce::MessageBoxIconType::NoIcon, this);
        box->addCustomComponent (content.get());
        box->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
        return box;
    };
    alerts.show ("About Vellora", {}, std::move (makeBox), [content] (int) {});
}

void MainComponent::showHelp()
{
    keepSideWindow (SideWindow::open ("How to Use Vellora", userGuide::makeView (userGuide::text()), *this));
}

void MainComponent::showAudioSettings()
{
    keepSideWindow (SideWindow::open ("Audio Setup", std::make_unique<AudioSetup> (deviceManager), *this));
}

void MainComponent::keepSideWindow (juce::Component* window)
{
    std::erase_if (sideWindows, [] (const auto& w) { return w == nullptr; });
    sideWindows.emplace_back (window);
}

void MainComponent::closeSideWindows()
{
    for (auto& window : sideWindows)
        delete window.getComponent();
    sideWindows.clear();
}

//==============================================================================
Updater::Settings MainComponent::updaterSettings()
{
    Updater::Settings settings;
    settings.host = vellora::buildSettings::updateServerHost;
    settings.places = DownloadPlaces::ofThisProcess();
    return settings;
}
