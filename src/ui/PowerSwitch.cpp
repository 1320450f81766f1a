/*
 * Draws the tool switch as one of four pictograms, chosen by toggle state and hover and scaled
 * into a centred square. The constructor loads all four icons once, so painting only picks one and
 * transforms it.
 */
#include "ui/PowerSwitch.h"

#include "ui/EmbeddedIcons.h"
#include "ui/Palette.h"

namespace vellora::ui
{
namespace
{
constexpr float maxSide = 34.0f, pressedScale = 0.92f, iconCanvas = 24.0f;
constexpr float hoveredOnBrighten = 0.3f, disabledOpacity = 0.3f;
} // namespace

PowerSwitch::PowerSwitch (const juce::String& text)
    : juce::ToggleButton (text)
{
    setWantsKeyboardFocus (false);

    const juce::Colour accent (palette::accent);
    offIcon = loadIcon ("toggle-left.svg", juce::Colour (palette::secondary), false);
    offHoverIcon = loadIcon ("toggle-left.svg", juce::Colour (palette::text), false);
    onIcon = loadIcon ("toggle-right.svg", accent, false);
    // The hovered on icon lifts each accent channel with k = 0.3, cutting its distance to white to
    // 1 / 1.3.
    onHoverIcon = loadIcon ("toggle-right.svg", palette::brighterBy (accent, hoveredOnBrighten), false);
}

PowerSwitch::~PowerSwitch() = default;

void PowerSwitch::paintButton (juce::Graphics& g, bool hovered, bool pressed)
{
    const auto* icon = getToggleState() ? (hovered ? onHoverIcon.get() : onIcon.get())
                                        : (hovered ? offHoverIcon.get() : offIcon.get());
    // When the icon for the current state is null, nothing is drawn.
    if (icon == nullptr)
        return;

    const float w = (float) getWidth(), h = (float) getHeight();
    // The square is at most 34 pixels and shrinks to 92 % while pressed. The 24-unit canvas is
    // scaled by side / 24 and centred: a 40 x 30 button gives side 30, scale 1.25 and offset (5,
    // 0).
    float side = juce::jmin (maxSide, w, h);
    if (pressed)
        side *= pressedScale;

    icon->draw (g, isEnabled() ? 1.0f : disabledOpacity,
                juce::AffineTransform::scale (side / iconCanvas).translated ((w - side) * 0.5f, (h - side) * 0.5f));
}
} // namespace vellora::ui
