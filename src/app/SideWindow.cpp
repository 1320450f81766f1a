#include "app/SideWindow.h"

#include "app/DarkTitleBar.h"
#include "ui/Palette.h"

SideWindow::SideWindow (const juce::String& title, std::unique_ptr<juce::Component> content, juce::Component& centreOn)
    : juce::DialogWindow (title, juce::Colour (vellora::ui::palette::background), true, false)
{
    setUsingNativeTitleBar (true);
    setContentOwned (content.release(), true);
    setResizable (true, false);
    centreAroundComponent (&centreOn, getWidth(), getHeight());
}

SideWindow* SideWindow::open (const juce::String& title, std::unique_ptr<juce::Component> content,
                              juce::Component& centreOn)
{
    // Put on the screen only once it has its title bar, size and place, so no
    // first window of another kind flashes up and is replaced.
    auto* window = new SideWindow (title, std::move (content), centreOn);
    window->addToDesktop();
    window->setVisible (true);
    window->toFront (true);

    if (auto* peer = window->getPeer())
        vellora::applyDarkTitleBar (peer->getNativeHandle());

    return window;
}

void SideWindow::closeButtonPressed()
{
    // Deleted from the message loop: the close may come from inside one of its own callbacks.
    setVisible (false);
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SideWindow> (this)]
    {
        delete safe.getComponent();
    });
}

bool SideWindow::escapeKeyPressed()
{
    closeButtonPressed();
    return true;
}
