#pragma once

// Finds the texts of a window that the look draws cut: every label, text
// button and toggle button showing below a component, each measured
// in the font it is drawn in against the box it is drawn into, at the most its
// text may be squeezed sideways (a label only as far as it allows, a button as
// far as the framework squeezes by default).

#include "ui/PowerSwitch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vellora::test
{
/** A text that does not fit where it is drawn. */
struct CutText
{
    juce::String where; /**< The component's path of ids or type names from the root. */
    juce::String text;
    float needs = 0.0f; /**< Width the text needs at its font, squeezed as far as allowed. */
    float has = 0.0f;   /**< Width of its box. */
};

namespace textFit
{
/** True when a component and every parent below the root is visible (the
    root itself may be off screen, painted into an image).
*/
inline bool visibleWithin (const juce::Component& root, const juce::Component& c)
{
    for (auto* p = &c; p != nullptr && p != &root; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
    return true;
}

inline juce::String nameOf (const juce::Component& c)
{
    if (c.getComponentID().isNotEmpty())
        return c.getComponentID();
    if (c.getName().isNotEmpty())
        return "'" + c.getName() + "'";
    return typeid (c).name();
}

inline juce::String pathOf (const juce::Component& root, const juce::Component& c)
{
    juce::String path;
    for (auto* p = &c; p != nullptr && p != &root; p = p->getParentComponent())
        path = nameOf (*p) + (path.isEmpty() ? "" : "/") + path;
    return path;
}

/** The characters of a text that draw ink: what a complete drawing of it shows. */
inline juce::String inkOf (const juce::String& text)
{
    juce::String ink;
    for (auto t = text.getCharPointer(); ! t.isEmpty(); ++t)
        if (! juce::CharacterFunctions::isWhitespace (*t))
            ink += juce::String::charToString (*t);
    return ink;
}

/** True when the framework's fitted drawing of a text over several lines shows
    all of it inside the box: no word replaced by an ellipsis, none pushed below.
*/
inline bool fitsOnLines (const juce::Font& font, const juce::String& text, juce::Rectangle<float> box,
                         juce::Justification justification, int lines, float minimumScale)
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, box.getX(), box.getY(), box.getWidth(), box.getHeight(), justification,
                          lines, minimumScale);
    juce::String drawn;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        if (! glyphs.getGlyph (i).isWhitespace())
            drawn += juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    const auto ink = glyphs.getBoundingBox (0, -1, false);
    return drawn == inkOf (text) && ink.getBottom() <= box.getBottom() + 1.0f && ink.getRight() <= box.getRight() + 1.0f;
}

/** Checks one text: on one line its width at the smallest allowed scale must be
    under the box's (the framework's own test before it cuts a line); on several
    lines the whole text must be laid out inside the box.
*/
inline void check (std::vector<CutText>& cut, const juce::String& where, const juce::String& text,
                   const juce::Font& font, juce::Rectangle<float> box, juce::Justification justification,
                   int lines, float minimumScale)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return;

    if (lines <= 1 && ! trimmed.containsAnyOf ("\r\n"))
    {
        const float needs = font.getStringWidthFloat (trimmed) * minimumScale;
        if (! (needs < box.getWidth()) || font.getHeight() > box.getHeight() + 2.0f)
            cut.push_back ({ where, trimmed, needs, box.getWidth() });
        return;
    }
    if (! fitsOnLines (font, trimmed, box, justification, lines, minimumScale))
        cut.push_back ({ where, trimmed, font.getStringWidthFloat (trimmed) * minimumScale, box.getWidth() });
}

/** The smallest scale a label's text may be squeezed to: what the label allows,
    never below the framework's default; 1 (never squeezed) when it sets none.
*/
inline float labelScale (const juce::Label& label)
{
    const float own = label.getMinimumHorizontalScale();
    return own > 0.0f ? juce::jmax (own, juce::Font::getDefaultMinimumHorizontalScaleFactor()) : 1.0f;
}

inline void collect (std::vector<CutText>& cut, juce::Component& root, juce::Component& c)
{
    if (! visibleWithin (root, c) || c.getWidth() <= 0 || c.getHeight() <= 0)
        return;

    auto& look = c.getLookAndFeel();
    const auto where = pathOf (root, c);

    if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && ! label->isBeingEdited())
    {
        const auto font = look.getLabelFont (*label);
        const auto box = label->getBorderSize().subtractedFrom (label->getLocalBounds()).toFloat();
        const bool wraps = label->getText().containsChar ('\n') || (bool) label->getProperties()["wrap"];
        const int lines = wraps ? juce::jmax (1, (int) std::floor (box.getHeight() / font.getHeight())) : 1;
        check (cut, where, label->getText(), font, box, label->getJustificationType(), lines, labelScale (*label));
    }
    else if (auto* button = dynamic_cast<juce::TextButton*> (&c))
    {
        // Drawn in 4 pixels from each side and 1 from the top and bottom.
        const auto box = button->getLocalBounds().toFloat().reduced (4.0f, 1.0f);
        check (cut, where, button->getButtonText(), look.getTextButtonFont (*button, button->getHeight()), box,
               juce::Justification::centred, 1, juce::Font::getDefaultMinimumHorizontalScaleFactor());
    }
    else if (dynamic_cast<vellora::ui::PowerSwitch*> (&c) != nullptr)
    {
        // Drawn as an icon only: its text names it in the info line.
    }
    else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&c))
    {
        // The framework's toggle: a tick 1.1 font heights wide and a gap of 10, then up to 10 lines.
        const float fontSize = juce::jmin (15.0f, (float) toggle->getHeight() * 0.75f);
        const auto box = toggle->getLocalBounds()
                             .withTrimmedLeft (juce::roundToInt (fontSize * 1.1f) + 10)
                             .withTrimmedRight (2)
                             .toFloat();
        check (cut, where, toggle->getButtonText(), juce::Font (fontSize), box, juce::Justification::centredLeft, 10,
               juce::Font::getDefaultMinimumHorizontalScaleFactor());
    }
    for (auto* child : c.getChildren())
        collect (cut, root, *child);
}
} // namespace textFit

/** Every text showing below a component (the component included) that its look draws cut.
    Links draw in a font they keep to themselves: a test measures those on its own.
*/
inline std::vector<CutText> cutTexts (juce::Component& root)
{
    std::vector<CutText> cut;
    textFit::collect (cut, root, root);
    return cut;
}

/** The cut texts, one a line, for a failure message. */
inline juce::String describe (const std::vector<CutText>& cut)
{
    juce::String s;
    for (const auto& c : cut)
        s << c.where << ": \"" << c.text << "\" needs " << juce::String (c.needs, 1) << " px, has "
          << juce::String (c.has, 1) << "\n";
    return s;
}
} // namespace vellora::test
