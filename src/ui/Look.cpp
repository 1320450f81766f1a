/*
 * Supplies the program's look and feel on top of LookAndFeel_V4: a colour scheme taken from the
 * palette, and custom drawing for buttons, popup menus, the menu bar, combo boxes, labels and
 * linear and rotary sliders. Components adjust the drawing through named properties (small, flat,
 * wrap, fontSize, knobRadius, bipolar) set on themselves, so no subclass is needed. The
 * constructor installs the scheme and makes the preferred typeface the default sans-serif face
 * when it is installed. getInstance hands out one shared instance, with the combo item style on,
 * which the framework deletes at shut-down. hasLightOnColour, at global scope, tells whether a
 * toggled button's fill is light enough to need black text and icons.
 */
#include "ui/Look.h"

#include "ui/Palette.h"

#include <cmath>

namespace vellora::ui
{
namespace
{
using juce::Colour;

// Flags read through flag(); a missing property reads as false.
const juce::Identifier smallProperty { "small" };
const juce::Identifier flatProperty { "flat" };
const juce::Identifier wrapProperty { "wrap" };
// A positive fontSize replaces the height-based button font.
const juce::Identifier fontSizeProperty { "fontSize" };
// Caps a rotary knob's radius; without it the cap is 15.
const juce::Identifier knobRadiusProperty { "knobRadius" };
const juce::Identifier bipolarProperty { "bipolar" };

// Used only when the system has it installed.
constexpr const char* preferredTypeface = "DejaVu Sans";

// Buttons
constexpr float buttonFontScale = 0.55f, maxButtonFont = 15.0f;
constexpr float hoveredOnBrighten = 0.12f, disabledTextAlpha = 0.4f;

// Popup menus and the menu bar
constexpr float popupFontHeight = 17.0f, popupLineScale = 1.3f;
constexpr float shortcutFontScale = 0.85f;
constexpr int minPopupItemHeight = 26, separatorWidth = 50, separatorHeightNoStandard = 10;
constexpr float inactiveItemOpacity = 0.3f;
constexpr int comboItemLeftMargin = 14, comboItemTextGap = 6;
constexpr float subMenuArrowHeight = 0.6f, subMenuArrowWidth = 0.36f;
constexpr int menuBarHeight = 28;
constexpr float menuBarFontHeight = 16.5f;

// Combo boxes
constexpr float smallComboFont = 13.0f, comboFontScale = 0.75f, maxComboFont = 17.0f;
constexpr float flatArrowHoverAlpha = 1.0f, flatArrowRestAlpha = 0.8f;
constexpr float chevronAlpha = 0.9f, disabledChevronAlpha = 0.3f, chevronThickness = 2.0f;

// Labels
constexpr float smallLabelFont = 12.5f, minLabelFont = 14.0f, disabledLabelAlpha = 0.45f;

// Sliders
constexpr float barHoverBrighten = 0.35f, barRestBrighten = 0.15f, disabledSliderAlpha = 0.4f;
constexpr float trackHeight = 6.0f, trackCorner = 3.0f, minFilledTrack = 6.0f;
constexpr float thumbDiameter = 16.0f, thumbOutlineDiameter = 14.5f, thumbOutlineThickness = 1.5f;
constexpr int thumbRadius = 8;
constexpr float defaultKnobRadius = 15.0f, knobArcThickness = 2.0f, minArcLength = 0.001f;
constexpr float pointerInnerRadius = 0.28f, pointerOuterInset = 1.5f, pointerThickness = 1.6f;

// A missing property is a void var, which converts to false.
bool flag (const juce::Component& c, const juce::Identifier& property)
{
    return (bool) c.getProperties()[property];
}

Colour colour (juce::uint32 argb) { return Colour (argb); }

/** A toggled-on button's fill: its own on colour, or the on fill while that is transparent. */
Colour onColourOf (const juce::Button& b)
{
    // The scheme sets the on colour to transparent, so a button that never received its own on
    // colour falls back to the on fill.
    const auto c = b.findColour (juce::TextButton::buttonOnColourId);
    return c.isTransparent() ? colour (palette::onFill) : c;
}

float perceivedBrightness (Colour c)
{
    const auto r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    // Weighted brightness from 0 to 1: pure white gives 1.0, pure red gives sqrt(0.241), about
    // 0.49.
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angle)
{
    // Angles run clockwise from twelve o'clock, as the framework's rotary angles do: angle 0 gives
    // the top point and pi/2 the right-hand point.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

void setScheme (juce::LookAndFeel& look)
{
    struct Entry
    {
        int id;
        juce::uint32 argb;
    };
    // The transparent on colour marks "no on colour set", which onColourOf replaces with the on
    // fill.
    const Entry scheme[] = {
        { juce::ResizableWindow::backgroundColourId, palette::background },
        { juce::TextButton::buttonColourId, palette::background },
        { juce::TextButton::buttonOnColourId, 0x00000000 },
        { juce::TextButton::textColourOffId, palette::text },
        { juce::TextButton::textColourOnId, palette::text },
        { juce::ComboBox::backgroundColourId, palette::background },
        { juce::ComboBox::outlineColourId, palette::outline },
        { juce::ComboBox::textColourId, palette::text },
        { juce::ComboBox::arrowColourId, palette::secondary },
        { juce::PopupMenu::backgroundColourId, palette::background },
        { juce::PopupMenu::textColourId, palette::text },
        { juce::PopupMenu::highlightedTextColourId, palette::text },
        { juce::PopupMenu::highlightedBackgroundColourId, palette::hoverFill },
        { juce::PopupMenu::headerTextColourId, palette::secondary },
        { juce::Label::textColourId, palette::labelText },
        { juce::ScrollBar::thumbColourId, palette::outline },
        { juce::ScrollBar::trackColourId, palette::background },
        { juce::ScrollBar::backgroundColourId, palette::background },
        { juce::TextEditor::backgroundColourId, palette::background },
        { juce::TextEditor::textColourId, palette::text },
        { juce::TextEditor::outlineColourId, palette::outline },
        { juce::TextEditor::focusedOutlineColourId, palette::secondary },
        { juce::TextEditor::highlightColourId, palette::highlight },
        { juce::CaretComponent::caretColourId, palette::text },
        { juce::ToggleButton::textColourId, palette::labelText },
        { juce::ToggleButton::tickColourId, palette::accent },
        { juce::ToggleButton::tickDisabledColourId, palette::outline },
        { juce::Slider::backgroundColourId, palette::track },
        { juce::Slider::trackColourId, palette::text },
        { juce::Slider::thumbColourId, palette::text },
        { juce::Slider::textBoxBackgroundColourId, palette::background },
        { juce::Slider::textBoxTextColourId, palette::text },
        { juce::Slider::textBoxOutlineColourId, palette::outline },
        { juce::ListBox::backgroundColourId, palette::background },
        { juce::ListBox::outlineColourId, palette::border },
        { juce::TooltipWindow::backgroundColourId, palette::background },
        { juce::TooltipWindow::textColourId, palette::text },
        { juce::TooltipWindow::outlineColourId, palette::outline },
        { juce::BubbleComponent::backgroundColourId, palette::background },
        { juce::BubbleComponent::outlineColourId, palette::outline },
        { juce::AlertWindow::backgroundColourId, palette::background },
        { juce::AlertWindow::textColourId, palette::text },
        { juce::AlertWindow::outlineColourId, palette::outline },
    };
    // Each entry is set on the look itself, so every component that uses this look inherits these
    // colours unless it sets its own.
    for (const auto& e : scheme)
        look.setColour (e.id, Colour (e.argb));
}

//==============================================================================
/** The shared instance: deleted with the framework's other singletons at shut-down. */
class SharedLook final : public Look,
                         private juce::DeletedAtShutdown
{
public:
    // The shared instance draws combo box lists in the compact item style.
    SharedLook() : Look (true) {}
    // Clearing the pointer lets a getInstance call made after shut-down create a new instance
    // instead of returning a deleted one.
    ~SharedLook() override { instance = nullptr; }

    static inline SharedLook* instance = nullptr;
};
} // namespace

//==============================================================================
Look::Look (bool comboItemStyleToUse)
    : comboItemStyle (comboItemStyleToUse)
{
    setScheme (*this);

    const auto typeface = getTextTypefaceName();
    // When the preferred face is missing, the framework's default sans-serif face stays.
    if (typeface.isNotEmpty())
        setDefaultSansSerifTypefaceName (typeface);
}

Look& Look::getInstance()
{
    // Created on first use; callers never delete it, since the framework does at shut-down.
    if (SharedLook::instance == nullptr)
        SharedLook::instance = new SharedLook();
    return *SharedLook::instance;
}

juce::String Look::getTextTypefaceName()
{
    // Scanning the system's fonts is slow: done once per run.
    static const bool available = juce::Font::findAllTypefaceNames().contains (preferredTypeface);
    return available ? juce::String (preferredTypeface) : juce::String();
}

juce::Font Look::getButtonFont (const juce::Component& button, int buttonHeight)
{
    const auto& size = button.getProperties()[fontSizeProperty];
    // Zero, a negative size or a missing property all fall through to the height-based size.
    if (! size.isVoid() && (double) size > 0.0)
        return juce::Font ((float) (double) size);
    return juce::Font (juce::jmin ((float) buttonHeight * buttonFontScale, maxButtonFont));
}

//==============================================================================
void Look::drawButtonBackground (juce::Graphics& g, juce::Button& b, const Colour&,
                                 bool hovered, bool pressed)
{
    // The colour argument is ignored: the fill comes from the palette and the button's own on
    // colour.
    const auto bounds = b.getLocalBounds();
    const auto on = b.getToggleState();
    const auto onColour = onColourOf (b);

    // Pressed wins over hovered; a toggled-on button then overrides both with its on colour,
    // brightened by 0.12 while hovered.
    auto fill = colour (pressed ? palette::pressedFill : hovered ? palette::hoverFill : palette::background);
    if (on)
        fill = hovered ? palette::brighterBy (onColour, hoveredOnBrighten) : onColour;
    g.setColour (fill);
    g.fillRect (bounds);

    Colour line;
    if (! b.isEnabled())
        line = colour (palette::border);
    else if (on)
        line = onColour == colour (palette::onFill) ? colour (palette::onOutline) : onColour.withAlpha (1.0f);
    else
        line = colour (hovered ? palette::secondary : palette::outline);
    g.setColour (line);
    g.drawRect (bounds, 1);
}

juce::Font Look::getTextButtonFont (juce::TextButton& b, int buttonHeight)
{
    return getButtonFont (b, buttonHeight);
}

void Look::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    g.setFont (getTextButtonFont (b, b.getHeight()));

