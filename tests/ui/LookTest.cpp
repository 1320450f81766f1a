/*
 * Tests the Look class and the palette helpers: the colour scheme, the typeface, the shared
 * instance, font sizing, combo text placement, and the drawing of buttons, combo boxes, labels,
 * popup items, sliders and the panel frame. Most cases paint into a Canvas or a component image
 * and probe single pixels against palette colours. The expected coordinates are worked out from
 * each shape's size. Component properties such as small, flat, wrap, fontSize, knobRadius and
 * bipolar select the variants each method must honour.
 */
#include "UiTestSupport.h"

#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/PanelFrame.h"

#include <gtest/gtest.h>

#include <cmath>

using vellora::test::argbAt;
using vellora::test::hex;
using vellora::test::Canvas;
using vellora::test::inkBounds;
using vellora::test::paintToImage;
using vellora::test::ScopedLook;
using vellora::ui::Look;
namespace palette = vellora::ui::palette;

//==============================================================================
TEST (Palette, BrighterByMovesEachChannelTowardsWhiteAndKeepsAlpha)
{
    // Each channel c becomes 255 - (255 - c) / (1 + k), truncated.
    const struct
    {
        juce::uint32 colour;
        float k;
        juce::uint32 expected;
    } cases[] = {
        { palette::onFill, 0.0f, palette::onFill },
        { palette::onFill, 0.12f, 0xff3d405d },
        { palette::onFill, 0.15f, 0xff424561 },
        { palette::onFill, 0.35f, 0xff5e6178 },
        { palette::willBeCut, 0.5f, 0xb3726f8f },
        { 0xff000000, 1.0f, 0xff7f7f7f },
        { 0x80000000, 1.0f, 0x807f7f7f },
        { 0xffffffff, 2.0f, 0xffffffff },
    };
    // Worked example: black with k = 1 gives 255 - 255 / 2 = 127.5, truncated to 0x7f.
    // Half-transparent black keeps its 0x80 alpha. White stays white for any k, since 255 - c is
    // 0.
    for (const auto& c : cases)
        EXPECT_EQ (hex (palette::brighterBy (juce::Colour (c.colour), c.k).getARGB()), hex (c.expected))
            << hex (c.colour) << " by " << c.k;
}

