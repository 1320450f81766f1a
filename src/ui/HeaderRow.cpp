/*
 * Lays out one header row from left to right with a running x. Each control takes a slot no wider
 * than what is left of the row and is centred in that slot, so in a narrow row the controls
 * squeeze together instead of moving past the right edge.
 */
#include "ui/HeaderRow.h"

#include "ui/IconButton.h"
#include "ui/PowerSwitch.h"

namespace
{
constexpr int titlePadding = 12, reservedForControls = 112;
constexpr int switchWidth = 38, switchHeight = 30, switchSlot = 40;
constexpr int firstSide = 28, firstSlot = 32;
constexpr int secondSide = 30, secondCentredBelow = 34, secondInset = 2;
} // namespace

void layoutHeaderRow (juce::Rectangle<int> area, juce::Label& title, vellora::ui::PowerSwitch& powerSwitch,
                      vellora::ui::IconButton* firstButton, vellora::ui::IconButton* secondButton)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    const int textWidth = title.getFont().getStringWidth (title.getText());
    // In a row narrower than the controls need, the title shrinks to nothing
    // rather than pushing the switch out of the row on the left.
    const int titleWidth = juce::jmax (0, juce::jmin (textWidth + titlePadding, w - reservedForControls, w));
    title.setBounds (x, y, titleWidth, h);

    int next = x + titleWidth;
    // When less than 40 pixels are left the slot shrinks, and the switch, centred in it, may stick
    // out on both sides.
    const int slot = juce::jmin (w - titleWidth, switchSlot);
    powerSwitch.setBounds (next + (slot - switchWidth) / 2, y + (h - switchHeight) / 2, switchWidth, switchHeight);
    next += slot;

    if (firstButton != nullptr)
    {
        // Example: with 32 or more pixels left the button sits 2 pixels into its 32-pixel slot.
        const int width = juce::jmin (x + w - next, firstSlot);
        firstButton->setBounds (next + (width - firstSide) / 2, y + (h - firstSide) / 2, firstSide, firstSide);
        next += width;
    }

    if (secondButton != nullptr)
    {
        const int remaining = x + w - next;
        // With 20 pixels left, the 30-pixel button starts 5 pixels before next and centres over
        // the gap.
        const int left = remaining < secondCentredBelow ? next + (remaining - secondSide) / 2 : next + secondInset;
        secondButton->setBounds (left, y + (h - secondSide) / 2, secondSide, secondSide);
    }
}
