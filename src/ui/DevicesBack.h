#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellora::ui
{
//==============================================================================
/**
    A section background that scrolls: black with the panel frame, holding a
    viewport over a plain content component (the tool dock's list of tools).

    The viewport scrolls vertically only, with an 8-pixel scroll bar and 24-pixel
    steps; the owner places the viewport and sizes and fills the content. Message
    thread only.
*/
class DevicesBack : public juce::Component
{
public:
    DevicesBack();
    ~DevicesBack() override;

    /** The viewport; not placed here (the owner sets its bounds). */
    juce::Viewport& getViewport() noexcept { return viewport; }
    /** The component the viewport shows; the owner adds the rows and sizes it. */
    juce::Component& getContent() noexcept { return content; }

    /** @internal */
    void paint (juce::Graphics&) override;

private:
    juce::Viewport viewport;
    juce::Component content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicesBack)
};
} // namespace vellora::ui
