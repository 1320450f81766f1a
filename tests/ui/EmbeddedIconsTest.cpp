/*
 * Checks the embedded icon set. It takes each of the twenty file names and derives its resource
 * name. It checks that findEmbeddedResource returns that resource as an SVG with a 24 by 24
 * viewBox and a currentColor stroke, and that loadIcon turns the file name into a drawable inside
 * that box. Unknown or wrongly spelt names must give a null pointer and a size of zero. A last
 * test draws the play icon outlined and filled and checks the pixels.
 */
#include "UiTestSupport.h"

#include "ui/EmbeddedIcons.h"

#include <gtest/gtest.h>

using vellora::test::argbAt;
using vellora::test::Canvas;
using vellora::test::countColour;

namespace
{
const char* const fileNames[] = {
    "bot.svg", "eye.svg", "eye-off.svg", "pause.svg", "fast-forward.svg", "headphones.svg", "info.svg",
    "play.svg", "repeat.svg", "rewind.svg", "skip-back.svg", "square.svg", "volume-low.svg", "volume-max.svg",
    "volume-mute.svg", "volume-very-low.svg", "wrench.svg", "toggle-left.svg", "toggle-right.svg", "x.svg",
};

/** The build's resource name for a file name: punctuation dropped, the dot an underscore. */
juce::String resourceNameOf (const juce::String& fileName)
{
    // Keeps only lowercase letters and digits before the last dot, then adds an underscore and the
    // extension: "eye-off.svg" becomes "eyeoff_svg" and "volume-very-low.svg" becomes
    // "volumeverylow_svg".
    return fileName.upToLastOccurrenceOf (".", false, false).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789")
         + "_" + fileName.fromLastOccurrenceOf (".", false, false);
}
} // namespace

TEST (EmbeddedIcons, AllTwentyAreFoundByResourceNameAndLoadByFileName)
{
    // Twenty matches the length of fileNames, so the loop below covers every icon that
    // getIconFileNames lists.
    EXPECT_EQ (vellora::ui::getIconFileNames().size(), 20);
    for (const auto* name : fileNames)
    {
        EXPECT_TRUE (vellora::ui::getIconFileNames().contains (name)) << name;

        // Starts at -1 so the assertions show that the lookup really wrote a size.
        int size = -1;
        const auto resource = resourceNameOf (name);
        const char* data = findEmbeddedResource (resource.toRawUTF8(), size);
        ASSERT_NE (data, nullptr) << resource;
        ASSERT_GT (size, 0) << resource;

        // Reads exactly size bytes, so the text does not depend on a terminating zero after the
        // data.
        const auto svg = juce::String::fromUTF8 (data, size);
        EXPECT_TRUE (svg.contains ("viewBox=\"0 0 24 24\"")) << name;
        EXPECT_TRUE (svg.contains ("stroke=\"currentColor\"")) << name;

        const auto drawable = vellora::ui::loadIcon (name, juce::Colours::red, false);
        ASSERT_NE (drawable, nullptr) << name;
        const auto bounds = drawable->getDrawableBounds();
        EXPECT_FALSE (bounds.isEmpty()) << name;
        // The drawn bounds must lie in the 24 by 24 box, allowing half a pixel past each edge.
        EXPECT_TRUE (juce::Rectangle<float> (-0.5f, -0.5f, 25.0f, 25.0f).contains (bounds)) << name << " " << bounds.toString();
    }
}

TEST (EmbeddedIcons, UnknownNamesGiveNothing)
{
    // "play.svg" is a file name, not a resource name, and "PLAY_SVG" shows that case matters; each
    // must also reset size to zero.
    for (const char* resource : { "", "nothing_svg", "play.svg", "PLAY_SVG" })
    {
        int size = -1;
        EXPECT_EQ (findEmbeddedResource (resource, size), nullptr) << resource;
        EXPECT_EQ (size, 0) << resource;
    }
    int size = -1;
    EXPECT_EQ (findEmbeddedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    // loadIcon needs the exact file name with its extension and case, so a bare stem, a resource
    // name or "Play.svg" all give nothing.
    for (const char* file : { "", "play", "play_svg", "Play.svg", "nothing.svg" })
        EXPECT_EQ (vellora::ui::loadIcon (file, juce::Colours::red, false), nullptr) << file;
}

TEST (EmbeddedIcons, RecolouringDrawsInTheGivenColourAndRecolourAllFillsOutlines)
{
    // The play triangle at 4x: its middle is empty when outlined, solid when filled.
    const juce::Colour colour (0xff12ab34);
    // Scaling by 4 maps the 24-unit box onto the 96-pixel canvas, so (48, 48) is icon point (12,
    // 12) and (28, 48) is icon point (7, 12).
    const auto transform = juce::AffineTransform::scale (4.0f);
    const juce::Point<int> inside (48, 48), onOutline (28, 48);

    Canvas outlined (96, 96);
    vellora::ui::loadIcon ("play.svg", colour.withAlpha (0.5f), false)->draw (outlined.g, 1.0f, transform);
    // The colour is passed at half alpha, but the pixel must match the opaque colour.
    EXPECT_EQ (argbAt (outlined.image, onOutline.x, onOutline.y), colour.getARGB()) << "alpha of the colour is dropped";
    EXPECT_EQ (argbAt (outlined.image, inside.x, inside.y), 0u);

    Canvas filled (96, 96);
    vellora::ui::loadIcon ("play.svg", colour, true)->draw (filled.g, 1.0f, transform);
    EXPECT_EQ (argbAt (filled.image, inside.x, inside.y), colour.getARGB());
    // No black pixel may appear, so filling draws only in the given colour.
    EXPECT_EQ (countColour (filled.image, juce::Colours::black.getARGB()), 0);
}
