#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    Where the window's named controls are on the screen, for scripts that drive
    the running program from outside (xdotool cannot see inside the window).

    Every showing component with a component ID is listed, one line each:
    its path of component IDs from the root (ancestors without an ID are
    skipped, names joined by '/'), then its screen rectangle x y w h, then
    " on" for a button that is on and " disabled" for a control that takes
    no clicks. The items of an open popup menu follow as "popup/" + the
    item's text with blanks as underscores, and the alert windows on screen
    as "alert/" + the title with blanks as underscores, followed after the
    rectangle by the alert's title and message, and each of its buttons as
    that path, "/" and the button's text; the messages that wait for their
    turn behind it follow as "waiting/" + the title. The file's first line,
    "#clicks N", counts the mouse clicks the program's windows have taken so
    far: a script that reads a higher count than before its own click knows
    the list shows what that click did, however busy the machine is. The
    list is written only when the environment variable VELLORA_COMPONENT_MAP
    names a file, and only when it changed; the file is replaced whole, so a
    reader never sees half a list.

    Message thread only.
*/
class ComponentMap
{
public:
    ComponentMap() = default;
    ~ComponentMap();

    /** The list for a component and everything inside it, as text. */
    static juce::String describe (juce::Component& root);

    /** Writes the list of `root`, followed by those of the program's other
        windows on the screen (the export options, for one) and the titles
        of the messages waiting to be shown, to the file
        VELLORA_COMPONENT_MAP names, when that variable is set and the list
        differs from the last one written.
    */
    void writeIfAsked (juce::Component& root, const juce::StringArray& waitingMessages = {});

private:
    /** Counts the mouse buttons released over any of the program's components. */
    struct ClickCounter : juce::MouseListener
    {
        void mouseUp (const juce::MouseEvent&) override { ++clicks; }
        juce::uint64 clicks = 0;
    };

    ClickCounter clickCounter;
    bool counting = false;
    juce::String lastWritten;
    bool checked = false;
    juce::File target;

    JUCE_DECLARE_NON_COPYABLE (ComponentMap)
};
