// A file's name, its extension and the files beside it, split among the
// bytes of its path: names of bytes that aren't UTF-8 keep them, and names
// of UTF-8 give what the framework gives.

#include "storage/FileNameBytes.h"
#include "storage/StoredPath.h"
#include "storage/Utf8Repair.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
/** A file of exactly these bytes. */
juce::File fileOf (const std::string& b)
{
    return juce::File::createFileWithoutCheckingPath (textOfBytes (b.data(), b.data() + b.size()));
}

std::string bytesOf (const juce::String& text)
{
    return text.toRawUTF8();
}
} // namespace

TEST (FileNameBytes, NamesAreSplitAmongTheirBytesAndUtf8NamesAsTheFrameworkSplitsThem)
{
    struct Case
    {
        const char* what;
        std::string path, base, extension, withVl;
        bool isProject;
    };

    const Case cases[] = {
        { "0xE9 before '.'", "/m/caf\xe9.wav", "caf\xe9", ".wav", "/m/caf\xe9.vl", false },
        { "0xE0", "/m/voil\xe0 2.wav", "voil\xe0 2", ".wav", "/m/voil\xe0 2.vl", false },
        { "0x80", "/m/Preis 10\x80.wav", "Preis 10\x80", ".wav", "/m/Preis 10\x80.vl", false },
        { "0xC0 first", "/m/\xc0 la carte.wav", "\xc0 la carte", ".wav", "/m/\xc0 la carte.vl", false },
        { "0xEA", "/m/t\xeate.wav", "t\xeate", ".wav", "/m/t\xeate.vl", false },
        { "0xED", "/m/r\xedo.wav", "r\xedo", ".wav", "/m/r\xedo.vl", false },
        { "a lead byte last, its steps past the end", "/m/caf\xe9", "caf\xe9", "", "/m/caf\xe9.vl", false },
        { "bytes in the folder, a '.' in it only", "/in t\xeate.d/take", "take", "", "/in t\xeate.d/take.vl", false },
        { "a project of such a name", "/in voil\xe0/voil\xe0.vl", "voil\xe0", ".vl", "/in voil\xe0/voil\xe0.vl", true },
        { "an older project, in capitals", "/m/\x80 Old.VELLORA", "\x80 Old", ".VELLORA", "/m/\x80 Old.vl", true },
        { "'.vl' followed by a stray byte", "/m/x.vl\x80", "x", ".vl\x80", "/m/x.vl", false },
        { "UTF-8 outside ASCII", "/m/caf\xc3\xa9.wav", "caf\xc3\xa9", ".wav", "/m/caf\xc3\xa9.vl", false },
        { "two dots", "/m/take.2.vl", "take.2", ".vl", "/m/take.2.vl", true },
        { "at the root", "/take.wav", "take", ".wav", "/take.vl", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = fileOf (c.path);
        const auto parts = namePartsOf (file);
        EXPECT_EQ (bytesOf (parts.base), c.base);
        EXPECT_EQ (bytesOf (parts.extension), c.extension);
        EXPECT_EQ (bytesOf (withExtension (file, "vl").getFullPathName()), c.withVl);
        EXPECT_EQ (bytesOf (withExtension (file, ".vl").getFullPathName()), c.withVl);
        EXPECT_EQ (hasExtensionIn (file, ".vl;.vellora"), c.isProject);
        EXPECT_EQ (bytesOf (fileBeside (file, lastPathComponent (file.getFullPathName())).getFullPathName()), c.path);

        // What the program did before, wherever the framework reads the name as it is.
        if (isWellFormedUtf8 (file.getFullPathName()))
        {
            EXPECT_EQ (parts.base, file.getFileNameWithoutExtension());
            EXPECT_EQ (parts.extension, file.getFileExtension());
            EXPECT_EQ (withExtension (file, "vl"), file.withFileExtension ("vl"));
            EXPECT_EQ (hasExtensionIn (file, ".vl;.vellora"), file.hasFileExtension (".vl;.vellora"));
            EXPECT_EQ (fileBeside (file, "other.wav"), file.getSiblingFile ("other.wav"));
        }
    }

    EXPECT_EQ (fileBeside (juce::File(), "x.wav"), juce::File());
    EXPECT_EQ (lastPathComponent ("/m/.."), juce::String());
}