TEST (Look, SetsTheDarkColourScheme)
{
    // A Look built here, with no ScopedLook, already holds these colours, so the scheme comes from
    // construction alone.
    const Look look;
    const struct
    {
        int id;
        juce::uint32 argb;
    } scheme[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff000000 },
        { juce::TextButton::buttonColourId, 0xff000000 },
        { juce::TextButton::buttonOnColourId, 0x00000000 },
        { juce::TextButton::textColourOffId, 0xffe7e9ea },
        { juce::TextButton::textColourOnId, 0xffe7e9ea },
        { juce::ComboBox::backgroundColourId, 0xff000000 },
        { juce::ComboBox::outlineColourId, 0xff6e7681 },
        { juce::ComboBox::textColourId, 0xffe7e9ea },
        { juce::ComboBox::arrowColourId, 0xff9197a1 },
        { juce::PopupMenu::backgroundColourId, 0xff000000 },
        { juce::PopupMenu::textColourId, 0xffe7e9ea },
        { juce::PopupMenu::highlightedTextColourId, 0xffe7e9ea },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff131313 },
        { juce::PopupMenu::headerTextColourId, 0xff9197a1 },
        { juce::Label::textColourId, 0xffd4d6dc },
        { juce::ScrollBar::thumbColourId, 0xff6e7681 },
        { juce::ScrollBar::trackColourId, 0xff000000 },
        { juce::ScrollBar::backgroundColourId, 0xff000000 },
        { juce::TextEditor::backgroundColourId, 0xff000000 },
        { juce::TextEditor::textColourId, 0xffe7e9ea },
        { juce::TextEditor::outlineColourId, 0xff6e7681 },
        { juce::TextEditor::focusedOutlineColourId, 0xff9197a1 },
        { juce::TextEditor::highlightColourId, 0xff2e3438 },
        { juce::CaretComponent::caretColourId, 0xffe7e9ea },
        { juce::ToggleButton::textColourId, 0xffd4d6dc },
        { juce::ToggleButton::tickColourId, 0xffb1b9f9 },
        { juce::ToggleButton::tickDisabledColourId, 0xff6e7681 },
        { juce::Slider::backgroundColourId, 0xff3a4046 },
        { juce::Slider::trackColourId, 0xffe7e9ea },
        { juce::Slider::thumbColourId, 0xffe7e9ea },
        { juce::Slider::textBoxBackgroundColourId, 0xff000000 },
        { juce::Slider::textBoxTextColourId, 0xffe7e9ea },
        { juce::Slider::textBoxOutlineColourId, 0xff6e7681 },
        { juce::ListBox::backgroundColourId, 0xff000000 },
        { juce::ListBox::outlineColourId, 0xff22282a },
        { juce::TooltipWindow::backgroundColourId, 0xff000000 },
        { juce::TooltipWindow::textColourId, 0xffe7e9ea },
        { juce::TooltipWindow::outlineColourId, 0xff6e7681 },
        { juce::BubbleComponent::backgroundColourId, 0xff000000 },
        { juce::BubbleComponent::outlineColourId, 0xff6e7681 },
        { juce::AlertWindow::backgroundColourId, 0xff000000 },
        { juce::AlertWindow::textColourId, 0xffe7e9ea },
        { juce::AlertWindow::outlineColourId, 0xff6e7681 },
    };
    for (const auto& e : scheme)
        EXPECT_EQ (hex (look.findColour (e.id).getARGB()), hex (e.argb)) << "colour id 0x" << juce::String::toHexString (e.id);
}

TEST (Look, SetsTextInDejaVuSans)
{
    // ASSERT ends the test here when the name does not match, so the typeface checks below run
    // only when the font was found.
    ASSERT_EQ (Look::getTextTypefaceName(), juce::String ("DejaVu Sans"))
        << "fonts-dejavu-core is not installed or not found by the framework";

    Look look;
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (14.0f))->getName(), juce::String ("DejaVu Sans"));
    // A bold request must resolve to the Bold style of the same family.
    const auto bold = look.getTypefaceForFont (juce::Font (14.0f, juce::Font::bold));
    EXPECT_EQ (bold->getName(), juce::String ("DejaVu Sans"));
    EXPECT_EQ (bold->getStyle(), juce::String ("Bold"));
}

TEST (Look, SharedInstanceUsesTheComboItemStyle)
{
    auto& shared = Look::getInstance();
    // Two calls return the same object. Only that shared instance uses the combo item style, not a
    // freshly built Look; PopupItemStyles relies on this when it draws through getInstance.
    EXPECT_EQ (&shared, &Look::getInstance());
    EXPECT_TRUE (shared.usesComboItemStyle());
    EXPECT_FALSE (Look().usesComboItemStyle());
}

//==============================================================================
TEST (Look, LightOnColourNeedsToggleAlphaAndBrightness)
{
    ScopedLook scoped;
    const struct
    {
        bool toggled;
        juce::uint32 onColour;
        bool light;
    } cases[] = {
        { false, palette::accent, false },
        { true, 0x00000000, false }, // transparent: counts as the dark on fill
        { true, palette::onFill, false },
        { true, palette::accent, true },
        { true, palette::text, true },
        { true, 0xc8b1b9f9, false }, // alpha 200 is not above 200
        { true, 0xc9b1b9f9, true },
        { true, palette::trackHover, false },
        { true, palette::outline, true }, // brightness 0.459
    };
    for (const auto& c : cases)
    {
        juce::TextButton b;
        b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (c.onColour));
        b.setToggleState (c.toggled, juce::dontSendNotification);
        EXPECT_EQ (hasLightOnColour (b), c.light) << hex (c.onColour) << " toggled " << c.toggled;
    }
}

