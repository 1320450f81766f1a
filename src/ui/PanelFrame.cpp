/*
 * Fills three 1-pixel strips; the right one sits at getRight() - 1, inside the area.
 */
#include "ui/PanelFrame.h"

void drawPanelFrame (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.fillRect (area.getX(), area.getY(), area.getWidth(), 1);
    g.fillRect (area.getX(), area.getY(), 1, area.getHeight());
    g.fillRect (area.getRight() - 1, area.getY(), 1, area.getHeight());
}
