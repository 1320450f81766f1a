/*
 * Reads and builds the file names of recordings' memories. readMemoryFileName strips ".xml" and
 * accepts either a bare key or a readable part, the last " - " and a key. memoryFileIn joins those
 * parts back into a file in the Sessions folder. Both work on the name's UTF-8 bytes.
 */
#include "model/MemoryFileName.h"

#include "storage/FileNameBytes.h"
#include "storage/Utf8Repair.h"

#include <string_view>

namespace
{
constexpr std::string_view keySeparator = " - ";
constexpr std::string_view memoryExtension = ".xml";
constexpr size_t mostKeyDigits = 16; // a 64-bit key

bool isKey (std::string_view text)
{
    // Accepts only 1 to 16 lower-case hex digits, so "ABC" or "12g" is no key.
    return ! text.empty() && text.size() <= mostKeyDigits && text.find_first_not_of ("0123456789abcdef") == std::string_view::npos;
}

juce::String textOf (std::string_view bytes)
{
    return textOfBytes (bytes.data(), bytes.data() + bytes.size());
}
} // namespace

std::optional<MemoryFileName> readMemoryFileName (const juce::String& name)
{
    std::string_view bytes = name.toRawUTF8();

    // A name of ".xml" alone, or shorter, leaves no room for a key and is rejected.
    if (bytes.size() <= memoryExtension.size() || bytes.substr (bytes.size() - memoryExtension.size()) != memoryExtension)
        return std::nullopt;

    bytes.remove_suffix (memoryExtension.size());

    if (isKey (bytes))
        return MemoryFileName { textOf (bytes), {}, true };

    // rfind takes the last " - ", so a readable part may itself hold one: "a - b - 1f.xml" gives
    // readable "a - b" and key "1f".
    const auto separator = bytes.rfind (keySeparator);

    if (separator == std::string_view::npos || ! isKey (bytes.substr (separator + keySeparator.size())))
        return std::nullopt;

    return MemoryFileName { textOf (bytes.substr (separator + keySeparator.size())), textOf (bytes.substr (0, separator)), false };
}

juce::File memoryFileIn (const juce::File& sessions, const MemoryFileName& name)
{
    const auto ending = juce::String (memoryExtension.data(), memoryExtension.size());

    if (name.keyAlone)
        return fileInFolder (sessions, name.key + ending);

    // Joined among the bytes, never read as a path: a readable part that
    // starts with "~" is a name like any other.
    return fileNamedToFit (sessions, name.readable, juce::String (keySeparator.data(), keySeparator.size()) + name.key + ending);
}
