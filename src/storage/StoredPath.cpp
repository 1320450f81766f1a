#include "storage/StoredPath.h"

#include "storage/PlainXml.h"
#include "storage/Utf8Repair.h"

#include <cstring>
#include <string>

namespace
{
constexpr char escapeMark = '%';
constexpr unsigned char firstPlain = 0x20, lastPlain = 0x7e; // space to '~'
constexpr const char* hexDigits = "0123456789ABCDEF";

bool isKeptAsItIs (unsigned char byte)
{
    return byte >= firstPlain && byte <= lastPlain && byte != escapeMark;
}

int hexValue (char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

size_t byteCount (const juce::String& text)
{
    // Counts the bytes of the UTF-8 form up to its first zero, not characters.
    return std::strlen (text.toRawUTF8());
}
} // namespace

//==============================================================================
juce::File readableFile (const juce::File& file)
{
    // Taken as it is: the path constructor would read a "~" or ".." in it.
    return juce::File::createFileWithoutCheckingPath (storePath (file.getFullPathName()).text);
}

juce::String readableFileName (const juce::File& file)
{
    return readableFile (file).getFileName();
}

bool sameBytes (const juce::String& a, const juce::String& b)
{
    // Stops at the first zero byte, which unescapePathBytes never lets into a path.
    return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) == 0;
}

juce::String escapePathBytes (const juce::String& path)
{
    std::string escaped;

    for (const auto* p = reinterpret_cast<const unsigned char*> (path.toRawUTF8()); *p != 0; ++p)
    {
        if (isKeptAsItIs (*p))
        {
            escaped += (char) *p;
        }
        else
        {
            escaped += escapeMark;
            // High nibble, then low: '%' itself, 0x25, becomes "%25", so a literal '%' never reads
            // back as an escape.
            escaped += hexDigits[*p >> 4];
            escaped += hexDigits[*p & 0xf];
        }
    }

    return juce::String (escaped); // printable ASCII only
}

std::optional<juce::String> unescapePathBytes (const juce::String& escaped)
{
    const auto* p = escaped.toRawUTF8();
    const auto size = byteCount (escaped);
    std::string bytes;

    for (size_t i = 0; i < size; ++i)
    {
        const auto c = (unsigned char) p[i];

        if (c != escapeMark)
        {
            if (! isKeptAsItIs (c))
                return std::nullopt;

            bytes += (char) c;
            continue;
        }

        // Two digits must follow: in "/a%E" (4 bytes) the '%' at index 2 needs index 4, which is
        // past the end.
        if (i + 2 >= size)
            return std::nullopt;

        const auto high = hexValue (p[i + 1]);
        const auto low = hexValue (p[i + 2]);

        if (high < 0 || low < 0 || (high == 0 && low == 0)) // a zero byte would end the path
            return std::nullopt;

        // Any non-zero byte may come out, even one that is kept plain on the way in, so "%41"
        // reads back as 'A'.
        bytes += (char) (high * 16 + low);
        i += 2;
    }

    if (bytes.empty())
        return std::nullopt;

    return textOfBytes (bytes.data(), bytes.data() + bytes.size());
}

StoredPath storePath (const juce::String& path)
{
    if (isXmlText (path))
        return { path, {} };

    constexpr char32_t replacementCharacter = 0xfffd;
    auto shown = codePointsKeepingBadBytes (path);

    for (auto& c : shown)
        if (! isXmlCharacter (c))
            c = replacementCharacter;

    return { textOfCodePoints (shown), escapePathBytes (path) };
}

juce::String readStoredPath (const juce::String& text, const juce::String& bytes)
{
    if (bytes.isEmpty())
        return text;

    const auto path = unescapePathBytes (bytes);

    if (! path || ! (sameBytes (storePath (*path).text, text) || sameBytes (standInOfEarlierVersions (*path), text)))
        return text;

    return *path;
}

juce::String standInOfEarlierVersions (const juce::String& path)
{
    return repairUtf8 (path.toRawUTF8(), byteCount (path)).text;
}

bool samePathIgnoringCase (const juce::String& a, const juce::String& b)
{
    if (isWellFormedUtf8 (a) && isWellFormedUtf8 (b))
        return a.equalsIgnoreCase (b);

    return lowerCaseCodePointsKeepingBadBytes (a) == lowerCaseCodePointsKeepingBadBytes (b);
}

bool samePath (const juce::String& a, const juce::String& b)
{
    return juce::File::areFileNamesCaseSensitive() ? sameBytes (a, b) : samePathIgnoringCase (a, b);
}
