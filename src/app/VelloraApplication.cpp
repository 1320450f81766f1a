#include "app/VelloraApplication.h"

#include "app/DarkTitleBar.h"
#include "app/FreedMemory.h"
#include "app/KeyboardFocus.h"
#include "app/MainComponent.h"
#include "app/NativeWindowBounds.h"
#include "app/ProgramArguments.h"
#include "model/ProjectFile.h"
#include "storage/FileNameBytes.h"
#include "storage/Utf8Repair.h"

namespace
{
constexpr int minWidth = 1180, minHeight = 620;
constexpr int maxWidth = 10000, maxHeight = 10000;
} // namespace

const juce::String VelloraApplication::getApplicationName() { return "Vellora"; }
const juce::String VelloraApplication::getApplicationVersion() { return "0.083"; }
bool VelloraApplication::moreThanOneInstanceAllowed() { return true; }

void VelloraApplication::initialise (const juce::String& commandLine)
{
    vellora::keepFreedMemoryForReuse();
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    const auto title = "Vellora v" + getApplicationVersion();
    auto window = std::make_unique<MainWindow> (title);
    window->setUsingNativeTitleBar (true);
    window->setContentOwned (new MainComponent(), true);
    window->setResizable (true, true);
    window->setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    window->centreWithSize (window->getWidth(), window->getHeight());
    window->setVisible (true);
    window->setFullScreen (true);

    if (auto* peer = window->getPeer())
        vellora::applyDarkTitleBar (peer->getNativeHandle());
    else if (auto* parent = window->getParentComponent())
        if (auto* parentPeer = parent->getPeer())
            vellora::applyDarkTitleBar (parentPeer->getNativeHandle());

    mainWindow = std::move (window);
    openFromCommandLine (commandLine);
}

void VelloraApplication::shutdown()
{
    mainWindow.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void VelloraApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    openFromCommandLine (commandLine);
}

void VelloraApplication::systemRequestedQuit()
{
    quit();
}

juce::String VelloraApplication::commandLinePath (const juce::String& commandLine)
{
    auto text = commandLine.trim();
    if (text.startsWithChar ('"') || text.startsWithChar ('\''))
        text = text.unquoted();
    return text;
}

bool VelloraApplication::isProjectFile (const juce::File& file)
{
    return ProjectFile::isProjectFile (file);
}

void VelloraApplication::openFromCommandLine (const juce::String& commandLine)
{
    // A path whose bytes aren't UTF-8 reached the framework as its stand-in;
    // its own bytes are taken back, and never walked as characters.
    const auto path = ProgramArguments::ofThisProcess().argumentBehind (commandLinePath (commandLine));
    if (path.isEmpty())
        return;

    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    const auto file = isWellFormedUtf8 (path) ? workingFolder.getChildFile (path)
                    : juce::File::isAbsolutePath (path) ? juce::File (path)
                    : fileInFolder (workingFolder, path);
    if (! file.existsAsFile())
        return;

    auto* content = mainWindow != nullptr ? dynamic_cast<MainComponent*> (mainWindow->getContentComponent()) : nullptr;
    if (content == nullptr)
        return;

    content->openFile (file);
}

//==============================================================================
VelloraApplication::MainWindow::MainWindow (const juce::String& title)
    : DocumentWindow (title, juce::Colours::black, DocumentWindow::allButtons, true)
{
}

void VelloraApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

void VelloraApplication::MainWindow::activeWindowStatusChanged()
{
    DocumentWindow::activeWindowStatusChanged();

    if (auto* content = getContentComponent(); content != nullptr && isActiveWindow())
        keyboardFocus::takeBack (*content);
}

void VelloraApplication::MainWindow::focusGained (FocusChangeType)
{
    if (auto* content = getContentComponent())
        keyboardFocus::takeBack (*content);
}

void VelloraApplication::MainWindow::moved()
{
    DocumentWindow::moved();
    checkPlaceSoon();
}

void VelloraApplication::MainWindow::resized()
{
    DocumentWindow::resized();
    checkPlaceSoon();
}

void VelloraApplication::MainWindow::checkPlaceSoon()
{
    // Only a maximised window is placed by the window manager alone; a
    // window the user drags is left to the drag.
    if (! isFullScreen())
        return;

    placeChecksLeft = placeChecks;
    startTimer (placeCheckIntervalMs);
}

void VelloraApplication::MainWindow::timerCallback()
{
    if (--placeChecksLeft <= 0)
        stopTimer();

    auto* peer = getPeer();
    if (peer == nullptr)
        return;

    // Told the place it really has, the framework moves the window there,
    // which changes nothing on the screen, and places its content anew.
    if (const auto actual = vellora::nativeWindowScreenBounds (peer->getNativeHandle());
        actual.has_value() && ! actual->isEmpty() && *actual != peer->getBounds())
        peer->setBounds (*actual, peer->isFullScreen());
}
