// A path kept as text: one of UTF-8 as itself, any other as a readable
// stand-in beside its bytes escaped, which are taken back only where they
// are well-formed and agree with the text.

#include "storage/StoredPath.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
/** A text of exactly these bytes. */
juce::String bytes (const std::string& b)
{
    return juce::String (juce::CharPointer_UTF8 (b.data()), juce::CharPointer_UTF8 (b.data() + b.size()));
}

#define REPLACED "\xef\xbf\xbd" // U+FFFD in UTF-8
} // namespace

TEST (StoredPath, AnyBytesComeBackAndOnlyWellFormedBytesThatAgreeWithTheTextAreTaken)
{
    // Every byte but zero, in one path.
    std::string everyByte = "/";
    for (int b = 1; b < 256; ++b)
        everyByte += (char) b;
    const auto kept = storePath (bytes (everyByte));
    EXPECT_EQ (readStoredPath (kept.text, kept.bytes).toStdString(), everyByte);
    EXPECT_TRUE (kept.bytes.containsOnly (" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"));

    struct Case
    {
        const char* what;
        std::string text, escaped, read;
    };

    const std::string standIn = "/m/caf" REPLACED ".wav";
    const Case cases[] = {
        { "UTF-8: the text alone", "/m/caf\xc3\xa9.wav", "", "/m/caf\xc3\xa9.wav" },
        { "a Latin-1 byte", standIn, "/m/caf%E9.wav", "/m/caf\xe9.wav" },
        { "lower-case digits", standIn, "/m/caf%e9.wav", "/m/caf\xe9.wav" },
        { "an escaped '%' and a space", "/m/50% " REPLACED ".wav", "/m/50%25 %80.wav", "/m/50% \x80.wav" },
        { "bytes of another path (an earlier version changed the text)", "/m/other.wav", "/m/caf%E9.wav", "/m/other.wav" },
        { "an unfinished escape", standIn, "/m/caf%E", standIn },
        { "a digit that isn't hexadecimal", standIn, "/m/caf%G9.wav", standIn },
        { "an escaped zero byte", standIn, "/m/caf%E9%00.wav", standIn },
        { "a character that isn't printable ASCII", standIn, "/m/caf" REPLACED ".wav", standIn },
        { "nothing but the text", standIn, "", standIn },
        // Earlier versions showed only the bytes that aren't UTF-8 as U+FFFD.
        { "an earlier version's stand-in, which kept a control character", "/m/caf" REPLACED "\x01.wav", "/m/caf%E9%01.wav",
          "/m/caf\xe9\x01.wav" },
        { "this version's stand-in of the same path", "/m/caf" REPLACED REPLACED ".wav", "/m/caf%E9%01.wav", "/m/caf\xe9\x01.wav" },
        { "a control character as this version keeps it", "/m/take" REPLACED ".wav", "/m/take%01.wav", "/m/take\x01.wav" },
        { "a stand-in of another control character", "/m/caf" REPLACED "\x02.wav", "/m/caf%E9%01.wav", "/m/caf" REPLACED "\x02.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (readStoredPath (bytes (c.text), bytes (c.escaped)).toStdString(), c.read);
    }

    // What a save keeps for the first rows, and for a path of both.
    for (const auto& c : { cases[0], cases[1], cases[3], cases[11], cases[12] })
    {
        SCOPED_TRACE (c.what);
        const auto stored = storePath (bytes (c.read));
        EXPECT_EQ (stored.text.toStdString(), c.text);
        EXPECT_EQ (stored.bytes.toStdString(), c.escaped);
    }
}