    // A light on fill gets black text whatever the text colour ids say.
    auto c = hasLightOnColour (b) ? juce::Colours::black
                                  : b.findColour (b.getToggleState() ? juce::TextButton::textColourOnId
                                                                     : juce::TextButton::textColourOffId);
    if (! b.isEnabled())
        c = c.withMultipliedAlpha (disabledTextAlpha);
    g.setColour (c);
    // Inset by 4 pixels left and right and 1 pixel top and bottom, fitted onto a single line.
    g.drawFittedText (b.getButtonText(), 4, 1, juce::jmax (0, b.getWidth() - 8), juce::jmax (0, b.getHeight() - 2),
                      juce::Justification::centred, 1);
}

//==============================================================================
void Look::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                              bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                              const juce::String& text, const juce::String& shortcutKeyText,
                              const juce::Drawable* icon, const Colour* textColour)
{
    // Shared by both item styles: highlighted active items use the highlight text colour, and
    // inactive ones fade to 30%.
    const auto itemColour = [&]
    {
        auto c = (isHighlighted && isActive) ? findColour (juce::PopupMenu::highlightedTextColourId)
                                             : (textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId));
        return isActive ? c : c.withMultipliedAlpha (inactiveItemOpacity);
    };

    // The compact style applies only to plain text items of the combo-style look; separators and
    // items with icons always use the framework's drawing.
    if (! comboItemStyle || isSeparator || icon != nullptr)
    {
        // The framework's item without its own shortcut column; the shortcut is
        // drawn below, bold and right-aligned, so long key names stay readable.
        LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                           text, {}, icon, textColour);
        if (isSeparator || shortcutKeyText.isEmpty())
            return;

        auto font = getPopupMenuFont();
        // Shortcut height = 0.85 x min(17, height / 1.3); a 26-pixel item gives 0.85 x 17 = 14.45.
        font.setHeight (juce::jlimit (0.1f, 10000.0f,
                                      shortcutFontScale * juce::jmin (popupFontHeight, (float) area.getHeight() / popupLineScale)));
        g.setFont (font.boldened());
        g.setColour (itemColour());

        // Margin = min(width / 20, 5): a 200-pixel item gets 5, inner = 188, and the shortcut box
        // starts 6 pixels in and is 185 wide.
        const int margin = juce::jmin (area.getWidth() / 20, 5);
        const int inner = juce::jmax (0, area.getWidth() - 2 - 2 * margin);
        g.drawText (shortcutKeyText,
                    juce::Rectangle<int> (area.getX() + margin + 1, area.getY() + 1,
                                          juce::jmax (0, inner - 3), juce::jmax (0, area.getHeight() - 2)),
                    juce::Justification::centredRight, true);
        return;
    }

    // The compact style of a combo box's list: highlight box, text, submenu arrow.
    const auto box = area.reduced (1);
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (box);
    }

    auto font = getPopupMenuFont();
    // The font shrinks only when the line cannot hold it: a 20-pixel item limits it to about 15.4.
    const float maxHeight = (float) area.getHeight() / popupLineScale;
    if (font.getHeight() > maxHeight)
        font.setHeight (maxHeight);

    const int inner = area.getWidth() - 2;
    // The left margin of 14 is capped by the inner width on very narrow items.
    const int left = juce::jmin (inner, comboItemLeftMargin);
    // A square column of height - 2 pixels on the right is kept for the submenu arrow (24 on a
    // 26-pixel item), clamped so it never goes past the left margin.
    const int right = juce::jmax (0, juce::jmin (inner - left, area.getHeight() - 2));
    const auto c = itemColour();
    g.setColour (c);

    if (hasSubMenu)
    {
        const float arrowH = subMenuArrowHeight * font.getHeight();
        const float arrowW = subMenuArrowWidth * font.getHeight();
        // The arrow's centre is the middle of that right-hand column; it is 0.6 font heights tall
        // and 0.36 wide, pointing right.
        const float cx = (float) (box.getX() + inner - right) + (float) right * 0.5f;
        const float cy = (float) area.getCentreY();
        juce::Path arrow;
        arrow.addTriangle (cx - arrowW * 0.5f, cy - arrowH * 0.5f,
                           cx + arrowW * 0.5f, cy,
                           cx - arrowW * 0.5f, cy + arrowH * 0.5f);
        g.fillPath (arrow);
    }

    g.setFont (font);
    // The arrow column and a 6-pixel gap are kept free even without a submenu, so every item's
    // text ends at the same place.
    g.drawFittedText (text, area.getX() + left + 1, box.getY(),
                      juce::jmax (0, inner - left - right - comboItemTextGap), box.getHeight(),
                      juce::Justification::centredLeft, 1);
}

