#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    Keeps a window (the message showing, a question about remembered edits
    among them) centred on a component of another window (the main window's
    content) for as long as it is open.

    A window is centred once when it is made, but a window manager may
    place a new window where it likes, and the main window may still be
    moving into place (it is maximised as the program starts) when the
    question comes up; so the place is checked a few times a second and the
    window moved back when it is elsewhere. It stops by itself once the
    window is gone.

    Message thread only. Not copyable.
*/
class CentredWindowKeeper : private juce::Timer
{
public:
    /** Interval of the checks, ms. */
    static constexpr int checkIntervalMs = 100;

    /** @param anchor  the component to centre on; must outlive this object */
    explicit CentredWindowKeeper (juce::Component& anchor);
    ~CentredWindowKeeper() override;

    /** Centres a window on the anchor now and keeps it there; replaces the
        window kept before. Null stops keeping any.
    */
    void keep (juce::Component* window);

private:
    void timerCallback() override;
    void centre();

    juce::Component& anchor;
    juce::Component::SafePointer<juce::Component> window;

    JUCE_DECLARE_NON_COPYABLE (CentredWindowKeeper)
};
