/*
 * Checks how IconButton paints its icon: the icon's colour for each mix of toggle state, forced on
 * icon, on colour and mouse state, the switch to the second icon, the icon's size with and without
 * text, and what is left when the icon file cannot be found. Each check paints a button into an
 * image through the shared test helpers. It then reads single pixels, row coverage or the box of
 * inked pixels, so the expected values are palette colours and sizes worked out from the layout.
 */
#include "UiTestSupport.h"

#include "ui/IconButton.h"
#include "ui/Look.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

using vellora::test::argbAt;
using vellora::test::hex;
using vellora::test::inkBounds;
using vellora::test::paintToImage;
using vellora::test::rowCoverage;
using vellora::test::ScopedLook;
using vellora::ui::IconButton;
namespace palette = vellora::ui::palette;

namespace
{
// Mouse states a test can ask for; paintIn maps each one to the matching juce::Button state.
enum class State
{
    rest,
    hovered,
    pressed
};

// Forces the button into the given mouse state before painting, so hover and press looks can be
// checked without a real mouse. The state stays set on the button for any later paint.
juce::Image paintIn (IconButton& b, State state)
{
    b.setState (state == State::rest ? juce::Button::buttonNormal
                : state == State::hovered ? juce::Button::buttonOver
                                         : juce::Button::buttonDown);
    return paintToImage (b);
}
} // namespace

TEST (IconButton, IconColourByStateHoverAndOnColour)
{
    ScopedLook scoped;
    // Each case gives the expected colour at the centre of a 40 x 40 button. Together they show
    // that the on colour only takes effect while the button is toggled or shows its on icon.
    // Without an on colour, toggled and untoggled buttons look the same.
    const struct
    {
        const char* name;
        bool toggled, showOnIcon, enabled;
        juce::uint32 onColour; // 0: not set
        State state;
        juce::uint32 expected;
    } cases[] = {
        { "rest", false, false, true, 0, State::rest, palette::secondary },
        { "hovered", false, false, true, 0, State::hovered, palette::text },
        { "on without on colour", true, false, true, 0, State::rest, palette::secondary },
        { "on hovered without on colour", true, false, true, 0, State::hovered, palette::text },
        { "on in accent", true, false, true, palette::accent, State::rest, palette::accent },
        { "on in accent hovered", true, false, true, palette::accent, State::hovered, palette::accent },
        { "on icon shown while off", false, true, true, palette::accent, State::rest, palette::accent },
        { "off with on colour", false, false, true, palette::accent, State::rest, palette::secondary },
    };
    for (const auto& c : cases)
    {
        IconButton b;
        b.setSize (40, 40);
        b.setIcon ("square.svg", true);
        if (c.onColour != 0)
            b.setOnColour (juce::Colour (c.onColour));
        b.setToggleState (c.toggled, juce::dontSendNotification);
        b.setShowOnIcon (c.showOnIcon);
        b.setEnabled (c.enabled);
        // Pixel (20, 20) is the button's centre. hex turns both sides into strings, so a failure
        // prints the colours.
        EXPECT_EQ (hex (argbAt (paintIn (b, c.state), 20, 20)), hex (c.expected)) << c.name;
    }

    IconButton disabled;
    disabled.setSize (40, 40);
    disabled.setIcon ("square.svg", true);
    disabled.setEnabled (false);
    const auto pixel = paintIn (disabled, State::rest).getPixelAt (20, 20);
    // 0.3 x 255 is 76.5; the tolerance of 3 allows for rounding.
    EXPECT_NEAR (pixel.getAlpha(), 0.3 * 255, 3) << "a disabled icon is drawn at 30 %";
}

TEST (IconButton, OnIconsAreUsedWhileToggledOrForced)
{
    ScopedLook scoped;
    IconButton play;
    play.setSize (40, 40);
    // Two icons: the first is drawn normally, the second while the button is toggled or
    // setShowOnIcon is true.
    play.setIcons ("play.svg", "pause.svg", true);
    const auto playImage = paintToImage (play);

    play.setShowOnIcon (true);
    const auto pauseImage = paintToImage (play);
    // The pause bars leave the middle column empty; the play triangle fills it.
    EXPECT_NE (argbAt (playImage, 20, 20), 0u);
    EXPECT_EQ (argbAt (pauseImage, 20, 20), 0u);

    play.setShowOnIcon (false);
    play.setToggleState (true, juce::dontSendNotification);
    // Toggling without forcing the on icon also selects the pause icon, which leaves the centre
    // empty.
    EXPECT_EQ (argbAt (paintToImage (play), 20, 20), 0u);
}

