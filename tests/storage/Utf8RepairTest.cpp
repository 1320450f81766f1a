/*
 * Runs repairUtf8 and readTextFromOutside over tables of byte inputs, each row giving the expected
 * UTF-8 text and the number of bytes replaced, and checks both through one shared helper. A third
 * test checks that codePointsKeepingBadBytes followed by textOfCodePoints gives back the exact
 * input bytes, whether they are well-formed or not.
 */
#include "storage/Utf8Repair.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const std::string r = "\xef\xbf\xbd"; // U+FFFD

struct Case
{
    const char* what;
    std::string bytes, expected; // the text read, UTF-8
    // How many input bytes became U+FFFD. The rows show one replacement per bad byte: a two-byte
    // overlong slash gives 2, and a three-byte surrogate gives 3.
    int replaced;
};

// Either reader is passed as a plain function pointer, so both tables go through the same checks,
// and every failure is labelled with its row's what.
void expectEachRead (const std::vector<Case>& cases, Utf8Repair (*read) (const void*, size_t))
{
    for (const auto& c : cases)
    {
        const auto repaired = read (c.bytes.data(), c.bytes.size());
        // The repaired text is compared byte for byte through its UTF-8 form.
        EXPECT_EQ (std::string (repaired.text.toRawUTF8()), c.expected) << c.what;
        EXPECT_EQ (repaired.replacedBytes, c.replaced) << c.what;
    }
}
} // namespace

TEST (Utf8Repair, KeepsWellFormedTextAndReplacesEachBadByte)
{
    expectEachRead ({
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
    }, repairUtf8);
}

// A byte order mark decides the decoding and is dropped from the text. In UTF-16, a lone surrogate
// or an odd last byte counts as one replaced byte.
TEST (Utf8Repair, ReadsATextFromOutsideAsItsByteOrderMarkSays)
{
    // The UTF-16 forms of U+1F399 (a surrogate pair) and "<a" as Python's codecs give them.
    expectEachRead ({
        { "UTF-8 without a mark", "<a>caf\xc3\xa9</a>", "<a>caf\xc3\xa9</a>", 0 },
        { "UTF-8 after its mark", "\xef\xbb\xbf<a\xe9", "<a" + r, 1 },
        { "a mark cut short", "\xef\xbb", r + r, 2 },
        { "UTF-16, little end first", std::string ("\xff\xfe<\0a\0\x3c\xd8\x99\xdf", 10), "<a\xf0\x9f\x8e\x99", 0 },
        { "UTF-16, big end first", std::string ("\xfe\xff\0<\0a\xd8\x3c\xdf\x99", 10), "<a\xf0\x9f\x8e\x99", 0 },
        { "UTF-16 with a lone low surrogate", std::string ("\xff\xfe\x99\xdf<\0", 6), r + "<", 1 },
        { "UTF-16 with a high surrogate at its end", std::string ("\xff\xfe<\0\x3c\xd8", 6), "<" + r, 1 },
        { "UTF-16 with an odd last byte", std::string ("\xfe\xff\0<\0", 5), "<" + r, 1 },
        { "a mark alone", "\xff\xfe", "", 0 },
    }, readTextFromOutside);
}

TEST (Utf8Repair, CodePointsThatKeepEveryByteGiveTheSameBytesBack)
{
    // Holds every byte value from 1 to 255, well-formed as UTF-8 or not.
    std::string everyByte;
    for (int b = 1; b < 256; ++b)
        everyByte += (char) b;

    for (const auto& name : { everyByte, std::string ("voil\xe0 2.wav"), std::string ("caf\xc3\xa9 \xf0\x9f\x8e\x99") })
    {
        // Built from begin and end pointers, so every byte of the name is taken.
        const juce::String text (juce::CharPointer_UTF8 (name.data()), juce::CharPointer_UTF8 (name.data() + name.size()));
        EXPECT_EQ (std::string (textOfCodePoints (codePointsKeepingBadBytes (text)).toRawUTF8()), name);
    }
}
