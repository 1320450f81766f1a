/*
 * Draws a row of colour swatches, each with a label explaining a colour used in the view, scaled
 * down when the component is narrower than the row needs. It also gives the tooltip of the entry
 * under the pointer and offers a right-click menu that calls onHide. getEntries builds the list
 * again on every call from the flags stored by setMarks. getIdealWidth, getTooltipAt and paint all
 * walk that same list with the same step per entry (label width + labelGap + entryGap), so the
 * layout constants shape all three at once.
 */
#include "ui/ColourKey.h"

#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace palette = vellora::ui::palette;

namespace
{
constexpr float backgroundAlpha = 0.88f;
constexpr float corner = 4.0f;
constexpr float outlineAlpha = 0.35f;

// The scale never goes below this, so when the component is very narrow the end of the row is cut
// off instead of shrinking further.
constexpr float minScale = 0.65f;
constexpr float firstEntryX = 12.0f;
constexpr float swatchSize = 15.0f, swatchCorner = 2.0f;
constexpr float labelGap = 21.0f;   // from a swatch's left edge to its label
constexpr float entryGap = 18.0f;   // from a label's end to the next swatch
constexpr float labelSlack = 4.0f;  // extra room in a label's box
constexpr float hoverReach = 9.0f;  // an entry's hover area beyond its label
constexpr float idealWidthExtra = 6.0f + 20.0f;

constexpr int hideItemId = 1;

juce::Font legendFont()
{
    return juce::Font (ColourKey::fontHeight);
}

float labelWidth (const juce::Font& font, const juce::String& label)
{
    return font.getStringWidthFloat (label);
}
} // namespace

ColourKey::ColourKey() = default;
ColourKey::~ColourKey() = default;

// Returns whether anything changed, and repaints only when something did.
bool ColourKey::setMarks (bool newShowBleed, bool newShowSibilants, const juce::String& newToolMarkName, bool newBeingFixed)
{
    if (newShowBleed == showBleed && newShowSibilants == showSibilants && newToolMarkName == toolMarkName
        && newBeingFixed == beingFixed)
        return false;
    showBleed = newShowBleed;
    showSibilants = newShowSibilants;
    toolMarkName = newToolMarkName;
    beingFixed = newBeingFixed;
    repaint();
    return true;
}

std::vector<ColourKey::Entry> ColourKey::getEntries() const
{
    const auto outline = juce::Colour (palette::dimText).withMultipliedAlpha (outlineAlpha).getARGB();
    std::vector<Entry> entries {
        { palette::speech, outline, "Speech", "Green: speech, above the threshold." },
        { palette::roomNoise, outline, "Room noise", "Grey: under the threshold (room noise, quiet sounds)." },
        { palette::willBeCut, outline, "Will be cut", "Purple: a pause that will be cut (or muted)." },
        { palette::keptByYou, outline, "Kept by you",
          "Gold: kept by you. Select a stretch and press F to keep just that part (double-click: the whole pause); again to undo." },
        { palette::removedByYou, outline, "Removed by you",
          "Red: removed by you. Select any stretch (talking too) and press G to cut it; G again brings it back." },
        { palette::threshold, outline, "Threshold", "Magenta line: the threshold. Drag it to move it." },
    };
    // Optional entries always follow the six fixed ones, in this order; a tooltip is found by its
    // entry's position in the list.
    if (showBleed)
        entries.push_back ({ palette::bleed, outline, "Bleed", "Blue along the top: speaker bleed found (the Bleed tab)." });
    if (showSibilants)
        entries.push_back ({ palette::sibilant, outline, "Sibilant", "Orange along the bottom: sibilants found (the Sibilance tab)." });
    if (toolMarkName.isNotEmpty())
        entries.push_back ({ beingFixed ? palette::speech : palette::teal, outline, toolMarkName,
                             "Along the bottom: " + toolMarkName.toLowerCase() + " found by the tool in front"
                                 + (beingFixed ? " (being fixed)." : ".") });
    return entries;
}