juce::Font Look::getPopupMenuFont()
{
    return juce::Font (popupFontHeight);
}

void Look::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                      int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = separatorWidth;
        // A separator is a tenth of the standard item height, or 10 pixels when there is no
        // standard height.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : separatorHeightNoStandard;
        return;
    }

    auto font = getPopupMenuFont();
    // As in drawing, the font shrinks so that a standard-height line still holds it.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / popupLineScale)
        font.setHeight ((float) standardMenuItemHeight / popupLineScale);

    const int height = standardMenuItemHeight > 0 ? standardMenuItemHeight
                                                  : juce::roundToInt (font.getHeight() * popupLineScale);
    // Text width plus two item heights plus 16: text 100 wide in a 26-pixel item gives 168.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * height + 16;
    // Items are never shorter than 26 pixels, even when the standard height is smaller.
    idealHeight = juce::jmax (height, minPopupItemHeight);
}

void Look::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool, juce::MenuBarComponent&)
{
    g.fillAll (colour (palette::background));
    g.setColour (colour (palette::border));
    // A one-pixel border line along the bottom edge.
    g.fillRect (0, height - 1, width, 1);
}

int Look::getDefaultMenuBarHeight()
{
    return menuBarHeight;
}

juce::Font Look::getMenuBarFont (juce::MenuBarComponent&, int, const juce::String&)
{
    return juce::Font (menuBarFontHeight);
}

