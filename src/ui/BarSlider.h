#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellora::ui
{
//==============================================================================
/**
    A slider drawn as a filled bar, with its value text over it and a name label
    of its own (which the owner places and adds beside it).

    While it is dragged the pointer is hidden and may travel without limit, so a
    value can be dragged the whole range without the pointer reaching the screen's
    edge; on release the pointer reappears where the press began. It never takes
    keyboard focus. Message thread only.
*/
class BarSlider : public juce::Slider
{
public:
    BarSlider();
    ~BarSlider() override;

    /** The slider's name label. Not added to any component: the owner adds and places it. */
    juce::Label& getNameLabel() noexcept { return nameLabel; }

    /** @internal */
    void mouseDown (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent&) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent&) override;

private:
    juce::Point<float> pressPosition;
    bool pointerHidden = false;
    juce::Label nameLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarSlider)
};
} // namespace vellora::ui
