#pragma once

#include "ui/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The application object: owns the program's look and its one main window.
    It holds nothing of the open recording; all of that lives in MainComponent.
    Everything here runs on the message thread.
*/
class VelloraApplication : public juce::JUCEApplication
{
public:
    VelloraApplication() = default;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    /** Builds the main window, then opens the file named on the command line. */
    void initialise (const juce::String& commandLine) override;

    /** Deletes the main window (and its MainComponent), then drops the default look. */
    void shutdown() override;

    /** Opens the file named in another start's command line, as at start. */
    void anotherInstanceStarted (const juce::String& commandLine) override;

    /** Posts the quit message that ends the dispatch loop. */
    void systemRequestedQuit() override;

    /** Opens the file a path given on a command line names: a project by
        its extension, anything else as a recording. At start the path is
        the argument's own bytes (see ProgramArguments); the command line
        text is read only where the arguments weren't kept, and for another
        start. It is made absolute against the working folder as the system
        reads it (fileFromGivenPath()). A path that is not an existing file
        is ignored without a message.
    */
    void openGivenPath (const juce::String& path);

    /** The path a command line text names: trimmed, and with one pair of
        enclosing quotes removed. The whole text is one path.
    */
    static juce::String commandLinePath (const juce::String& commandLine);

    /** True for the extensions a project file has (".vl", and the older ".vellora"). */
    static bool isProjectFile (const juce::File& file);

    //==============================================================================
    /** The main window: a document window whose content is the MainComponent.

        While maximised, for two seconds after it was moved or resized, it
        checks a few times a second that the framework places it where the
        window system has it, and corrects the framework when not (a window
        manager that maximises the window as it is first shown can leave the
        framework with a stale position, and then everything placed by
        screen position, from menus to questions, would land elsewhere).
    */
    class MainWindow : public juce::DocumentWindow,
                       private juce::Timer
    {
    public:
        MainWindow (const juce::String& title);

        /** Asks the running application to quit. */
        void closeButtonPressed() override;

        /** Active again (after another window, a dialog or an alert): the
            content takes the keyboard focus back for the shortcuts.
        */
        void activeWindowStatusChanged() override;

        /** The window itself got the keyboard focus: it hands it on to the content. */
        void focusGained (FocusChangeType cause) override;

        /** Moved: checks its place for a while when maximised. */
        void moved() override;
        /** Resized: lays out its content and checks its place for a while when maximised. */
        void resized() override;

        /** Interval of the checks of its place, ms. */
        static constexpr int placeCheckIntervalMs = 100;
        /** Checks after each move or resize. */
        static constexpr int placeChecks = 20;

    private:
        void timerCallback() override;
        void checkPlaceSoon();

        int placeChecksLeft = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    vellora::ui::Look look;
    std::unique_ptr<MainWindow> mainWindow;
};
