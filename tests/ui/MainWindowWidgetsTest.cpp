/*
 * Tests the main window's small widgets in two ways: by painting them into images under the
 * program's look and reading chosen pixels, and by driving a real desktop window through
 * DesktopHarness. A ScopedLook has to exist before anything is painted, so that the look under
 * test is the default one. Click and close tests count how often their callbacks run, and they
 * pump or deliver posted messages between steps to tell a posted callback from a direct call. Each
 * test builds its own widgets, and DesktopHarness moves the pointer off the window when it is
 * destroyed, so no hover carries into the next test.
 */
#include "UiTestSupport.h"

#include "ui/BarSlider.h"
#include "ui/DevicesBack.h"
#include "ui/DockTab.h"
#include "ui/IconButton.h"
#include "ui/NameLabel.h"
#include "ui/Palette.h"
#include "ui/PauseSection.h"
#include "ui/PowerSwitch.h"
#include "ui/ToolRow.h"

#include <gtest/gtest.h>

using vellora::test::argbAt;
using vellora::test::mouseUpEvent;
using vellora::test::hex;
using vellora::test::DesktopHarness;
using vellora::test::inkBounds;
using vellora::test::paintToImage;
using vellora::test::deliverPostedMessages;
using vellora::test::pumpMessages;
using vellora::test::ScopedLook;
namespace palette = vellora::ui::palette;
namespace ui = vellora::ui;

//==============================================================================
TEST (MainWindowWidgets, NoneTakesKeyboardFocus)
{
    ui::IconButton iconButton;
    ui::PowerSwitch powerSwitch;
    ui::ToolRow row ("Hum");
    ui::DockTab tab ("Hum", true);
    ui::BarSlider slider;
    ui::PauseSection section;
    // Each pair's name is streamed into the failure message, so a failing expectation says which
    // widget wants focus. The pauses section is checked through its switch and its listen button,
    // not through the section itself.
    const std::pair<const char*, juce::Component*> widgets[] = {
        { "icon button", &iconButton },
        { "power switch", &powerSwitch },
        { "tool row", &row },
        { "dock tab", &tab },
        { "bar slider", &slider },
        { "pauses switch", &section.getSwitch() },
        { "pauses listen button", &section.getListenButton() },
    };
    for (const auto& [name, widget] : widgets)
        EXPECT_FALSE (widget->getWantsKeyboardFocus()) << name;
}