TEST (Look, ButtonBackgroundFillAndOutlineByState)
{
    ScopedLook scoped;
    auto& look = scoped.look;
    // The on hovered fill 0xff3d405d equals brighterBy (onFill, 0.12) in the palette table.
    // Disabled buttons take the border outline whether toggled or not.
    const struct
    {
        const char* name;
        bool toggled, enabled, hovered, pressed;
        // A fill of 0 skips the centre check. The half-transparent case expects the outline in the
        // on colour at full alpha, so 0x80ff0000 becomes 0xffff0000.
        juce::uint32 onColour, fill, outline;
    } cases[] = {
        { "rest", false, true, false, false, 0, palette::background, palette::outline },
        { "hovered", false, true, true, false, 0, palette::hoverFill, palette::secondary },
        { "pressed", false, true, true, true, 0, palette::pressedFill, palette::secondary },
        { "on", true, true, false, false, 0, palette::onFill, palette::onOutline },
        { "on hovered", true, true, true, false, 0, 0xff3d405d, palette::onOutline },
        { "on in accent", true, true, false, false, palette::accent, palette::accent, palette::accent },
        { "on in a half-transparent colour", true, true, false, false, 0x80ff0000, 0, 0xffff0000 },
        { "disabled", false, false, false, false, 0, palette::background, palette::border },
        { "disabled on", true, false, false, false, 0, palette::onFill, palette::border },
    };
    for (const auto& c : cases)
    {
        juce::TextButton b;
        b.setSize (40, 20);
        b.setEnabled (c.enabled);
        b.setToggleState (c.toggled, juce::dontSendNotification);
        if (c.onColour != 0)
            b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (c.onColour));

        Canvas canvas (40, 20);
        // The colour passed in is red, yet no expected value is red, so the drawn colours come
        // only from the palette and the button's own on colour.
        look.drawButtonBackground (canvas.g, b, juce::Colours::red, c.hovered, c.pressed);
        if (c.fill != 0)
        {
            EXPECT_EQ (hex (argbAt (canvas.image, 20, 10)), hex (c.fill)) << c.name;
        }
        // Three outline probes: the top-left corner, the middle of the right edge and the middle
        // of the bottom edge of the 40 x 20 area.
        for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (39, 10), juce::Point<int> (20, 19) })
            EXPECT_EQ (hex (argbAt (canvas.image, p.x, p.y)), hex (c.outline)) << c.name << " at " << p.toString();
    }
}

TEST (Look, ButtonTextIsBlackOnALightOnColourAndDimmedWhenDisabled)
{
    ScopedLook scoped;
    const struct
    {
        const char* name;
        bool toggled, enabled;
        juce::uint32 onColour;
        int minChannel, maxChannel; // of the text's strongest pixel
    } cases[] = {
        { "rest", false, true, 0, 0xe0, 0xff },
        { "on in accent", true, true, palette::accent, 0x00, 0x20 },
        { "disabled", false, false, 0, 0x40, 0x70 },
    };
    for (const auto& c : cases)
    {
        juce::TextButton b ("MMMM");
        b.setSize (80, 24);
        b.setEnabled (c.enabled);
        b.setToggleState (c.toggled, juce::dontSendNotification);
        if (c.onColour != 0)
            b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (c.onColour));
        const auto image = paintToImage (b);

        // The pixel of the text that differs most from the fill.
        const auto fill = image.getPixelAt (5, 12);
        // best starts at -1 so the first pixel scanned is always taken; only the green channel is
        // compared.
        int best = -1, value = 0;
        // Scans rows 6 to 17 and columns 20 to 59, the middle of the 80 x 24 button where the text
        // MMMM is drawn.
        for (int y = 6; y < 18; ++y)
            for (int x = 20; x < 60; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                const int diff = std::abs ((int) p.getGreen() - (int) fill.getGreen());
                if (diff > best)
                {
                    best = diff;
                    value = p.getGreen();
                }
            }
        EXPECT_GE (value, c.minChannel) << c.name;
        EXPECT_LE (value, c.maxChannel) << c.name;
    }
}