TEST (IconButton, IconSizeWithoutText)
{
    ScopedLook scoped;

    // 20 x 20: side min (24, 20 - 6, 20 - 8) = 12, and 10.8 while pressed.
    // The button's name is not its text: named, it still draws its icon alone.
    IconButton small ("Stop");
    EXPECT_EQ (small.getName(), juce::String ("Stop"));
    EXPECT_TRUE (small.getButtonText().isEmpty());
    small.setSize (20, 20);
    small.setIcon ("square.svg", true);
    // Summed coverage of the middle row measures the icon's width: 12 at rest and 12 x 0.9 = 10.8
    // when pressed. The 0.2 tolerance allows for antialiased edges.
    EXPECT_NEAR (rowCoverage (paintIn (small, State::rest), 10), 12.0f, 0.2f);
    EXPECT_NEAR (rowCoverage (paintIn (small, State::pressed), 10), 10.8f, 0.2f);

    // Fitted, the shapes fill the 24-pixel square; on the canvas scale they keep
    // their place on the 24-unit grid (the square outline spans 3.5 to 20.5,
    // 11.5 to 28.5 in the button: 18 pixels, the outer two half covered).
    IconButton grid;
    grid.setSize (40, 40);
    grid.setIcon ("square.svg", false);
    // Uses 0x40 as the alpha threshold. Fitted, the 24-pixel square is centred in 40 pixels,
    // starting at (40 - 24) / 2 = 8.
    EXPECT_EQ (inkBounds (paintIn (grid, State::rest), 0x40), juce::Rectangle<int> (8, 8, 24, 24));
    grid.setCanvasScale (true);
    EXPECT_EQ (inkBounds (paintIn (grid, State::rest), 0x40), juce::Rectangle<int> (11, 11, 18, 18));
}

TEST (IconButton, MissingIconDrawsNothingButTheTextButtonBackground)
{
    ScopedLook scoped;
    IconButton b;
    b.setSize (40, 40);
    b.setIcon ("no-such-icon.svg", false);
    // An unknown file name and a button with no icon set both leave every pixel transparent.
    EXPECT_TRUE (inkBounds (paintToImage (b)).isEmpty());

    IconButton unset;
    unset.setSize (40, 40);
    EXPECT_TRUE (inkBounds (paintToImage (unset)).isEmpty());

    // Once the button has text, the text-button background comes back: the outline at the left
    // edge and the background fill just inside it.
    b.setButtonText ("Listen");
    const auto image = paintToImage (b);
    EXPECT_EQ (hex (argbAt (image, 0, 20)), hex (palette::outline));
    EXPECT_EQ (hex (argbAt (image, 4, 20)), hex (palette::background));
}

TEST (IconButton, WithTextOnALightOnColourIconAndTextTurnBlack)
{
    ScopedLook scoped;
    const struct
    {
        const char* name;
        bool toggled;
        // Expected colours at the button's corner area and at the icon's centre. The icon turns
        // black only while the light accent on fill shows.
        juce::uint32 background, icon;
    } cases[] = {
        { "off", false, palette::background, palette::secondary },
        { "on in accent", true, palette::accent, 0xff000000 },
    };
    for (const auto& c : cases)
    {
        IconButton b;
        b.setButtonText ("Listen");
        b.setSize (140, 30);
        b.setIcon ("square.svg", true);
        b.setOnColour (juce::Colour (palette::accent));
        b.setToggleState (c.toggled, juce::dontSendNotification);
        const auto image = paintToImage (b);

        // The icon is a 16-pixel square (min (18, 30 - 14)) starting the centred block.
        const int textWidth = juce::roundToInt (vellora::ui::Look::getButtonFont (b, 30).getStringWidthFloat ("Listen"));
        // The icon, a 7-pixel gap and the text form one block centred in 140 pixels, never closer
        // than 8 pixels to the left edge. With a text width of 40, for example, left is (140 - 63)
        // / 2 = 38.
        const int left = juce::jmax (8, (140 - (16 + 7 + textWidth)) / 2);
        EXPECT_EQ (hex (argbAt (image, 3, 3)), hex (c.background)) << c.name;
        // left + 8 is the middle of the 16-pixel icon, and row 15 is the middle of the 30-pixel
        // height.
        EXPECT_EQ (hex (argbAt (image, left + 8, 15)), hex (c.icon)) << c.name;

        // Text ink is searched from 20 pixels past the block start, beyond the icon and the gap,
        // up to x 135, 5 pixels short of the right edge.
        const auto text = inkBounds (image, 0, { left + 20, 5, 140 - left - 25, 20 });
        EXPECT_FALSE (text.isEmpty()) << c.name;
    }
}
