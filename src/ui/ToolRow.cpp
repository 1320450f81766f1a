/*
 * Paints one row of the tool dock. It fills the background on hover or press and draws a one-pixel
 * border at the bottom. It adds a bar on the left while the row is toggled on, and a status dot
 * when textColourOffId differs from the plain text colour. Then comes the bold name, and
 * right-aligned after it the description that descriptionOf() cuts from the button text.
 */
#include "ui/ToolRow.h"

#include "ui/Palette.h"

namespace vellora::ui
{
namespace
{
constexpr int openBarWidth = 3, textLeft = openBarWidth + 11, rightMargin = 14;
constexpr int dotSize = 8, dotSlot = 10, afterDot = 10;
constexpr int nameDescriptionGap = 12, namePadding = 4;
constexpr float nameFontHeight = 16.0f, descriptionFontHeight = 15.0f;
} // namespace

ToolRow::ToolRow (const juce::String& name)
    : juce::Button (name),
      toolName (name)
{
    setWantsKeyboardFocus (false);
}

ToolRow::~ToolRow() = default;

juce::String ToolRow::descriptionOf (const juce::String& rowText, const juce::String& name)
{
    // "Hum: 50 Hz" with name "Hum" gives ": 50 Hz", then "50 Hz". "Hum..." leaves "...", which is
    // returned as empty. If the name is absent, the result is empty.
    const auto description = rowText.fromFirstOccurrenceOf (name, false, false)
                                 .trimCharactersAtStart (": ")
                                 .trim();
    return description == "..." ? juce::String() : description;
}

void ToolRow::paintButton (juce::Graphics& g, bool hovered, bool pressed)
{
    const int w = getWidth(), h = getHeight();

    if (pressed || hovered)
    {
        g.setColour (juce::Colour (pressed ? palette::pressedFill : palette::hoverFill));
        g.fillRect (0, 0, w, h);
    }

    g.setColour (juce::Colour (palette::border));
    g.fillRect (0, h - 1, w, 1);

    if (getToggleState())
    {
        g.setColour (juce::Colour (palette::dimText));
        g.fillRect (0, 0, openBarWidth, h - 1);
    }

    int right = w - rightMargin;
    const auto status = findColour (juce::TextButton::textColourOffId);
    if (status != juce::Colour (palette::text))
    {
        const int slotX = right - dotSlot;
        g.setColour (status);
        // The 8-pixel dot is centred in its 10-pixel slot, so it sits one pixel in from the slot's
        // left edge.
        g.fillEllipse ((float) (slotX + (dotSlot - dotSize) / 2), (float) (h - dotSize) / 2.0f, (float) dotSize, (float) dotSize);
        // The dot's slot and the gap after it come off the text area, so the description ends
        // before the dot.
        right = slotX - afterDot;
    }

    const juce::Font nameFont (nameFontHeight, juce::Font::bold);
    // The name is capped at the space left, and never goes below zero.
    const int nameWidth = juce::jmin (nameFont.getStringWidth (toolName) + namePadding, juce::jmax (0, right - textLeft));
    g.setColour (juce::Colour (palette::text));
    g.setFont (nameFont);
    g.drawText (toolName, textLeft, 0, nameWidth, h, juce::Justification::centredLeft, false);

    const auto description = descriptionOf (getButtonText(), toolName);
    if (description.isEmpty())
        return;

    const int descriptionX = textLeft + nameWidth + nameDescriptionGap;
    g.setColour (juce::Colour (hovered ? palette::text : palette::dimText));
    g.setFont (juce::Font (descriptionFontHeight));
    // The last argument adds an ellipsis when the description does not fit.
    g.drawText (description, descriptionX, 0, juce::jmax (0, right - descriptionX), h,
                juce::Justification::centredRight, true);
}
} // namespace vellora::ui
