#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vellora::ui
{
//==============================================================================
/**
    The name of the open recording, with a small down chevron on its right that
    says a click opens a list (the recordings worked on lately).

    No background is drawn; the text is cut with an ellipsis when it does not fit.
    The chevron is brighter while the mouse is over the label. Message thread only.
*/
class NameLabel : public juce::Label
{
public:
    NameLabel();
    ~NameLabel() override;

    /** Called on a click that was not a drag. Unset: nothing is called. */
    std::function<void()> onClick;

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent&) override;
    /** @internal */
    void mouseEnter (const juce::MouseEvent&) override;
    /** @internal */
    void mouseExit (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameLabel)
};
} // namespace vellora::ui
