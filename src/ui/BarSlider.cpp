#include "ui/BarSlider.h"

namespace vellora::ui
{
BarSlider::BarSlider()
    : juce::Slider (juce::Slider::LinearBar, juce::Slider::TextBoxRight)
{
    setWantsKeyboardFocus (false);
}

BarSlider::~BarSlider() = default;

void BarSlider::mouseDown (const juce::MouseEvent& e)
{
    // The event's own position (not the live pointer), in the desktop's logical
    // pixels: the space the pointer is put back in on release.
    pressPosition = localPointToGlobal (e.getEventRelativeTo (this).position);
    juce::Slider::mouseDown (e);
}

void BarSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! pointerHidden && e.mouseWasDraggedSinceMouseDown())
    {
        pointerHidden = true;
        e.source.enableUnboundedMouseMovement (true);
    }

    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void BarSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);

    if (pointerHidden)
    {
        pointerHidden = false;
        auto source = e.source;
        source.enableUnboundedMouseMovement (false);
        source.setScreenPosition (pressPosition);
    }
}
} // namespace vellora::ui
