#pragma once

#include <juce_graphics/juce_graphics.h>

/** Draws the frame of a panel or section: 1-pixel lines along the top, left and
    right edges of the rectangle, in the graphics context's current colour. The
    bottom edge is left open, so stacked sections share one line.
*/
void drawPanelFrame (juce::Graphics& g, juce::Rectangle<int> area);