//==============================================================================
TEST (ToolRow, DescriptionIsWhatFollowsTheName)
{
    // The cases expect the name and the colons and spaces after it to be dropped and the rest
    // trimmed, so "Noise ::  -12 dB  " gives "-12 dB". A rest made only of dots gives an empty
    // description, dots followed by more text are kept, and a text that does not start with the
    // name gives an empty description.
    const struct
    {
        const char* text;
        const char* name;
        const char* description;
    } cases[] = {
        { "Hum...", "Hum", "" },
        { "Hum", "Hum", "" },
        { "Hum: 50 Hz", "Hum", "50 Hz" },
        { "Voice: Tenor? (Auto)", "Voice", "Tenor? (Auto)" },
        { "Noise ::  -12 dB  ", "Noise", "-12 dB" },
        { "Loudness: ...", "Loudness", "" },
        { "Loudness: ... more", "Loudness", "... more" },
        { "Something else", "Hum", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ui::ToolRow::descriptionOf (c.text, c.name), juce::String (c.description)) << c.text;
}

// Paints a 300x40 row in each state and samples four pixels: the top-right corner for the hover or
// press fill, the left edge at y 5 for the open bar, x 300 - 14 - 5 = 281 at mid-height for the
// status dot, and the bottom row for the divider, which every case expects in the border colour.
TEST (ToolRow, PaintsFillLineOpenBarAndStatusDot)
{
    ScopedLook scoped;
    constexpr int w = 300, h = 40;
    const struct
    {
        const char* name;
        juce::Button::ButtonState state;
        bool open;
        juce::uint32 status; // 0: the default text colour
        // Expected ARGB at the corner, the left edge and the dot, where 0 means the pixel stays
        // fully transparent.
        juce::uint32 corner, leftEdge, dot;
    } cases[] = {
        { "rest", juce::Button::buttonNormal, false, 0, 0, 0, 0 },
        { "hovered", juce::Button::buttonOver, false, 0, palette::hoverFill, palette::hoverFill, palette::hoverFill },
        { "pressed", juce::Button::buttonDown, false, 0, palette::pressedFill, palette::pressedFill, palette::pressedFill },
        { "open", juce::Button::buttonNormal, true, 0, 0, palette::dimText, 0 },
        { "fixing", juce::Button::buttonNormal, false, palette::accent, 0, 0, palette::accent },
    };
    for (const auto& c : cases)
    {
        ui::ToolRow row ("Hum");
        row.setButtonText ("Hum...");
        row.setSize (w, h);
        row.setToggleState (c.open, juce::dontSendNotification);
        // Only a non-zero status sets the text colour, so in the "fixing" case the dot is expected
        // in the colour set through textColourOffId.
        if (c.status != 0)
            row.setColour (juce::TextButton::textColourOffId, juce::Colour (c.status));
        row.setState (c.state);
        const auto image = paintToImage (row);

        EXPECT_EQ (hex (argbAt (image, w - 2, 2)), hex (c.corner)) << c.name;
        EXPECT_EQ (hex (argbAt (image, 1, 5)), hex (c.leftEdge)) << c.name;
        EXPECT_EQ (hex (argbAt (image, w - 14 - 5, h / 2)), hex (c.dot)) << c.name;
        EXPECT_EQ (hex (argbAt (image, w / 2, h - 1)), hex (palette::border)) << c.name;
    }
}

// For "Hum..." the ink with alpha above 0x40 must end before x 60, so only the name is drawn. With
// a description, the ink must reach x 280 or beyond.
TEST (ToolRow, DotsOnlyDescriptionShowsJustTheName)
{
    ScopedLook scoped;
    ui::ToolRow row ("Hum");
    row.setSize (300, 40);
    row.setButtonText ("Hum...");
    const auto nameOnly = paintToImage (row);
    // The height of 39 leaves out the divider on row 39, which spans the full width and would push
    // the ink's right edge to 299.
    const juce::Rectangle<int> aboveLine (0, 0, 300, 39);
    EXPECT_LT (inkBounds (nameOnly, 0x40, aboveLine).getRight(), 60);

    row.setButtonText ("Hum: found at 50 Hz");
    const auto withDescription = paintToImage (row);
    EXPECT_GE (inkBounds (withDescription, 0x40, aboveLine).getRight(), 280) << "the description is right-aligned";
}

//==============================================================================
TEST (DockTab, PreferredWidthAndCloseZone)
{
    // The closable tab is expected to be exactly 20 pixels wider, and its preferred width is the
    // name's width in a 15-point font plus 50.
    ui::DockTab closable ("Loudness", true), fixed ("Loudness", false);
    EXPECT_EQ (closable.getPreferredWidth() - fixed.getPreferredWidth(), 20);
    EXPECT_EQ (closable.getPreferredWidth(), juce::roundToInt (juce::Font (15.0f).getStringWidthFloat ("Loudness")) + 50);

    closable.setSize (120, 30);
    fixed.setSize (120, 30);
    // At 120x30 the zone ends at x 114, six pixels in from the tab's right edge. A tab built
    // without a close button reports an empty zone.
    EXPECT_EQ (closable.getCloseZone(), juce::Rectangle<int> (94, 4, 20, 19));
    EXPECT_TRUE (fixed.getCloseZone().isEmpty());
}

TEST (DockTab, CrossClosesLaterAndNeverSelects)
{
    ScopedLook scoped;
    ui::DockTab tab ("Hum", true);
    tab.setSize (120, 30);
    DesktopHarness window (tab);

    int closes = 0, clicks = 0;
    tab.onClose = [&] { ++closes; };
    tab.onClick = [&] { ++clicks; };
    // The point (104, 14) lies inside the close zone checked in the test above, and (30, 14) lies
    // outside it.
    const juce::Point<float> cross (104.0f, 14.0f), outside (30.0f, 14.0f);

    // Press on the cross, release elsewhere: nothing.
    window.move (cross);
    window.press (cross);
    EXPECT_FALSE (tab.isDown()) << "the tab is not pressed";
    window.drag (outside);
    EXPECT_FALSE (tab.isDown());
    window.release (outside);
    // Pumping after the release gives any posted close a chance to arrive, so a count of zero
    // shows that none was posted.
    pumpMessages();
    EXPECT_EQ (closes, 0);
    EXPECT_EQ (clicks, 0);

    // Press and release on the cross: closes, once the message arrives.
    window.click (cross);
    EXPECT_EQ (closes, 0) << "the close is posted, not called at once";
    deliverPostedMessages();
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (clicks, 0);

    // A click anywhere else selects the tab.
    window.click (outside);
    // Selecting is expected at once, with no pump, unlike closing.
    EXPECT_EQ (clicks, 1);
    pumpMessages();
    EXPECT_EQ (closes, 1);
}

// The tab is destroyed while its close message is still queued. Delivering the queue is expected
// to succeed without running onClose.
TEST (DockTab, ATabDeletedBeforeItsCloseMessageIsSkipped)
{
    ScopedLook scoped;
    int closes = 0;
    auto tab = std::make_unique<ui::DockTab> ("Hum", true);
    tab->setSize (120, 30);
    DesktopHarness window (*tab);
    tab->onClose = [&] { ++closes; };
    window.click ({ 104.0f, 14.0f });
    tab.reset(); // before the posted close is delivered
    EXPECT_TRUE (deliverPostedMessages());
    EXPECT_EQ (closes, 0);
}

// For each state, samples the fill near the bottom-left at (4, 26), both side edges at mid-height,
// and the cross at (104, 14). The cross lies on a thin line, so isNear allows 3 per channel there.
// The back tab's fill is a fixed ARGB value, not a palette entry.
TEST (DockTab, PaintsTabFrontBackAndCross)
{
    ScopedLook scoped;
    constexpr int w = 120, h = 30;
    const struct
    {
        const char* name;
        bool asTab, inFront;
        juce::uint32 fill, edge;
    } cases[] = {
        { "front tab", true, true, palette::background, palette::border },
        { "back tab", true, false, 0xff0d0f10, palette::border },
        { "dock closed: a flat button", false, false, palette::background, palette::outline },
    };
    for (const auto& c : cases)
    {
        ui::DockTab tab ("Hum", true);
        tab.setSize (w, h);
        tab.setTabState (c.asTab, c.inFront);
        const auto image = paintToImage (tab);
        EXPECT_EQ (hex (argbAt (image, 4, h - 4)), hex (c.fill)) << c.name;
        EXPECT_EQ (hex (argbAt (image, 0, h / 2)), hex (c.edge)) << c.name;
        EXPECT_EQ (hex (argbAt (image, w - 1, h / 2)), hex (c.edge)) << c.name;
        EXPECT_TRUE (vellora::test::isNear (image.getPixelAt (w - 16, 14), palette::secondary)) << c.name << ": the cross";
    }

    ui::DockTab fixed ("Tools", false);
    fixed.setSize (w, h);
    fixed.setTabState (true, true);
    // A tab built with false shows the background where the cross would be.
    EXPECT_EQ (hex (argbAt (paintToImage (fixed), w - 16, 14)), hex (palette::background)) << "no cross";
}

//==============================================================================
TEST (NameLabel, ClickOpensButADragDoesNot)
{
    ui::NameLabel label;
    label.setSize (200, 30);
    int clicks = 0;
    // The first release is sent while no onClick is set. After that, a dragged release must not
    // count and a plain release counts once.
    label.mouseUp (mouseUpEvent (label, false));
    label.onClick = [&] { ++clicks; };
    label.mouseUp (mouseUpEvent (label, true));
    EXPECT_EQ (clicks, 0);
    label.mouseUp (mouseUpEvent (label, false));
    EXPECT_EQ (clicks, 1);
}

TEST (NameLabel, ChevronBrightensUnderTheMouse)
{
    ScopedLook scoped;
    ui::NameLabel label;
    label.setText ("interview.wav", juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colour (palette::text));
    label.setSize (200, 30);
    // The chevron is taken to be the rightmost 18 columns, x 182 to 199, over the full height.
    const juce::Rectangle<int> chevron (182, 0, 18, 30);

    // Repaints the label on each call and returns the highest alpha found in the chevron area.
    const auto strongest = [&]
    {
        const auto image = paintToImage (label);
        int best = 0;
        for (int y = chevron.getY(); y < chevron.getBottom(); ++y)
            for (int x = chevron.getX(); x < chevron.getRight(); ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getAlpha());
        return best;
    };
    const int atRest = strongest();
    // No pixel in the four leftmost columns has any alpha, so the label paints no background and
    // its text starts at x 4.
    EXPECT_TRUE (inkBounds (paintToImage (label), 0, { 0, 0, 4, 30 }).isEmpty()) << "no background, text from x = 4";

    DesktopHarness window (label);
    window.move ({ 190.0f, 15.0f });
    ASSERT_TRUE (label.isMouseOver());
    const int hovered = strongest();
    EXPECT_GE (hovered, 200);
    // At rest the chevron's peak alpha must be 0.6 of the hovered peak, within 0.03. For a hovered
    // peak of 255 that is about 153.
    EXPECT_NEAR ((double) atRest / hovered, 0.6, 0.03) << "60 % alpha at rest";
}

//==============================================================================
TEST (SectionBackgrounds, PauseSectionLaysOutThroughItsCallbackAndDrawsItsFrame)
{
    ScopedLook scoped;
    ui::PauseSection section;
    EXPECT_EQ (section.getTitle().getText(), juce::String ("Pauses"));
    EXPECT_EQ (section.getSwitch().getName(), juce::String ("Pauses"));
    EXPECT_EQ (section.getTitle().getParentComponent(), &section);

    std::vector<juce::Rectangle<int>> layouts;
    // Each resize is expected to call onLayout once with local bounds at origin 0,0, so widening
    // to 220 records a second rectangle.
    section.onLayout = [&] (juce::Rectangle<int> r) { layouts.push_back (r); };
    section.setBounds (30, 40, 200, 100);
    section.setBounds (30, 40, 220, 100);
    ASSERT_EQ (layouts.size(), 2u);
    EXPECT_EQ (layouts[0], juce::Rectangle<int> (0, 0, 200, 100));
    EXPECT_EQ (layouts[1], juce::Rectangle<int> (0, 0, 220, 100));

    // The children are hidden so the sampled pixels show only the section's own frame: border on
    // the top, left and right edges, and background on the bottom row and inside.
    section.getTitle().setVisible (false);
    section.getSwitch().setVisible (false);
    section.getListenButton().setVisible (false);
    const auto image = paintToImage (section);
    EXPECT_EQ (argbAt (image, 100, 0), palette::border);
    EXPECT_EQ (argbAt (image, 0, 50), palette::border);
    EXPECT_EQ (argbAt (image, 219, 50), palette::border);
    EXPECT_EQ (argbAt (image, 100, 99), palette::background);
    EXPECT_EQ (argbAt (image, 100, 50), palette::background);
}

TEST (SectionBackgrounds, DevicesBackScrollsItsContentVertically)
{
    ScopedLook scoped;
    auto back = std::make_unique<ui::DevicesBack>();
    auto& viewport = back->getViewport();
    EXPECT_EQ (viewport.getViewedComponent(), &back->getContent());
    EXPECT_TRUE (viewport.isVerticalScrollBarShown());
    EXPECT_FALSE (viewport.isHorizontalScrollBarShown());
    EXPECT_EQ (viewport.getScrollBarThickness(), 8);
    EXPECT_EQ (viewport.getVerticalScrollBar().getSingleStepSize(), 24.0);

    back->setSize (200, 100);
    viewport.setBounds (1, 8, 198, 92);
    // Content 400 tall inside a viewport 92 tall must bring up the vertical scroll bar.
    back->getContent().setSize (190, 400);
    EXPECT_TRUE (viewport.getVerticalScrollBar().isVisible());

    const auto image = paintToImage (*back);
    EXPECT_EQ (argbAt (image, 100, 0), palette::border);
    EXPECT_EQ (argbAt (image, 0, 50), palette::border);

    back.reset(); // the content is a member, not owned by the viewport: no double delete
}

//==============================================================================
TEST (BarSlider, DragHidesThePointerAndPutsItBackWhereThePressBegan)
{
    ScopedLook scoped;
    ui::BarSlider slider;
    // A range of 0 to 1000 in steps of 1 with snapping off means the press leaves the value at 100
    // and only the drag moves it.
    slider.setRange (0.0, 1000.0, 1.0);
    slider.setSliderSnapsToMousePosition (false);
    slider.setValue (100.0, juce::dontSendNotification);
    slider.setSize (200, 24);
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_EQ (slider.getNameLabel().getParentComponent(), nullptr) << "the owner adds the name label";

    // The window sits at x 1500 so that the long drag below runs past the screen's right edge.
    DesktopHarness window (slider, { 1500, 300 });
    const juce::Point<float> start (20.0f, 12.0f);
    window.move (start);
    window.press (start);
    // The screen point where the button went down, kept to compare with the pointer after release.
    const auto pressedAt = window.getScreenPosition().toFloat() + start;
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();

    window.drag (start + juce::Point<float> (2.0f, 0.0f));
    EXPECT_FALSE (mouse.isUnboundedMouseMovementEnabled()) << "not before the drag threshold";

    // Far beyond the slider and past the right edge of the screen.
    for (float dx = 20.0f; dx <= 800.0f; dx += 20.0f)
        window.drag (start + juce::Point<float> (dx, 0.0f));
    EXPECT_TRUE (mouse.isUnboundedMouseMovementEnabled()) << "pointer hidden, movement unbounded";
    EXPECT_GT (slider.getValue(), 100.0);

    window.release (start + juce::Point<float> (800.0f, 0.0f));
    EXPECT_FALSE (mouse.isUnboundedMouseMovementEnabled());
    // Pumping for 100 ms before the pointer position is read lets the pointer's return be handled.
    pumpMessages (100);
    EXPECT_EQ (juce::Desktop::getMousePosition(), pressedAt.roundToInt()) << "pointer back where the press began";
}