void Look::drawMenuBarItem (juce::Graphics& g, int width, int height, int itemIndex, const juce::String& itemText,
                            bool isMouseOverItem, bool isMenuOpen, bool, juce::MenuBarComponent& menuBar)
{
    const bool enabled = menuBar.isEnabled();
    // Highlights only on an enabled bar, and stop one pixel short of the bottom border line.
    if (enabled && (isMenuOpen || isMouseOverItem))
    {
        g.setColour (colour (isMenuOpen ? palette::pressedFill : palette::hoverFill));
        g.fillRect (0, 0, width, height - 1);
    }

    // A disabled menu bar draws its item text at half alpha.
    g.setColour (colour (palette::text).withMultipliedAlpha (enabled ? 1.0f : 0.5f));
    g.setFont (getMenuBarFont (menuBar, itemIndex, itemText));
    g.drawFittedText (itemText, 0, 0, width, height, juce::Justification::centred, 1);
}

//==============================================================================
void Look::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const float w = (float) width, midY = (float) height * 0.5f;
    const bool hovered = box.isMouseOver (true);

    // A flat box draws only a small filled triangle in its rightmost 11.5 pixels: no background or
    // outline.
    if (flag (box, flatProperty))
    {
        juce::Path arrow;
        arrow.addTriangle (w - 11.5f, midY - 2.5f, w - 2.5f, midY - 2.5f, w - 7.0f, midY + 3.0f);
        g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (hovered ? flatArrowHoverAlpha : flatArrowRestAlpha));
        g.fillPath (arrow);
        return;
    }

    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));
    const bool enabled = box.isEnabled();
    // The outline shows state: border colour while disabled, the secondary grey while hovered, the
    // outline colour otherwise.
    g.setColour (colour (! enabled ? palette::border : hovered ? palette::secondary : palette::outline));
    g.drawRect (0, 0, width, height, 1);

    const bool small = flag (box, smallProperty);
    // The chevron sits in the rightmost 15 pixels (small) or 28 pixels; a 100-wide normal box has
    // points at x = 75, 81 and 87.
    const float x0 = small ? w - 15.0f : w - 28.0f;
    const float span = small ? 11.0f : 18.0f;
    juce::Path chevron;
    chevron.startNewSubPath (x0 + 3.0f, midY - 2.5f);
    chevron.lineTo (x0 + span * 0.5f, midY + 3.0f);
    chevron.lineTo (x0 + span - 3.0f, midY - 2.5f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (enabled ? chevronAlpha : disabledChevronAlpha));
    g.strokePath (chevron, juce::PathStrokeType (chevronThickness));
}

