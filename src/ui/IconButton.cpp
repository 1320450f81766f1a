/*
 * Draws a Button as an embedded icon, with the button's text beside it when it has one. setIcons
 * or setIcon stores the icon names and the fill flag. rebuildIcons then turns them, together with
 * any colour given to setOnColour, into five cached drawings: off and on, each at rest and
 * hovered, plus a black copy of the on icon. paintButton picks one of the four coloured drawings
 * from the toggle state, the forced-on flag and hover. It hands that drawing to paintWithText when
 * there is text and to paintIconOnly otherwise; the text layout swaps in the black drawing on a
 * light on fill.
 */
#include "ui/IconButton.h"

#include "ui/EmbeddedIcons.h"
#include "ui/Look.h"
#include "ui/Palette.h"

namespace vellora::ui
{
namespace
{
// Multiplied into the icon's and the text's alpha while the button is disabled.
constexpr float disabledOpacity = 0.3f;
// Side of the icons' design grid: with canvas scaling, an icon drawn for a side of s pixels is
// scaled by s / 24.
constexpr float iconCanvas = 24.0f;

// Icon only
constexpr float maxIconSide = 24.0f, pressedIconScale = 0.9f;
// Icon only: side = min(24, width - 6, height - 8); a 28x30 button gives min(24, 22, 22) = 22, and
// 19.8 while pressed.
constexpr int iconSideInsetW = 6, iconSideInsetH = 8;

// Icon and text
constexpr int maxTextIconSide = 18, textIconInsetH = 14;
// With text: icon side = min(18, height - 14), so a 30-pixel-high button gets a 16-pixel icon.
constexpr int iconTextGap = 7, minLeftMargin = 8, rightMargin = 4;
} // namespace

IconButton::IconButton (const juce::String& name)
    : juce::Button (name)
{
    // The framework shows a button's name as its text; an icon button's name
    // only names the component, and a text, when wanted, is set on its own.
    setButtonText ({});
    setWantsKeyboardFocus (false);
}

IconButton::~IconButton() = default;

void IconButton::setIcons (const juce::String& offName, const juce::String& onName, bool shouldRecolourAll)
{
    offIconName = offName;
    onIconName = onName;
    recolourAll = shouldRecolourAll;
    // Rebuilding at once means a changed name or fill flag shows without any further call.
    rebuildIcons();
}

void IconButton::setIcon (const juce::String& iconName, bool shouldRecolourAll)
{
    setIcons (iconName, iconName, shouldRecolourAll);
}

void IconButton::setOnColour (juce::Colour newOnColour)
{
    // The flag separates "no on colour given" from any colour value, so rebuildIcons knows when to
    // fall back to the rest and hover colours.
    onColourSet = true;
    onColour = newOnColour;
    // Also stored under the on colour id, which the look's button background and hasLightOnColour
    // read.
    setColour (juce::TextButton::buttonOnColourId, newOnColour);
    rebuildIcons();
}

void IconButton::setShowOnIcon (bool shouldShowOnIcon)
{
    if (showOnIcon == shouldShowOnIcon)
        return;
    showOnIcon = shouldShowOnIcon;
    repaint();
}

void IconButton::setCanvasScale (bool shouldScaleCanvas)
{
    if (canvasScale == shouldScaleCanvas)
        return;
    canvasScale = shouldScaleCanvas;
    repaint();
}

void IconButton::rebuildIcons()
{
    // Before any icon is set there is nothing to load; the drawings stay null and the button
    // paints no icon.
    if (offIconName.isEmpty())
        return;

    const juce::Colour rest (palette::secondary), hover (palette::text);
    offIcon = loadIcon (offIconName, rest, recolourAll);
    offHoverIcon = loadIcon (offIconName, hover, recolourAll);
    // Without an on colour, the on drawings use the same rest and hover colours as the off ones,
    // so toggling changes only the pictogram.
    onIcon = loadIcon (onIconName, onColourSet ? onColour : rest, recolourAll);
    onHoverIcon = loadIcon (onIconName, onColourSet ? onColour : hover, recolourAll);
    // Used by paintWithText in place of the coloured icon when the on fill is light.
    darkIcon = loadIcon (onIconName, juce::Colours::black, recolourAll);
    repaint();
}

void IconButton::paintButton (juce::Graphics& g, bool hovered, bool pressed)
{
    // Either the toggle state or the forced flag selects the on drawings.
    const bool showOn = getToggleState() || showOnIcon;
    const juce::Drawable* icon = showOn ? (hovered ? onHoverIcon.get() : onIcon.get())
                                        : (hovered ? offHoverIcon.get() : offIcon.get());
    const float opacity = isEnabled() ? 1.0f : disabledOpacity;

    if (getButtonText().isNotEmpty())
        paintWithText (g, icon, opacity, hovered, pressed);
    else
        paintIconOnly (g, icon, opacity, pressed);
}

void IconButton::paintWithText (juce::Graphics& g, const juce::Drawable* icon, float opacity, bool hovered, bool pressed)
{
    const auto toggled = getToggleState();
    getLookAndFeel().drawButtonBackground (g, *this,
                                           findColour (toggled ? juce::TextButton::buttonOnColourId
                                                               : juce::TextButton::buttonColourId),
                                           hovered, pressed);

    const int w = getWidth(), h = getHeight();
    const int side = juce::jmin (maxTextIconSide, h - textIconInsetH);
    const auto font = Look::getButtonFont (*this, h);
    const auto text = getButtonText();
    const int blockWidth = side + iconTextGap + juce::roundToInt (font.getStringWidthFloat (text));
    // Centres the icon-plus-text block, but starts it at least 8 pixels from the left; a block
    // wider than the button starts at 8 and its text is cut on the right.
    const int left = juce::jmax (minLeftMargin, (w - blockWidth) / 2);

    // On a light on fill, both the icon and the text turn black so they stay readable.
    const bool light = hasLightOnColour (*this);
    if (light)
        icon = darkIcon.get();
    // side is zero or negative on a button 14 or fewer pixels high; then the icon is skipped and
    // only the text is drawn.
    if (icon != nullptr && side > 0)
        icon->drawWithin (g, juce::Rectangle<int> (left, (h - side) / 2, side, side).toFloat(),
                          juce::RectanglePlacement::centred, opacity);

    const auto textColour = light ? juce::Colours::black
                                  : juce::Colour (hovered || toggled ? palette::text : palette::secondary);
    g.setColour (textColour.withMultipliedAlpha (opacity));
    g.setFont (font);
    const int textX = left + side + iconTextGap;
    // The text runs from after the icon and gap to 4 pixels short of the right edge; a negative
    // width is clamped to zero.
    g.drawText (text, textX, 0, juce::jmax (0, w - rightMargin - textX), h, juce::Justification::centredLeft, true);
}

void IconButton::paintIconOnly (juce::Graphics& g, const juce::Drawable* icon, float opacity, bool pressed)
{
    if (icon == nullptr)
        return;

    const float w = (float) getWidth(), h = (float) getHeight();
    float side = juce::jmin (maxIconSide, w - (float) iconSideInsetW, h - (float) iconSideInsetH);
    if (side <= 0.0f)
        return;
    // Shrinking happens after the fit, so the pressed icon stays centred in the same square.
    if (pressed)
        side *= pressedIconScale;

    const juce::Rectangle<float> square ((w - side) * 0.5f, (h - side) * 0.5f, side, side);
    // Canvas scaling maps the whole 24-unit grid onto the square, so icons keep their place on the
    // grid; drawWithin instead fits each icon's own shapes to the square.
    if (canvasScale)
        icon->draw (g, opacity, juce::AffineTransform::scale (side / iconCanvas).translated (square.getX(), square.getY()));
    else
        icon->drawWithin (g, square, juce::RectanglePlacement::centred, opacity);
}
} // namespace vellora::ui
