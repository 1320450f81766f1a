#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The text of one of the program's embedded icons, found by its resource name
    (the file name with its dot turned into an underscore and other punctuation
    dropped, e.g. "eyeoff_svg" for "eye-off.svg").

    The name is found through a hash of its bytes (h = h x 31 + byte, wrapping
    32-bit, from 0); it is not compared once the hash matches.

    @param resourceName  the resource name; null or empty gives nothing
    @param sizeInBytes   set to the text's size in bytes, or 0 when nothing is found
    @returns the UTF-8 SVG text (not null-terminated), or null
*/
const char* findEmbeddedResource (const char* resourceName, int& sizeInBytes);

namespace vellora::ui
{
/** The file names of the 20 embedded icons, in a fixed order. */
const juce::StringArray& getIconFileNames();

/** Makes a drawable from one of the embedded icons, drawn in one colour.

    The icons are 24 x 24 line drawings in "currentColor". Every "currentColor"
    becomes the given colour (its alpha dropped). With recolourAll, the outlines
    are turned into fills: every fill="none" takes the colour, then every stroke
    of that colour becomes none, which makes solid pictograms (for example for
    the transport buttons).

    @param fileName     an icon's file name, such as "play.svg" (exact comparison)
    @param colour       the colour to draw it in; its alpha is ignored
    @param recolourAll  true to fill the shapes instead of outlining them
    @returns a new drawable, or null for a name that is not one of the icons
*/
std::unique_ptr<juce::Drawable> loadIcon (const juce::String& fileName, juce::Colour colour, bool recolourAll);
} // namespace vellora::ui