juce::Font Look::getComboBoxFont (juce::ComboBox& box)
{
    if (flag (box, smallProperty))
        return juce::Font (smallComboFont);
    // Combo font = min(0.75 x height, 17): a 20-pixel box gets 15.
    return juce::Font (juce::jmin ((float) box.getHeight() * comboFontScale, maxComboFont));
}

void Look::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int w = box.getWidth(), h = box.getHeight();

    // A long item is squeezed a little rather than cut.
    label.setMinimumHorizontalScale (juce::Font::getDefaultMinimumHorizontalScaleFactor());

    if (flag (box, flatProperty))
    {
        // The label bounds stop short of the arrow: 14 pixels for flat boxes, 15 for small ones
        // and 30 otherwise, matching drawComboBox.
        label.setBounds (0, 0, w - 14, h);
        label.setFont (juce::Font (smallComboFont));
        label.setBorderSize (juce::BorderSize<int> (0, 0, 0, 2));
        // A flat box shows a small, right-aligned text that ends just before its triangle.
        label.setJustificationType (juce::Justification::centredRight);
    }
    else if (flag (box, smallProperty))
    {
        label.setBounds (1, 1, w - 15, h - 2);
        label.setFont (getComboBoxFont (box));
        label.setBorderSize (juce::BorderSize<int> (1, 4, 1, 1));
    }
    else
    {
        label.setBounds (1, 1, w - 30, h - 2);
        label.setFont (getComboBoxFont (box));
    }
}

