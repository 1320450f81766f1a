#pragma once

#include "ui/IconButton.h"
#include "ui/PowerSwitch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vellora::ui
{
//==============================================================================
/**
    The background of the pauses section: black with the panel frame, holding the
    section's title ("Pauses"), its on/off switch and its listen button.

    The owner adds the section's other controls and places everything through
    onLayout, which is called whenever the section is resized. Message thread only.
*/
class PauseSection : public juce::Component
{
public:
    PauseSection();
    ~PauseSection() override;

    /** Called from resized() with the section's local bounds (0, 0, width, height),
        to place the controls. Unset: nothing is placed.
    */
    std::function<void (juce::Rectangle<int> localBounds)> onLayout;

    /** The title label, reading "Pauses". */
    juce::Label& getTitle() noexcept { return title; }
    /** The section's on/off switch, named "Pauses". */
    PowerSwitch& getSwitch() noexcept { return powerSwitch; }
    /** The listen (headphones) button. */
    IconButton& getListenButton() noexcept { return listenButton; }

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    juce::Label title;
    PowerSwitch powerSwitch;
    IconButton listenButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PauseSection)
};
} // namespace vellora::ui