int ColourKey::getIdealWidth() const
{
    const auto font = legendFont();
    float sum = 0.0f;
    for (const auto& entry : getEntries())
        sum += labelWidth (font, entry.label) + labelGap + entryGap;
    // Each entry adds one trailing entryGap, so the last one is taken off. For example, with
    // labels 40 and 60 wide: (40+21+18) + (60+21+18) = 178, then 178 - 18 + 26 = 186.
    return (int) std::ceil (sum - entryGap + idealWidthExtra);
}

float ColourKey::getScale() const
{
    // max (1, …) avoids dividing by zero. For example, a width of 93 against an ideal of 186 gives
    // 0.5, which is clamped to 0.65.
    return juce::jlimit (minScale, 1.0f, (float) getWidth() / (float) std::max (1, getIdealWidth()));
}

juce::String ColourKey::getTooltip()
{
    const auto mouse = getMouseXYRelative();
    if (! getLocalBounds().contains (mouse))
        return {};
    return getTooltipAt ((float) mouse.x);
}

juce::String ColourKey::getTooltipAt (float x) const
{
    const auto entries = getEntries();
    const auto font = legendFont();
    // Dividing by the scale turns component pixels into the unscaled layout space that paint draws
    // in.
    const float scaledX = x / getScale();
    float from = firstEntryX;
    for (const auto& entry : entries)
    {
        const float extent = labelWidth (font, entry.label) + labelGap;
        // An entry's hover zone ends hoverReach (half of entryGap) past its label. For example,
        // with a first label 40 wide the zone reaches 12+61+9 = 82 and the next entry starts at
        // 91. A pointer left of firstEntryX matches the first entry.
        if (scaledX < from + extent + hoverReach)
            return entry.tooltip;
        from += extent + entryGap;
    }
    // Past every zone the last entry's tooltip is returned; the list is never empty, since it
    // always holds six entries.
    return entries.back().tooltip;
}

void ColourKey::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (palette::background).withMultipliedAlpha (backgroundAlpha));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), corner);
    g.setColour (juce::Colour (palette::border));
    // The half-pixel inset puts the 1-pixel outline on pixel centres, and max keeps the size from
    // going negative on a tiny component.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), corner, 1.0f);

    const float scale = getScale();
    // The background above is drawn unscaled so it fills the whole component; the entries are then
    // laid out in unscaled space. scaledHeight keeps them centred across the full height after
    // scaling.
    g.addTransform (juce::AffineTransform::scale (scale));
    const float scaledHeight = h / scale;

    const auto font = legendFont();
    g.setFont (font);
    float x = firstEntryX;
    for (const auto& entry : getEntries())
    {
        const float width = labelWidth (font, entry.label);
        g.setColour (juce::Colour (entry.fill));
        g.fillRoundedRectangle (x, scaledHeight / 2.0f - swatchSize / 2.0f, swatchSize, swatchSize, swatchCorner);
        g.setColour (juce::Colour (entry.outline));
        g.drawRoundedRectangle (x + 0.5f, scaledHeight / 2.0f - (swatchSize - 1.0f) / 2.0f,
                                swatchSize - 1.0f, swatchSize - 1.0f, swatchCorner, 1.0f);
        g.setColour (juce::Colour (palette::dimText));
        g.drawText (entry.label, juce::Rectangle<float> (x + labelGap, 0.0f, width + labelSlack, scaledHeight),
                    juce::Justification::centredLeft, false);
        x += width + labelGap + entryGap;
    }
}

void ColourKey::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        return;

    juce::PopupMenu menu;
    menu.addItem (hideItemId, "Hide Colour Key");
    // The menu result arrives later, so the SafePointer guards against the component having been
    // deleted by then; onHide may also be unset.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                        [safeThis = juce::Component::SafePointer<ColourKey> (this)] (int result)
                        {
                            if (result == hideItemId && safeThis != nullptr && safeThis->onHide)
                                safeThis->onHide();
                        });
}
