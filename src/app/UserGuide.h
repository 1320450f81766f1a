#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

//==============================================================================
/**
    The user guide: a plain text compiled into the program, whose only markup
    is a heading line beginning with "# ". The Help window shows it in a
    read-only editor: headings bold and brighter, after an empty line, the
    other lines unchanged in the body font.

    Message thread only for `makeView`; the rest anywhere.
*/
namespace userGuide
{
/** One piece of text the Help window inserts, ending with a line feed. */
struct Run
{
    juce::String text;    /**< The text with its line feed. */
    bool heading = false; /**< True for a heading (bold), false for body text. */

    bool operator== (const Run&) const = default;
};

/** The guide as the program carries it. */
juce::String text();

/** The runs of a guide: a heading line loses its "# " and, unless it is the
    very first line, follows an empty line; any other line is kept as it is;
    one more line feed ends the text.
*/
std::vector<Run> parse (const juce::String& guide);

/** The headings of a guide, in order, without their "# ". */
juce::StringArray headings (const juce::String& guide);

/** The read-only editor that shows a guide, scrolled to its top. */
std::unique_ptr<juce::TextEditor> makeView (const juce::String& guide);

/** Font sizes and insets of the view, pixels. */
inline constexpr float headingFontSize = 19.0f, bodyFontSize = 16.0f;
inline constexpr int leftIndent = 22, topIndent = 16;
inline constexpr int viewWidth = 820, viewHeight = 640;
} // namespace userGuide
