/*
 * Draws the label's text on the left and a chevron in a fixed right-hand column, and turns a click
 * that was not a drag into onClick. Mouse entry and exit only repaint, so the chevron's alpha
 * follows the hover state.
 */
#include "ui/NameLabel.h"

namespace vellora::ui
{
namespace
{
constexpr int textLeft = 4, chevronColumn = 18;
constexpr float chevronThickness = 1.6f, chevronHoverAlpha = 1.0f, chevronRestAlpha = 0.6f;
} // namespace

NameLabel::NameLabel() = default;
NameLabel::~NameLabel() = default;

void NameLabel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto colour = findColour (juce::Label::textColourId);

    g.setColour (colour);
    g.setFont (getFont());
    // The text starts 4 pixels in and stops before the 18-pixel chevron column, with the width
    // clamped at 0; the final true lets drawText end a cut text with an ellipsis.
    g.drawText (getText(), textLeft, 0, juce::jmax (0, w - chevronColumn - textLeft), h,
                juce::Justification::centredLeft, true);

    // The column shrinks to the label's width when the label is narrower than 18. For example,
    // width 100 gives c = 91 and a chevron from x 84 to 92.
    const float column = (float) juce::jmin (chevronColumn, w);
    const float c = (float) w - column * 0.5f;
    const float midY = (float) h * 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (c - 7.0f, midY - 1.0f);
    chevron.lineTo (c - 3.0f, midY + 3.0f);
    chevron.lineTo (c + 1.0f, midY - 1.0f);
    g.setColour (colour.withMultipliedAlpha (isMouseOver() ? chevronHoverAlpha : chevronRestAlpha));
    g.strokePath (chevron, juce::PathStrokeType (chevronThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void NameLabel::mouseUp (const juce::MouseEvent& e)
{
    // The base label handles the release first; onClick then runs only if the press never turned
    // into a drag.
    juce::Label::mouseUp (e);
    if (! e.mouseWasDraggedSinceMouseDown() && onClick)
        onClick();
}

void NameLabel::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void NameLabel::mouseExit (const juce::MouseEvent&)
{
    repaint();
}
} // namespace vellora::ui