TEST (Look, FontsFollowTheComponentProperties)
{
    Look look;

    juce::TextButton button;
    // With no fontSize property, the height follows the button height: 11 for 20 pixels, 15 for
    // 40.
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 20).getHeight(), 11.0f);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 40).getHeight(), 15.0f);
    button.getProperties().set ("fontSize", 12.5);
    // A fontSize property overrides the size taken from the height.
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 40).getHeight(), 12.5f);

    juce::Component parent;
    juce::Label label;
    // The label gets a parent so that the small property can be read from the parent as well as
    // from the label itself.
    parent.addChildComponent (label);
    label.setFont (juce::Font (10.0f));
    // A 10-point font is raised to 14, while a 20-point bold font keeps its size and weight. small
    // gives 12.5 whether it is set on the parent or on the label.
    EXPECT_FLOAT_EQ (look.getLabelFont (label).getHeight(), 14.0f);
    label.setFont (juce::Font (20.0f, juce::Font::bold));
    EXPECT_FLOAT_EQ (look.getLabelFont (label).getHeight(), 20.0f);
    EXPECT_TRUE (look.getLabelFont (label).isBold());
    parent.getProperties().set ("small", true);
    EXPECT_FLOAT_EQ (look.getLabelFont (label).getHeight(), 12.5f);
    parent.getProperties().remove ("small");
    label.getProperties().set ("small", true);
    EXPECT_FLOAT_EQ (look.getLabelFont (label).getHeight(), 12.5f);

    juce::ComboBox box;
    box.setSize (100, 20);
    // Combo fonts grow with the box height, 15 at 20 pixels and 17 at 30; small gives 13 at height
    // 30.
    EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), 15.0f);
    box.setSize (100, 30);
    EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), 17.0f);
    box.getProperties().set ("small", true);
    EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), 13.0f);
}

TEST (Look, ComboTextPlacementForPlainSmallAndFlatBoxes)
{
    Look look;
    const struct
    {
        const char* property;
        juce::Rectangle<int> bounds;
        juce::BorderSize<int> border;
        float fontHeight;
        bool rightAligned;
    } cases[] = {
        { nullptr, { 1, 1, 90, 22 }, juce::BorderSize<int> (1, 5, 1, 5), 17.0f, false },
        { "small", { 1, 1, 105, 22 }, juce::BorderSize<int> (1, 4, 1, 1), 13.0f, false },
        { "flat", { 0, 0, 106, 24 }, juce::BorderSize<int> (0, 0, 0, 2), 13.0f, true },
    };
    // Each case uses a 120 x 24 box. Plain text is inset by 1 with 5-pixel side borders and a
    // 17-point font. small widens the label to 105 with a 1-pixel right border. flat fills the
    // full 24-pixel height, 106 wide and right-aligned.
    for (const auto& c : cases)
    {
        juce::ComboBox box;
        box.setSize (120, 24);
        if (c.property != nullptr)
            box.getProperties().set (c.property, true);
        juce::Label label;
        look.positionComboBoxText (box, label);
        const auto name = c.property != nullptr ? c.property : "plain";
        EXPECT_EQ (label.getBounds(), c.bounds) << name;
        EXPECT_EQ (label.getBorderSize(), c.border) << name;
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), c.fontHeight) << name;
        EXPECT_EQ (label.getJustificationType() == juce::Justification::centredRight, c.rightAligned) << name;
    }
}

