/*
 * Makes the title, switch and listen button visible children and paints a black background with a
 * border-coloured frame. Placing the children is left to the owner's onLayout.
 */
#include "ui/PauseSection.h"

#include "ui/Palette.h"
#include "ui/PanelFrame.h"

namespace vellora::ui
{
PauseSection::PauseSection()
    : title ({}, "Pauses"),
      powerSwitch ("Pauses")
{
    // The switch gets "Pauses" as its component name as well as its button text.
    powerSwitch.setName ("Pauses");
    addAndMakeVisible (title);
    addAndMakeVisible (powerSwitch);
    addAndMakeVisible (listenButton);
}

PauseSection::~PauseSection() = default;

void PauseSection::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (palette::background));
    g.setColour (juce::Colour (palette::border));
    drawPanelFrame (g, getLocalBounds());
}

void PauseSection::resized()
{
    // With onLayout unset, a resize leaves the children where they are.
    if (onLayout)
        onLayout (getLocalBounds());
}
} // namespace vellora::ui
