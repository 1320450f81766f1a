#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    A window beside the main window that does not block it: the user guide and
    Audio Setup. It owns its content, has the native title bar made dark, can
    be resized, closes with its close button or the Escape key, and deletes
    itself when closed.

    Message thread only. Not copyable.
*/
class SideWindow : public juce::DialogWindow
{
public:
    /** Opens a window centred on a component, with the content's size.
        @returns the window, which deletes itself when closed
    */
    static SideWindow* open (const juce::String& title, std::unique_ptr<juce::Component> content,
                             juce::Component& centreOn);

    /** Hides the window at once and deletes it as soon as the message loop runs. */
    void closeButtonPressed() override;

private:
    SideWindow (const juce::String& title, std::unique_ptr<juce::Component> content, juce::Component& centreOn);
    bool escapeKeyPressed() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SideWindow)
};
