#pragma once

#include "app/CentredWindowKeeper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <memory>

//==============================================================================
/**
    The main window's alert windows (its warnings, its questions, the About
    box), shown one at a time so that each can be read and answered.

    A message waits until the one before it is answered and no other modal
    window (a dialog, a menu) is open; then its window is made, made modal
    (it takes the keyboard and every click), brought in front of the main
    window and kept centred on it until it closes. Two alert windows open at
    once would leave the one on top of the modal stack as the only one that
    takes clicks, while the window manager may have put it under the other
    or under the main window, where it can't be seen.

    A message's window is made only when its turn comes (at once, when
    nothing is in its way), so what it shows is read then. Its answer is the
    window's result (0 when it was closed without a button, with Escape),
    given on the message thread once the window has left the modal stack.
    Messages still waiting when the queue goes are written to the log, never
    shown; their answers never come.

    Message thread only. Not copyable.
*/
class AlertQueue : private juce::Timer
{
public:
    /** Makes a message's alert window when its turn comes. */
    using MakeWindow = std::function<std::unique_ptr<juce::AlertWindow>()>;

    /** Takes the result of a message's window. */
    using OnAnswer = std::function<void (int result)>;

    /** Interval of the checks for the next message's turn, ms. */
    static constexpr int checkIntervalMs = 100;

    /** @param window  the main window's content, which the messages are
                       centred on; must outlive this object
    */
    explicit AlertQueue (juce::Component& window);

    /** Closes the showing message and logs the waiting ones. */
    ~AlertQueue() override;

    /** Shows a message after those before it.
        @param title       what the log says of it when it is never shown
        @param text        the same, after the title
        @param makeWindow  makes its window; its modal result is the answer
        @param onAnswer    takes the answer; may be null
    */
    void show (const juce::String& title, const juce::String& text, MakeWindow makeWindow, OnAnswer onAnswer = {});

    /** Shows a message box as the framework makes it from these options
        (its buttons, their keys and results), after those before it.
        The box belongs to the window, whatever component the options name.
    */
    void show (const juce::MessageBoxOptions& options, OnAnswer onAnswer = {});

    /** The message showing now, or null. */
    juce::AlertWindow* getShowing() const noexcept { return showing.getComponent(); }

    /** The titles of the messages waiting behind the one showing, first first. */
    juce::StringArray getWaitingTitles() const;

    /** The window the messages are centred on and belong to. */
    juce::Component& getWindow() const noexcept { return window; }

private:
    struct Message
    {
        juce::String title, text;
        MakeWindow makeWindow;
        OnAnswer onAnswer;
    };

    void timerCallback() override;
    bool isTurnOfNext() const;
    void showNext();

    juce::Component& window;
    std::deque<Message> waiting;
    juce::Component::SafePointer<juce::AlertWindow> showing;
    CentredWindowKeeper placement { window };

    JUCE_DECLARE_NON_COPYABLE (AlertQueue)
};
