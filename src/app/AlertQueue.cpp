#include "app/AlertQueue.h"

AlertQueue::AlertQueue (juce::Component& w) : window (w)
{
}

AlertQueue::~AlertQueue()
{
    stopTimer();
    placement.keep (nullptr);

    for (const auto& message : waiting)
        juce::Logger::writeToLog (message.title + ": " + message.text);
    waiting.clear();

    // The window names the main window as its own; it goes before it does.
    if (auto* open = showing.getComponent())
        delete open;
}

void AlertQueue::show (const juce::String& title, const juce::String& text, MakeWindow makeWindow, OnAnswer onAnswer)
{
    waiting.push_back ({ title, text, std::move (makeWindow), std::move (onAnswer) });

    // Shown at once when nothing is in its way, as the framework shows its
    // own; else looked at again at every check.
    if (isTurnOfNext())
        showNext();
    else if (! isTimerRunning())
        startTimer (checkIntervalMs);
}

void AlertQueue::show (const juce::MessageBoxOptions& options, OnAnswer onAnswer)
{
    auto make = [options, &owner = window]() -> std::unique_ptr<juce::AlertWindow>
    {
        // Made as the framework makes its own message boxes.
        return std::unique_ptr<juce::AlertWindow> (owner.getLookAndFeel().createAlertWindow (
            options.getTitle(), options.getMessage(), options.getButtonText (0), options.getButtonText (1),
            options.getButtonText (2), options.getIconType(), options.getNumButtons(), &owner));
    };
    show (options.getTitle(), options.getMessage(), std::move (make), std::move (onAnswer));
}

juce::StringArray AlertQueue::getWaitingTitles() const
{
    juce::StringArray titles;
    for (const auto& message : waiting)
        titles.add (message.title);
    return titles;
}

void AlertQueue::timerCallback()
{
    if (isTurnOfNext())
        showNext();

    if (showing == nullptr && waiting.empty())
        stopTimer();
}

bool AlertQueue::isTurnOfNext() const
{
    // The window of the last answer is gone, and nothing else holds the
    // clicks: a message over a dialog or a menu would take them from it.
    return showing == nullptr && ! waiting.empty()
        && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0;
}

void AlertQueue::showNext()
{
    auto message = std::move (waiting.front());
    waiting.pop_front();

    auto made = message.makeWindow();
    if (made == nullptr)
        return;

    showing = made.get();
    made.release()->enterModalState (true, juce::ModalCallbackFunction::create ([onAnswer = std::move (message.onAnswer)] (int result)
                                                                              {
                                                                                  if (onAnswer != nullptr)
                                                                                      onAnswer (result);
                                                                              }),
                                     true);

    // Made modal, the window is brought in front and takes the keyboard; a
    // window manager may put a new window where it likes, and it belongs in
    // the middle of the main window.
    placement.keep (showing);
}
