/*
 * Turns runs of bytes into texts whose bytes are well-formed UTF-8, and maps a text to code points
 * and back without losing bytes that are not UTF-8. sequenceLength is the one check everything
 * shares: repairUtf8 copies each sequence it accepts and writes one U+FFFD for each byte it
 * rejects, isWellFormedUtf8 stops at the first rejection, and codePointsKeepingBadBytes turns each
 * rejected byte into U+DC00 plus that byte so that textOfCodePoints can write the byte back
 * unchanged. readTextFromOutside uses any byte order mark to choose between UTF-16 and UTF-8
 * before it repairs.
 */
#include "storage/Utf8Repair.h"

#include <cstring>
#include <string>

namespace
{
constexpr unsigned char replacement[] = { 0xef, 0xbf, 0xbd }; // U+FFFD
// sequenceLength accepts every byte below 0x80, so a rejected byte is always 0x80 to 0xFF and maps
// to U+DC80 to U+DCFF; for example, 0xE9 becomes U+DCE9.
constexpr char32_t badByteBase = 0xdc00; // a bad byte b stands for itself as U+DC00 + b

void appendReplacement (std::string& text, int& replaced)
{
    text.append (reinterpret_cast<const char*> (replacement), sizeof (replacement));
    ++replaced;
}

void appendUtf8 (std::string& out, juce::juce_wchar c)
{
    char bytes[4];
    // A code point never needs more than 4 UTF-8 bytes, so the buffer is big enough; only `length`
    // bytes are appended, so nothing past what write() produced is copied.
    const auto length = juce::CharPointer_UTF8 (bytes).getBytesRequiredFor (c);
    juce::CharPointer_UTF8 (bytes).write (c);
    out.append (bytes, length);
}

bool isContinuation (unsigned char b) noexcept
{
    return (b & 0xc0) == 0x80;
}

/** The length of the well-formed sequence starting at `p`, or 0 when none does. */
size_t sequenceLength (const unsigned char* p, size_t left) noexcept
{
    const auto lead = p[0];

    if (lead < 0x80)
        return 1;

    // The range the second byte must fall in narrows for the leads whose
    // plain range would allow overlong forms, surrogates or code points above
    // U+10FFFF.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;

    // Lead bytes 0xC0, 0xC1 and 0xF5 to 0xFF, and the bare continuation bytes 0x80 to 0xBF, fall
    // through to the final else and are rejected. The narrowed ranges catch cases like these: 0xE0
    // 0x9F would be overlong, 0xED 0xA0 would begin a surrogate, and 0xF4 0x90 would be above
    // U+10FFFF.
    if (lead >= 0xc2 && lead <= 0xdf)       length = 2;
    else if (lead == 0xe0)                  { length = 3; low = 0xa0; }
    else if (lead == 0xed)                  { length = 3; high = 0x9f; }
    else if (lead >= 0xe1 && lead <= 0xef)  length = 3;
    else if (lead == 0xf0)                  { length = 4; low = 0x90; }
    else if (lead == 0xf4)                  { length = 4; high = 0x8f; }
    else if (lead >= 0xf1 && lead <= 0xf3)  length = 4;
    else                                    return 0;

    // The `left` check comes first, so a sequence cut short at the end of the buffer is rejected
    // before any byte past the end is read.
    if (left < length || p[1] < low || p[1] > high)
        return 0;

    // Only the second byte has a narrowed range; every later byte just has to be a continuation
    // byte.
    for (size_t i = 2; i < length; ++i)
        if (! isContinuation (p[i]))
            return 0;

    return length;
}
} // namespace

Utf8Repair repairUtf8 (const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    std::string repaired;
    repaired.reserve (size);
    int replaced = 0;

    // A rejected byte moves the position on by one byte only, so the next byte is checked on its
    // own. For example, 0xE9 0x41 gives U+FFFD followed by "A", because 0x41 is below the 0x80
    // that 0xE9 needs next.
    for (size_t i = 0; i < size;)
    {
        if (const auto length = sequenceLength (bytes + i, size - i); length > 0)
        {
            repaired.append (reinterpret_cast<const char*> (bytes + i), length);
            i += length;
        }
        else
        {
            appendReplacement (repaired, replaced);
            ++i;
        }
    }

    return { juce::String::fromUTF8 (repaired.data(), (int) repaired.size()), replaced };
}

juce::String textOfBytes (const char* start, const char* end)
{
    // Taken as a run of bytes, never walked as characters.
    return juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (end));
}

