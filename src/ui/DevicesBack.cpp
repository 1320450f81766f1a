/*
 * Paints a black, framed section background and sets up its vertical-only viewport over an owned
 * content component, which the owner then places and fills.
 */
#include "ui/DevicesBack.h"

#include "ui/Palette.h"
#include "ui/PanelFrame.h"

namespace vellora::ui
{
namespace
{
constexpr int scrollBarThickness = 8, verticalStep = 24;
constexpr int horizontalStep = 16; // the framework's own; there is no horizontal bar
} // namespace

DevicesBack::DevicesBack()
{
    // Passing false means the viewport never deletes the content; the content is a member and dies
    // with this component.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.setSingleStepSizes (horizontalStep, verticalStep);
    addAndMakeVisible (viewport);
}

DevicesBack::~DevicesBack() = default;

void DevicesBack::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (palette::background));
    g.setColour (juce::Colour (palette::border));
    drawPanelFrame (g, getLocalBounds());
}
} // namespace vellora::ui