//==============================================================================
void Look::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // last starts as the background colour and ends as the colour of the one-pixel frame drawn at
    // the end.
    auto last = label.findColour (juce::Label::backgroundColourId);
    g.fillAll (last);

    const float alpha = label.isEnabled() ? 1.0f : disabledLabelAlpha;

    if (! label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        const auto text = label.getText();

        int lines = 1;
        if (text.containsChar ('\n') || flag (label, wrapProperty))
            lines = juce::jmax (1, (int) std::floor ((float) area.getHeight() / font.getHeight()));

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        // A label squeezes its text sideways only as far as it allows itself;
        // one that sets nothing is never squeezed (a long text is cut).
        const float allowed = label.getMinimumHorizontalScale();
        g.setFont (font);
        g.drawFittedText (text, area, label.getJustificationType(), lines, allowed > 0.0f ? juce::jmin (allowed, 1.0f) : 1.0f);

        // The outline fades with the text while disabled.
        last = label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha);
    }
    else if (label.isEnabled())
    {
        last = label.findColour (juce::Label::outlineColourId);
    }

    g.setColour (last);
    g.drawRect (label.getLocalBounds(), 1);
}

juce::Font Look::getLabelFont (juce::Label& label)
{
    const auto* parent = label.getParentComponent();
    // Small on the label or on its direct parent gives a 12.5-pixel font, whatever the label's own
    // size.
    if (flag (label, smallProperty) || (parent != nullptr && flag (*parent, smallProperty)))
        return label.getFont().withHeight (smallLabelFont);

    const auto font = label.getFont();
    // Otherwise fonts under 14 pixels are raised to 14: a label set to 12 draws at 14.
    return font.getHeight() < minLabelFont ? font.withHeight (minLabelFont) : font;
}

juce::Label* Look::createSliderTextBox (juce::Slider& slider)
{
    auto* box = LookAndFeel_V4::createSliderTextBox (slider);
    // A long value ("Auto 230 Hz") is squeezed a little rather than cut.
    box->setMinimumHorizontalScale (juce::Font::getDefaultMinimumHorizontalScaleFactor());
    return box;
}

//==============================================================================
void Look::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                             float sliderPos, float minSliderPos, float maxSliderPos,
                             juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const bool enabled = slider.isEnabled();
    const bool hovered = enabled && slider.isMouseOverOrDragging();

    // Bar style: the fill runs from the left edge, inset by one pixel, to sliderPos; its width is
    // clamped to zero when the position is left of x + 1.
    if (style == juce::Slider::LinearBar)
    {
        const juce::Rectangle<int> box (x, y, width, height);
        g.setColour (colour (palette::background));
        g.fillRect (box);

        // The bar is the on fill brightened by 0.35 while hovered or dragged and by 0.15 at rest.
        auto bar = palette::brighterBy (colour (palette::onFill), hovered ? barHoverBrighten : barRestBrighten);
        if (! enabled)
            bar = bar.withMultipliedAlpha (disabledSliderAlpha);
        g.setColour (bar);
        g.fillRect (juce::Rectangle<float> ((float) x + 1.0f, (float) y + 1.0f,
                                            juce::jmax (0.0f, sliderPos - (float) x - 1.0f), (float) height - 2.0f));

        g.setColour (colour (! enabled ? palette::border : hovered ? palette::secondary : palette::outline));
        g.drawRect (box, 1);
        return;
    }

    if (style == juce::Slider::LinearHorizontal)
    {
        const float t = enabled ? 1.0f : disabledSliderAlpha;
        const float cy = (float) y + (float) height * 0.5f;

        g.setColour (colour (slider.isMouseOverOrDragging() ? palette::trackHover : palette::track).withMultipliedAlpha (t));
        g.fillRoundedRectangle ((float) x, cy - trackHeight * 0.5f, (float) width, trackHeight, trackCorner);

        g.setColour (slider.findColour (juce::Slider::trackColourId).withMultipliedAlpha (t));
        // At least 6 pixels of the track are filled, so the rounded end still shows at the minimum
        // value.
        g.fillRoundedRectangle ((float) x, cy - trackHeight * 0.5f,
                                juce::jmax (sliderPos, (float) x + minFilledTrack) - (float) x, trackHeight, trackCorner);

        g.setColour (slider.findColour (juce::Slider::thumbColourId).withMultipliedAlpha (t));
        // A 16-pixel thumb with a 14.5-pixel black ring drawn over its edge.
        g.fillEllipse (juce::Rectangle<float> (thumbDiameter, thumbDiameter).withCentre ({ sliderPos, cy }));
        g.setColour (juce::Colours::black.withMultipliedAlpha (t));
        g.drawEllipse (juce::Rectangle<float> (thumbOutlineDiameter, thumbOutlineDiameter).withCentre ({ sliderPos, cy }),
                       thumbOutlineThickness);
        return;
    }

    // Every other linear style keeps the framework's drawing.
    LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