bool isWellFormedUtf8 (const juce::String& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    // strlen stops at the first zero byte, which is where the text's contents end; an empty text
    // counts as well-formed.
    const auto size = std::strlen (text.toRawUTF8());

    for (size_t i = 0; i < size;)
    {
        const auto length = sequenceLength (bytes + i, size - i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

std::u32string codePointsKeepingBadBytes (const juce::String& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    const auto size = std::strlen (text.toRawUTF8());
    std::u32string codePoints;
    codePoints.reserve (size);

    for (size_t i = 0; i < size;)
    {
        if (const auto length = sequenceLength (bytes + i, size - i); length > 0)
        {
            // The length is greater than 0 here, so the sequence is well-formed and dereferencing
            // it decodes the whole code point.
            codePoints.push_back ((char32_t) juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + i)).operator*());
            i += length;
        }
        else
        {
            codePoints.push_back (badByteBase + bytes[i]);
            ++i;
        }
    }

    return codePoints;
}

std::u32string lowerCaseCodePointsKeepingBadBytes (const juce::String& text)
{
    auto codePoints = codePointsKeepingBadBytes (text);

    for (auto& c : codePoints)
        c = (char32_t) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) c);

    return codePoints;
}

juce::String textOfCodePoints (const std::u32string& codePoints)
{
    // Only U+DC80 to U+DCFF are turned back into raw bytes; U+DC00 to U+DC7F are written as UTF-8
    // like any other code point.
    constexpr char32_t firstBadByte = badByteBase + 0x80, lastBadByte = badByteBase + 0xff;
    std::string bytes;
    bytes.reserve (codePoints.size());

    for (const auto c : codePoints)
    {
        if (c >= firstBadByte && c <= lastBadByte)
            bytes += (char) (c - badByteBase);
        else
            appendUtf8 (bytes, (juce::juce_wchar) c);
    }

    // Built with textOfBytes so that the restored bytes stay exactly as they are in the text.
    return textOfBytes (bytes.data(), bytes.data() + bytes.size());
}

namespace
{
Utf8Repair repairUtf16 (const unsigned char* bytes, size_t size, bool bigEndian)
{
    const auto unitAt = [&] (size_t i)
    {
        // Reads bytes i and i + 1; each caller makes sure i + 1 < size first.
        return bigEndian ? (juce::uint32) ((bytes[i] << 8) | bytes[i + 1])
                         : (juce::uint32) ((bytes[i + 1] << 8) | bytes[i]);
    };
    const auto isHigh = [] (juce::uint32 u) { return u >= 0xd800 && u <= 0xdbff; };
    const auto isLow = [] (juce::uint32 u) { return u >= 0xdc00 && u <= 0xdfff; };

    std::string repaired;
    repaired.reserve (size + size / 2);
    int replaced = 0;
    size_t i = 0;

    for (; i + 1 < size; i += 2)
    {
        const auto unit = unitAt (i);

        // i + 3 < size makes sure the second unit is complete. For example, D83D followed by DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (isHigh (unit) && i + 3 < size && isLow (unitAt (i + 2)))
        {
            appendUtf8 (repaired, (juce::juce_wchar) (0x10000 + ((unit - 0xd800) << 10) + (unitAt (i + 2) - 0xdc00)));
            // Together with the loop's own step of 2, this moves past both units of the pair.
            i += 2;
        }
        else if (isHigh (unit) || isLow (unit))
        {
            // A high unit without a low one after it, or a low unit standing alone, gives one
            // replacement for the single unit.
            appendReplacement (repaired, replaced);
        }
        else
        {
            appendUtf8 (repaired, (juce::juce_wchar) unit);
        }
    }

    // The loop ends once i + 1 >= size, so i < size means exactly one byte is left over.
    if (i < size) // an odd last byte
        appendReplacement (repaired, replaced);

    return { juce::String::fromUTF8 (repaired.data(), (int) repaired.size()), replaced };
}
} // namespace

Utf8Repair readTextFromOutside (const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);

    // The UTF-16 marks are checked before the UTF-8 one, and the mark's bytes are never passed on;
    // each size check comes before the mark's bytes are read.
    if (size >= 2 && juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes))
        return repairUtf16 (bytes + 2, size - 2, true);

    if (size >= 2 && juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes))
        return repairUtf16 (bytes + 2, size - 2, false);

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
        return repairUtf8 (bytes + 3, size - 3);

    return repairUtf8 (bytes, size);
}
