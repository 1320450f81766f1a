/*
 * Checks repairUtf8 on byte strings: well-formed UTF-8 comes back unchanged, and each byte that
 * cannot belong to a valid sequence becomes U+FFFD and is counted in replacedBytes.
 */
#include "model/Utf8Repair.h"

#include <gtest/gtest.h>

#include <string>

TEST (Utf8Repair, KeepsWellFormedTextAndReplacesEachBadByte)
{
    const std::string r = "\xef\xbf\xbd"; // U+FFFD

    struct Case
    {
        const char* what;
        std::string bytes, expected;
        int replaced;
    };

    // Overlong forms, surrogates and code points above U+10FFFF are replaced byte by byte, so a
    // rejected four-byte form gives four replacements, while U+10FFFF itself is kept. A cut-short
    // sequence loses only its own bytes, and the next valid byte is kept.
    const Case cases[] = {
        { "plain text", "<VALUE val=\"/home/ana\"/>", "<VALUE val=\"/home/ana\"/>", 0 },
        { "two, three and four bytes", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x99", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x99", 0 },
        { "a Latin-1 byte", "Caf\xe9\"/>", "Caf" + r + "\"/>", 1 },
        { "a Latin-1 byte at the very end", "Caf\xe9", "Caf" + r, 1 },
        { "a stray continuation byte", "a\x80z", "a" + r + "z", 1 },
        { "bytes that never start a sequence", "\xc0\xc1\xf5\xff", r + r + r + r, 4 },
        { "an overlong slash", "\xc0\xaf", r + r, 2 },
        { "an overlong three-byte form", "\xe0\x80\xaf", r + r + r, 3 },
        { "a surrogate", "\xed\xa0\x80", r + r + r, 3 },
        { "above U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r, 4 },
        { "the highest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf", 0 },
        { "a sequence cut short", "\xe2\x82z", r + r + "z", 2 },
        { "empty", "", "", 0 },
    };

    for (const auto& c : cases)
    {
        // The repaired text is read back as raw UTF-8, so the comparison is byte for byte.
        const auto repaired = repairUtf8 (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (std::string (repaired.text.toRawUTF8()), c.expected) << c.what;
        EXPECT_EQ (repaired.replacedBytes, c.replaced) << c.what;
    }
}
