/*
 * Maps icon file names to the SVG texts embedded in the build and turns them into one-colour
 * drawables. loadIcon looks the file name up in the icons table to get a resource name, fetches
 * the text through findEmbeddedResource's hash switch, rewrites its colours as text and parses it.
 * The table and the switch list the same 20 resource names, and a name left out of either finds
 * nothing.
 */
#include "ui/EmbeddedIcons.h"

#include "VelloraBinaryData.h"

namespace
{
// Being constexpr, it can compute the case labels during compilation and the same hash at run
// time. Example: "ab" gives 31 x 97 + 98 = 3105.
constexpr juce::uint32 resourceNameHash (const char* name) noexcept
{
    juce::uint32 h = 0;
    while (*name != 0)
        h = 31 * h + (juce::uint32) (unsigned char) *name++;
    return h;
}

struct Icon
{
    const char* fileName;
    const char* resourceName;
};

// The table of icons: file name and the resource name the build gives it.
constexpr Icon icons[] = {
    { "bot.svg", "bot_svg" },
    { "eye.svg", "eye_svg" },
    { "eye-off.svg", "eyeoff_svg" },
    { "pause.svg", "pause_svg" },
    { "fast-forward.svg", "fastforward_svg" },
    { "headphones.svg", "headphones_svg" },
    { "info.svg", "info_svg" },
    { "play.svg", "play_svg" },
    { "repeat.svg", "repeat_svg" },
    { "rewind.svg", "rewind_svg" },
    { "skip-back.svg", "skipback_svg" },
    { "square.svg", "square_svg" },
    { "volume-low.svg", "volumelow_svg" },
    { "volume-max.svg", "volumemax_svg" },
    { "volume-mute.svg", "volumemute_svg" },
    { "volume-very-low.svg", "volumeverylow_svg" },
    { "wrench.svg", "wrench_svg" },
    { "toggle-left.svg", "toggleleft_svg" },
    { "toggle-right.svg", "toggleright_svg" },
    { "x.svg", "x_svg" },
};
} // namespace

const char* findEmbeddedResource (const char* resourceName, int& sizeInBytes)
{
    // The size is cleared first, so every failing path leaves it at 0.
    sizeInBytes = 0;
    if (resourceName == nullptr || *resourceName == 0)
        return nullptr;

    // Two names with the same hash would be two equal case labels: the build
    // would stop, so a lookup can never return the wrong icon.
#define VELLORA_ICON_CASE(name) \
    case resourceNameHash (#name): \
        sizeInBytes = BinaryData::name##Size; \
        return BinaryData::name;

    // A hash that matches no case falls to default and returns null.
    switch (resourceNameHash (resourceName))
    {
        VELLORA_ICON_CASE (bot_svg)
        VELLORA_ICON_CASE (eye_svg)
        VELLORA_ICON_CASE (eyeoff_svg)
        VELLORA_ICON_CASE (pause_svg)
        VELLORA_ICON_CASE (fastforward_svg)
        VELLORA_ICON_CASE (headphones_svg)
        VELLORA_ICON_CASE (info_svg)
        VELLORA_ICON_CASE (play_svg)
        VELLORA_ICON_CASE (repeat_svg)
        VELLORA_ICON_CASE (rewind_svg)
        VELLORA_ICON_CASE (skipback_svg)
        VELLORA_ICON_CASE (square_svg)
        VELLORA_ICON_CASE (volumelow_svg)
        VELLORA_ICON_CASE (volumemax_svg)
        VELLORA_ICON_CASE (volumemute_svg)
        VELLORA_ICON_CASE (volumeverylow_svg)
        VELLORA_ICON_CASE (wrench_svg)
        VELLORA_ICON_CASE (toggleleft_svg)
        VELLORA_ICON_CASE (toggleright_svg)
        VELLORA_ICON_CASE (x_svg)
        default:
            break;
    }
#undef VELLORA_ICON_CASE

    return nullptr;
}

namespace vellora::ui
{
const juce::StringArray& getIconFileNames()
{
    // The list is built once, on the first call, in the table's order; later calls return the same
    // array.
    static const juce::StringArray names = []
    {
        juce::StringArray result;
        for (const auto& icon : icons)
            result.add (icon.fileName);
        return result;
    }();
    return names;
}

std::unique_ptr<juce::Drawable> loadIcon (const juce::String& fileName, juce::Colour colour, bool recolourAll)
{
    const char* resourceName = nullptr;
    // The loop has no break; with unique file names at most one entry matches.
    for (const auto& icon : icons)
        if (fileName == icon.fileName)
            resourceName = icon.resourceName;
    if (resourceName == nullptr)
        return nullptr;

    int size = 0;
    const char* data = findEmbeddedResource (resourceName, size);
    if (data == nullptr || size <= 0)
        return nullptr;

    // Example: pure red gives "#FF0000", the alpha left out, and the upper case matches the stroke
    // text the second replace looks for.
    const auto hex = "#" + colour.toDisplayString (false).toUpperCase();
    auto svg = juce::String::fromUTF8 (data, size).replace ("currentColor", hex);
    // The order matters: a shape with stroke="currentColor" fill="none" becomes fill="#FF0000"
    // stroke="none", so it is filled with no outline.
    if (recolourAll)
        svg = svg.replace ("fill=\"none\"", "fill=\"" + hex + "\"")
                  .replace ("stroke=\"" + hex + "\"", "stroke=\"none\"");

    // Text that does not parse as XML gives null rather than an empty drawable.
    const auto xml = juce::parseXML (svg);
    if (xml == nullptr)
        return nullptr;
    return juce::Drawable::createFromSVG (*xml);
}
} // namespace vellora::ui