int Look::getSliderThumbRadius (juce::Slider&)
{
    // Half the 16-pixel thumb; the framework uses this radius to inset the slider's travel, so the
    // thumb stays inside the component.
    return thumbRadius;
}

void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                             float proportion, float startAngle, float endAngle, juce::Slider& slider)
{
    const bool enabled = slider.isEnabled();
    const bool hovered = slider.isMouseOverOrDragging();

    // A 2-pixel inset on each side, clamped at zero for tiny sliders.
    const float innerW = (float) juce::jmax (0, width - 4), innerH = (float) juce::jmax (0, height - 4);
    const juce::Point<float> centre ((float) x + 2.0f + innerW * 0.5f, (float) y + 2.0f + innerH * 0.5f);

    const auto& radiusProperty = slider.getProperties()[knobRadiusProperty];
    const float maxRadius = radiusProperty.isVoid() ? defaultKnobRadius : (float) (double) radiusProperty;
    // Radius = min(half the smaller inner side - 1, cap): a 40x40 knob gives min(17, 15) = 15.
    const float radius = juce::jmin (juce::jmin (innerW, innerH) * 0.5f - 1.0f, maxRadius);
    // Knobs too small for a visible arc draw nothing.
    if (radius <= 1.0f)
        return;

    // The proportion is clamped, so the value angle never leaves the start-to-end range.
    const float value = startAngle + (endAngle - startAngle) * juce::jlimit (0.0f, 1.0f, proportion);

    // The full range arc is drawn first so the value arc covers it.
    const auto rangeColour = colour (! enabled ? palette::track : hovered ? palette::secondary : palette::outline);
    drawKnobArc (g, centre, radius, startAngle, endAngle, rangeColour);

    const auto valueColour = colour (enabled ? palette::text : palette::outline);
    // Bipolar knobs fill from the middle of the range toward the value, on either side; at the
    // middle no value arc is drawn.
    if (flag (slider, bipolarProperty))
    {
        const float middle = (startAngle + endAngle) * 0.5f;
        drawKnobArc (g, centre, radius, juce::jmin (value, middle), juce::jmax (value, middle), valueColour);
    }
    else
    {
        drawKnobArc (g, centre, radius, startAngle, value, valueColour);
    }

    g.setColour (valueColour);
    // The pointer runs from 28% of the radius to 1.5 pixels inside the rim: for radius 15, from
    // 4.2 to 13.5.
    g.drawLine ({ pointOnCircle (centre, pointerInnerRadius * radius, value),
                  pointOnCircle (centre, radius - pointerOuterInset, value) },
                pointerThickness);
}

void Look::drawKnobArc (juce::Graphics& g, juce::Point<float> centre, float radius,
                        float fromAngle, float toAngle, Colour c)
{
    // Reversed or near-empty spans are skipped, which also covers a value at the start or, for
    // bipolar knobs, at the middle.
    if (toAngle <= fromAngle + minArcLength)
        return;

    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.setColour (c);
    g.strokePath (arc, juce::PathStrokeType (knobArcThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace vellora::ui

//==============================================================================
bool hasLightOnColour (const juce::Button& button)
{
    // Only a toggled-on button shows its on fill, so any other button counts as not light.
    if (! button.getToggleState())
        return false;

    constexpr juce::uint8 minAlpha = 200;
    constexpr float minBrightness = 0.45f;
    const auto c = vellora::ui::onColourOf (button);
    // Light means mostly opaque (alpha above 200 of 255) and perceived brightness above 0.45.
    return c.getAlpha() > minAlpha && vellora::ui::perceivedBrightness (c) > minBrightness;
}