TEST (Look, ComboBoxDrawsABoxOrOnlyTheFlatArrow)
{
    ScopedLook scoped;
    auto& look = scoped.look;
    juce::ComboBox box;
    box.setSize (120, 24);

    Canvas plain (120, 24);
    // isButtonDown is false and the button area is left at zero.
    look.drawComboBox (plain.g, 120, 24, false, 0, 0, 0, 0, box);
    EXPECT_EQ (hex (argbAt (plain.image, 0, 12)), hex (palette::outline));
    EXPECT_EQ (hex (argbAt (plain.image, 50, 12)), hex (palette::background));
    // Uses alpha threshold 100 within the region near the right end where the chevron is expected.
    EXPECT_FALSE (inkBounds (plain.image, 100, { 92, 6, 18, 12 }).isEmpty()) << "chevron";

    box.getProperties().set ("flat", true);
    Canvas flat (120, 24);
    look.drawComboBox (flat.g, 120, 24, false, 0, 0, 0, 0, box);
    const auto ink = inkBounds (flat.image);
    // A flat box keeps its ink between x 108 and 118, with no outline, so pixel (0, 12) stays
    // transparent.
    EXPECT_GE (ink.getX(), 108) << "only the arrow at the right end is drawn";
    EXPECT_LE (ink.getRight(), 118);
    EXPECT_EQ (argbAt (flat.image, 0, 12), 0u) << "no outline";
}

TEST (Look, LabelWrapsOnALineBreakOrWhenAskedAndNeverOtherwise)
{
    ScopedLook scoped;
    // The long string does not fit in 80 pixels. It moves to a second line only with the wrap
    // property, while an explicit line break always starts one.
    const struct
    {
        const char* text;
        bool wrap;
        bool twoLines;
    } cases[] = {
        { "a\nb", false, true },
        { "aaaa bbbb cccc dddd eeee", false, false },
        { "aaaa bbbb cccc dddd eeee", true, true },
    };
    for (const auto& c : cases)
    {
        juce::Label label ({}, c.text);
        label.setFont (juce::Font (14.0f));
        label.setBorderSize ({});
        label.setSize (80, 40);
        if (c.wrap)
            label.getProperties().set ("wrap", true);
        const auto image = paintToImage (label);
        // Ink in both the top 12 and the bottom 12 rows of the 40-pixel label means two lines. A
        // single 14-point line centred vertically reaches neither band.
        const bool top = ! inkBounds (image, 0, { 0, 0, 80, 12 }).isEmpty();
        const bool bottom = ! inkBounds (image, 0, { 0, 28, 80, 12 }).isEmpty();
        EXPECT_EQ (top && bottom, c.twoLines) << c.text << (c.wrap ? " (wrap)" : "");
    }
}

TEST (Look, LabelSqueezesOnlyAsFarAsItAllows)
{
    // "HHHH" needs about 1.18 times its box: squeezed whole, the right end of the
    // box holds the tall strokes of the last H; cut, it holds only the low dots
    // of the ellipsis.
    ScopedLook scoped;
    const struct
    {
        float minimumScale; // 0: the label sets none
        bool whole;
    } cases[] = { { 0.0f, false }, { 1.0f, false }, { 0.9f, false }, { 0.8f, true }, { 0.7f, true } };
    for (const auto& c : cases)
    {
        juce::Label label ({}, "HHHH");
        label.setFont (juce::Font (20.0f));
        label.setBorderSize ({});
        const float natural = scoped.look.getLabelFont (label).getStringWidthFloat ("HHHH");
        // The box is the natural width divided by 1.18, so fitting the text whole needs a scale of
        // about 1 / 1.18 = 0.85. Minimums of 0.8 and 0.7 allow that; 0.9 and 1.0 do not, and 0
        // (unset) also cuts the text.
        label.setSize (juce::roundToInt (natural / 1.18f), 24);
        label.setMinimumHorizontalScale (c.minimumScale);
        const auto image = paintToImage (label);
        const int w = label.getWidth();
        // Looks for strong ink (alpha 100) in the top half of the rightmost sixth of the box,
        // which only a squeezed last H reaches.
        const auto tallInk = inkBounds (image, 100, { w - w / 6, 0, w / 6, 12 });
        EXPECT_EQ (! tallInk.isEmpty(), c.whole) << "minimum scale " << c.minimumScale;
    }
}

