#include "app/NativeWindowBounds.h"

#if JUCE_LINUX
 #include <X11/Xlib.h>
#endif

namespace vellora
{
#if JUCE_LINUX
namespace
{
/** A connection of our own to the display the program's windows are on,
    opened at the first question and kept for the rest of the run. */
::Display* display()
{
    static const auto connection = std::unique_ptr<::Display, int (*) (::Display*)> (XOpenDisplay (nullptr), XCloseDisplay);
    return connection.get();
}
} // namespace

std::optional<juce::Rectangle<int>> nativeWindowScreenBounds (void* nativeWindowHandle)
{
    auto* d = display();
    const auto window = (::Window) (juce::pointer_sized_uint) nativeWindowHandle;

    if (d == nullptr || window == 0)
        return std::nullopt;

    ::Window root = 0, child = 0;
    int x = 0, y = 0, screenX = 0, screenY = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;

    if (XGetGeometry (d, window, &root, &x, &y, &width, &height, &border, &depth) == 0
        || XTranslateCoordinates (d, window, root, 0, 0, &screenX, &screenY, &child) == 0)
        return std::nullopt;

    const juce::Rectangle<int> physical (screenX, screenY, (int) width, (int) height);
    return juce::Desktop::getInstance().getDisplays().physicalToLogical (physical);
}
#else
std::optional<juce::Rectangle<int>> nativeWindowScreenBounds (void*)
{
    return std::nullopt;
}
#endif
} // namespace vellora
