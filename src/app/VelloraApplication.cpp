/*
 * Starts and ends the program. initialise sets the program's look as the default, builds a
 * full-screen main window around a MainComponent, darkens its title bar, then opens the path given
 * at start. openGivenPath makes that path absolute against the working folder and hands an
 * existing file to the content's openFile; any other path is dropped silently. The main window
 * sends its close button through the application's quit and gives keyboard focus back to its
 * content when it becomes active. While full screen, after each move or resize, it runs a timer
 * that corrects the framework's bounds from the native window's.
 */
#include "app/VelloraApplication.h"

#include "app/DarkTitleBar.h"
#include "app/FreedMemory.h"
#include "app/KeyboardFocus.h"
#include "app/MainComponent.h"
#include "app/NativeWindowBounds.h"
#include "app/ProgramArguments.h"
#include "model/AbsolutePath.h"
#include "model/ProjectFile.h"

namespace
{
// The smallest size the user may resize the window to, pixels.
constexpr int minWidth = 1180, minHeight = 620;
constexpr int maxWidth = 10000, maxHeight = 10000;
} // namespace

const juce::String VelloraApplication::getApplicationName() { return "Vellora"; }
const juce::String VelloraApplication::getApplicationVersion() { return "0.083"; }
bool VelloraApplication::moreThanOneInstanceAllowed() { return true; }

void VelloraApplication::initialise (const juce::String& commandLine)
{
    vellora::keepFreedMemoryForReuse();
    // Set before any component is made, so the window and its content draw with it; shutdown
    // clears it only after the window is gone.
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

    // The peer exists only once the window is visible; without one of its own, the parent's native
    // window gets the dark title bar.
    if (auto* peer = window->getPeer())
        vellora::applyDarkTitleBar (peer->getNativeHandle());
    else if (auto* parent = window->getParentComponent())
        if (auto* parentPeer = parent->getPeer())
            vellora::applyDarkTitleBar (parentPeer->getNativeHandle());

    // Stored before the path is opened: openGivenPath reaches the content through mainWindow and
    // returns early while it is null.
    mainWindow = std::move (window);

    // The argument's own bytes where main() kept them; the framework's text
    // of the command line only where it reads that from the system itself.
    const auto& arguments = ProgramArguments::ofThisProcess();
    openGivenPath (arguments.wereKept() ? arguments.givenPath() : commandLinePath (commandLine));
}

void VelloraApplication::shutdown()
{
    mainWindow.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void VelloraApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    // The other start's command line: this process's own arguments named
    // the file this one opened.
    openGivenPath (commandLinePath (commandLine));
}

void VelloraApplication::systemRequestedQuit()
{
    quit();
}

juce::String VelloraApplication::commandLinePath (const juce::String& commandLine)
{
    auto text = commandLine.trim();
    // Quotes count only at the start: "\"a b.wav\"" becomes a b.wav, while an unquoted a b.wav
    // stays whole.
    if (text.startsWithChar ('"') || text.startsWithChar ('\''))
        text = text.unquoted();
    return text;
}

bool VelloraApplication::isProjectFile (const juce::File& file)
{
    return ProjectFile::isProjectFile (file);
}

void VelloraApplication::openGivenPath (const juce::String& path)
{
    const auto file = fileFromGivenPath (path, currentWorkingFolder());
    // An empty path gives the default File, which is never opened.
    if (file == juce::File() || ! file.existsAsFile())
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
    // The close button takes the same path as a quit the system asks for.
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

void VelloraApplication::MainWindow::activeWindowStatusChanged()
{
    DocumentWindow::activeWindowStatusChanged();

    // Only becoming active takes the focus back; losing activation leaves it as it is.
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

    // Each move or resize starts the count afresh, so the checks run for two seconds after the
    // last one (20 × 100 ms).
    placeChecksLeft = placeChecks;
    startTimer (placeCheckIntervalMs);
}

void VelloraApplication::MainWindow::timerCallback()
{
    // The count drops before the check, so the twentieth call stops the timer and still does its
    // check: exactly 20 checks.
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