TEST (Look, PopupItemSizes)
{
    Look look;
    // Separators are 50 wide: 10 high with a standard height of 0, 3 high with 30. An item with
    // empty text is 2 x height + 16 wide. The height is the standard height, or round (17 x 1.3) =
    // 22 when that is 0. The width uses the height before the 26-pixel floor, so a standard height
    // of 20 gives 56 x 26.
    const struct
    {
        bool separator;
        int standardHeight;
        int width, height;
    } cases[] = {
        { true, 0, 50, 10 },
        { true, 30, 50, 3 },
        { false, 0, 0 + 2 * 22 + 16, 26 },  // round (17 x 1.3) = 22, raised to 26
        { false, 20, 0 + 2 * 20 + 16, 26 }, // never less than 26 high
        { false, 40, 0 + 2 * 40 + 16, 40 },
    };
    for (const auto& c : cases)
    {
        int w = 0, h = 0;
        look.getIdealPopupMenuItemSize ({}, c.separator, c.standardHeight, w, h);
        EXPECT_EQ (w, c.width) << c.separator << " " << c.standardHeight;
        EXPECT_EQ (h, c.height) << c.separator << " " << c.standardHeight;
    }

    int w = 0, h = 0;
    look.getIdealPopupMenuItemSize ("Remove pauses", false, 0, w, h);
    // With text, the width adds the text's 17-point width, rounded up, to the 60 of the empty-text
    // case above.
    EXPECT_EQ (w, (int) std::ceil (juce::Font (17.0f).getStringWidthFloat ("Remove pauses")) + 60);
}

TEST (Look, PopupItemStyles)
{
    ScopedLook scoped;
    const juce::Rectangle<int> area (0, 0, 200, 30);

    // The combo style fills the highlighted item inside a 1-pixel margin and draws no shortcut.
    Canvas combo (200, 30);
    // The booleans follow juce's order: separator, active, highlighted, ticked, has submenu. This
    // item is active, highlighted and ticked, and is drawn through the shared instance, which uses
    // the combo style.
    Look::getInstance().drawPopupMenuItem (combo.g, area, false, true, true, true, false, "Item", "Ctrl+S", nullptr, nullptr);
    EXPECT_EQ (hex (argbAt (combo.image, 1, 1)), hex (palette::hoverFill));
    EXPECT_EQ (argbAt (combo.image, 0, 0), 0u);
    int shortcutInk = 0;
    for (int y = 4; y < 26; ++y)
        for (int x = 140; x < 198; ++x)
            shortcutInk += argbAt (combo.image, x, y) != palette::hoverFill ? 1 : 0;
    EXPECT_EQ (shortcutInk, 0) << "no shortcut text";

    // The default style draws the shortcut text at the right.
    Canvas plain (200, 30);
    // The same item, neither highlighted nor ticked, drawn through the test's own Look in the
    // default style.
    scoped.look.drawPopupMenuItem (plain.g, area, false, true, false, false, false, "Item", "Ctrl+S", nullptr, nullptr);
    const auto shortcut = inkBounds (plain.image, 0x80, { 120, 0, 80, 30 });
    EXPECT_FALSE (shortcut.isEmpty());
    // Uses threshold 0x80 over the right 80 pixels. The shortcut must end no more than 15 pixels
    // from the 200-pixel right edge.
    EXPECT_GE (shortcut.getRight(), 185);
}

//==============================================================================
TEST (Look, BarSliderFillsItsValueAndOutlinesItsBox)
{
    ScopedLook scoped;
    // The bar fill is the on fill brightened by 0.15, the same value as in the palette table.
    const auto bar = palette::brighterBy (juce::Colour (palette::onFill), 0.15f);
    for (const bool enabled : { true, false })
    {
        juce::Slider slider (juce::Slider::LinearBar, juce::Slider::NoTextBox);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.5, juce::dontSendNotification);
        slider.setSize (100, 20);
        slider.setEnabled (enabled);
        const auto image = paintToImage (slider);

        // Disabled, the bar is drawn at 40 % alpha over the background, and the outline changes
        // from the outline colour to the border colour.
        const auto fill = enabled ? bar : juce::Colour (palette::background).overlaidWith (bar.withMultipliedAlpha (0.4f));
        EXPECT_EQ (hex (argbAt (image, 10, 10)), hex (fill.getARGB())) << enabled;
        // At value 0.5 the fill covers the left part of the 100-pixel bar, so x 10 is filled and x
        // 80 shows the background.
        EXPECT_EQ (hex (argbAt (image, 80, 10)), hex (palette::background)) << enabled;
        EXPECT_EQ (hex (argbAt (image, 1, 10)), hex (enabled ? palette::outline : palette::border)) << enabled;
    }
}

