#include "app/DarkTitleBar.h"

#include <cstdint>

namespace vellora
{
namespace
{
    // Title bar attributes and their values: dark mode on, then the caption,
    // caption text and border colours as 0x00BBGGRR colour references.
    struct TitleBarAttribute
    {
        int id;
        std::uint32_t value;
    };

    constexpr int darkModeAttribute = 20;
    constexpr int olderDarkModeAttribute = 19;
    constexpr TitleBarAttribute colourAttributes[] = {
        { 35, 0x00000000u }, // caption: black
        { 36, 0x00EAE9E7u }, // caption text
        { 34, 0x002A2822u }, // border
    };

    // The window systems this build runs on have no attribute call for the
    // title bar: every attempt fails, as it does on systems that predate it.
    int setWindowAttribute (void*, int, std::uint32_t) { return -1; }
} // namespace

void applyDarkTitleBar (void* nativeWindowHandle)
{
    if (nativeWindowHandle == nullptr)
        return;

    if (setWindowAttribute (nativeWindowHandle, darkModeAttribute, 1) < 0)
        setWindowAttribute (nativeWindowHandle, olderDarkModeAttribute, 1);

    for (const auto& attribute : colourAttributes)
        setWindowAttribute (nativeWindowHandle, attribute.id, attribute.value);
}
} // namespace vellora
