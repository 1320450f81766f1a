#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vellora::ui
{
//==============================================================================
/**
    The on/off switch of every tool: a toggle drawn as a switch pictogram, grey
    when off and in the accent colour when on, lighter while hovered.

    Its text names what it switches (for the tooltip and accessibility); it is not
    drawn. It never takes keyboard focus. Message thread only.
*/
class PowerSwitch : public juce::ToggleButton
{
public:
    /** @param text  what the switch turns on and off, e.g. "Remove hum" */
    explicit PowerSwitch (const juce::String& text = {});
    ~PowerSwitch() override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    std::unique_ptr<juce::Drawable> offIcon, offHoverIcon, onIcon, onHoverIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerSwitch)
};
} // namespace vellora::ui