TEST (Look, KnobRadiusArcsAndBipolarValue)
{
    ScopedLook scoped;
    constexpr float start = 3.6651917f, end = 8.901179f; // 210 to 510 degrees
    const struct
    {
        const char* name;
        int size;
        double knobRadius; // 0: property not set
        bool bipolar, enabled;
        float proportion;
        juce::Point<int> probe;
        juce::uint32 expected; // 0: nothing drawn there
    } cases[] = {
        { "default radius 15", 40, 0, false, true, 0.0f, { 20, 5 }, palette::outline },
        { "default radius 15 reaches 15.5", 40, 0, false, true, 0.0f, { 20, 4 }, palette::outline },
        { "radius 14 is lit at 14", 40, 14, false, true, 0.0f, { 20, 6 }, palette::outline },
        { "radius 14 is dark at 15.5", 40, 14, false, true, 0.0f, { 20, 4 }, 0 },
        { "full value arc", 40, 0, false, true, 1.0f, { 20, 5 }, palette::text },
        { "bipolar at the middle has no value arc", 40, 0, true, true, 0.5f, { 20, 5 }, palette::outline },
        { "bipolar at the end", 40, 0, true, true, 1.0f, { 20, 5 }, palette::text },
        { "disabled range", 40, 0, false, false, 0.0f, { 20, 5 }, palette::track },
        { "small box of 16 has radius 5", 16, 0, false, true, 0.0f, { 8, 3 }, palette::outline },
    };
    for (const auto& c : cases)
    {
        juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        knob.setEnabled (c.enabled);
        if (c.knobRadius > 0)
            knob.getProperties().set ("knobRadius", c.knobRadius);
        if (c.bipolar)
            knob.getProperties().set ("bipolar", true);

        Canvas canvas (c.size, c.size);
        scoped.look.drawRotarySlider (canvas.g, 0, 0, c.size, c.size, c.proportion, start, end, knob);
        // isNear allows a tolerance of 6, which absorbs antialiasing at the probe.
        EXPECT_TRUE (vellora::test::isNear (canvas.image.getPixelAt (c.probe.x, c.probe.y), c.expected, 6))
            << c.name << ": " << hex (argbAt (canvas.image, c.probe.x, c.probe.y));
    }

    // A box of 6 x 6 or smaller leaves no room for a knob.
    juce::Slider knob;
    Canvas tiny (6, 6);
    scoped.look.drawRotarySlider (tiny.g, 0, 0, 6, 6, 0.5f, start, end, knob);
    EXPECT_TRUE (inkBounds (tiny.image).isEmpty());
}

TEST (Look, PanelFrameHasNoBottomEdge)
{
    Canvas canvas (20, 10);
    canvas.g.setColour (juce::Colours::red);
    // drawPanelFrame uses the colour already set on the graphics context, red here.
    drawPanelFrame (canvas.g, { 0, 0, 20, 10 });
    const auto red = juce::Colours::red.getARGB();
    EXPECT_EQ (argbAt (canvas.image, 10, 0), red);
    EXPECT_EQ (argbAt (canvas.image, 0, 9), red);
    EXPECT_EQ (argbAt (canvas.image, 19, 9), red);
    // The top edge and both lower corners are red, but the middle of the bottom row and the
    // interior stay empty, so the frame is open at the bottom.
    EXPECT_EQ (argbAt (canvas.image, 10, 9), 0u);
    EXPECT_EQ (argbAt (canvas.image, 10, 5), 0u);
}
