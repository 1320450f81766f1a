/*
 * Tests the power switch's colour and knob side in each state and hover, its size cap and pressed
 * shrink, and its disabled look. Each check paints the switch into an image under the program's
 * look and counts pixels of an exact colour or above an alpha.
 */
#include "UiTestSupport.h"

#include "ui/Palette.h"
#include "ui/PowerSwitch.h"

#include <gtest/gtest.h>

using vellora::test::countColour;
using vellora::test::inkBounds;
using vellora::test::paintToImage;
using vellora::test::ScopedLook;
using vellora::ui::PowerSwitch;
namespace palette = vellora::ui::palette;

namespace
{
// Sums alpha over an area in whole pixels (255 = 1), so the two halves of the switch can be
// compared to see which side holds the knob.
float coverage (const juce::Image& image, juce::Rectangle<int> area)
{
    float sum = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += image.getPixelAt (x, y).getFloatAlpha();
    return sum;
}
} // namespace

TEST (PowerSwitch, ColourAndKnobSideByStateAndHover)
{
    ScopedLook scoped;
    // The colour expected when the switch is on and hovered is the accent brightened by 0.3.
    const auto hoveredOn = palette::brighterBy (juce::Colour (palette::accent), 0.3f).getARGB();
    const struct
    {
        const char* name;
        bool on, hovered;
        juce::uint32 colour;
    } cases[] = {
        { "off", false, false, palette::secondary },
        { "off hovered", false, true, palette::text },
        { "on", true, false, palette::accent },
        { "on hovered", true, true, hoveredOn },
    };
    for (const auto& c : cases)
    {
        PowerSwitch s ("Remove hum");
        s.setSize (40, 40);
        s.setToggleState (c.on, juce::dontSendNotification);
        s.setState (c.hovered ? juce::Button::buttonOver : juce::Button::buttonNormal);
        const auto image = paintToImage (s);

        // Each state must show more than 40 pixels of its own colour and none of any other case's
        // colour.
        EXPECT_GT (countColour (image, c.colour), 40) << c.name;
        for (const auto& other : cases)
        {
            if (other.colour != c.colour)
            {
                EXPECT_EQ (countColour (image, other.colour), 0) << c.name << " shows " << other.name;
            }
        }

        // The knob sits on the left when off and on the right when on.
        const float left = coverage (image, { 0, 0, 18, 40 }), right = coverage (image, { 22, 0, 18, 40 });
        EXPECT_EQ (right > left, c.on) << c.name;
    }
}

TEST (PowerSwitch, NeverLargerThan34AndSmallerWhilePressed)
{
    ScopedLook scoped;
    // The switch outline spans 23 of the 24 units: 32.6 pixels at 34.
    for (const int size : { 40, 200 })
    {
        PowerSwitch s;
        s.setSize (size, size);
        // With alpha above 0x80 the ink spans 32 pixels at both 40 and 200, so the drawing is
        // capped in size. Pressed, it spans 30.
        EXPECT_EQ (inkBounds (paintToImage (s), 0x80).getWidth(), 32) << size;
        s.setState (juce::Button::buttonDown);
        EXPECT_EQ (inkBounds (paintToImage (s), 0x80).getWidth(), 30) << size << " pressed";
    }

    PowerSwitch disabled;
    disabled.setSize (40, 40);
    disabled.setEnabled (false);
    const auto image = paintToImage (disabled);
    EXPECT_EQ (countColour (image, palette::secondary), 0);
    // Ink with alpha above 0x40 is wider than 30 pixels, but nothing reaches above 0x60. That
    // matches drawing at 30 % opacity: at most about 77 of 255.
    EXPECT_GT (inkBounds (image, 0x40).getWidth(), 30);
    EXPECT_TRUE (inkBounds (image, 0x60).isEmpty()) << "drawn at 30 %";
}
