// A file's name, its extension and the files beside it, split among the
// bytes of its path: names of bytes that aren't UTF-8 keep them, and names
// of UTF-8 give what the framework gives.

#include "storage/FileNameBytes.h"
#include "storage/StoredPath.h"
#include "storage/Utf8Repair.h"

#include "support/DriveImage.h"
#include "support/ShareMount.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

using vellora::test::ShareMount;
using vellora::test::TempFolder;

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

std::string repeated (const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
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
        // The path constructor reads 0xC0 0xAE as '.' and 0xC0 0xAF as '/':
        // the folder would be another one, two folders up or one level down.
        { "a folder after an overlong \"..\"", "/m/x/\xc0\xae\xc0\xae/sub/f.wav", "f", ".wav", "/m/x/\xc0\xae\xc0\xae/sub/f.vl", false },
        { "a folder name ending in an overlong '/'", "/m/a/x\xc0\xaf/f.wav", "f", ".wav", "/m/a/x\xc0\xaf/f.vl", false },
        { "an overlong \"..\" after a folder ending in '.'", "/m/a/b./\xc0\xae\xc0\xae/f.wav", "f", ".wav", "/m/a/b./\xc0\xae\xc0\xae/f.vl", false },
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
        const auto lastSeparator = c.path.rfind ('/');
        EXPECT_EQ (bytesOf (folderOf (file).getFullPathName()), lastSeparator == 0 ? "/" : c.path.substr (0, lastSeparator));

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

TEST (FileNameBytes, ANameMadeToFitIsCutAmongItsBytesAtACharactersEndAndKeepsItsEnding)
{
    // Names of 255 bytes at most, as on every file system the program
    // writes to, and of 143, as in an encrypted home folder.
    const std::string latin1StandIn = repeated ("\xef\xbf\xbd", 120); // 120 bytes that aren't UTF-8, each shown as U+FFFD
    const std::string japanese = repeated ("\xe7\xac\xac", 86);       // 258 bytes

    struct Case
    {
        const char* what;
        std::string base, ending;
        size_t most;
        std::string name;
    };

    const Case cases[] = {
        { "a name that fits", "take", ".vl", 255, "take.vl" },
        { "255 bytes exactly", std::string (252, 'a'), ".vl", 255, std::string (252, 'a') + ".vl" },
        { "251 bytes of ASCII and a longer ending", std::string (251, 'a'), "_vl.wav", 255, std::string (248, 'a') + "_vl.wav" },
        { "the stand-in of 120 Latin-1 bytes", latin1StandIn, ".vl", 255, repeated ("\xef\xbf\xbd", 84) + ".vl" },
        { "cut between the bytes of a character", japanese, "_vl.wav", 255, repeated ("\xe7\xac\xac", 82) + "_vl.wav" },
        { "in an encrypted home folder", japanese, " - 1f.xml", 143, repeated ("\xe7\xac\xac", 44) + " - 1f.xml" },
        { "an ending that takes all the room", "take", std::string (255, 'e'), 255, std::string (255, 'e') },
    };

    TempFolder local;
    ShareMount encrypted (ShareMount::Rules::shortNames);
    ASSERT_TRUE (encrypted.isMounted());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = c.most == 255 ? local.get() : encrypted.folder();
        const auto file = fileNamedToFit (folder, juce::String::fromUTF8 (c.base.c_str()), c.ending);
        EXPECT_EQ (bytesOf (file.getFullPathName()), bytesOf (folder.getFullPathName()) + "/" + c.name);
        EXPECT_TRUE (juce::FileOutputStream (file).openedOk()) << "a name the folder takes";
    }

    // A folder not made yet takes the names of the one above it.
    EXPECT_EQ (mostNameBytesIn (local.get()), 255u);
    EXPECT_EQ (mostNameBytesIn (encrypted.folder()), 143u);
    EXPECT_EQ (mostNameBytesIn (fileOf (bytesOf (encrypted.folder().getFullPathName()) + "/not/made")), 143u);
    EXPECT_EQ (fileNamedToFit (juce::File(), "take", ".vl"), juce::File());
}

TEST (FileNameBytes, ANameADriveRefusesIsToldApartFromAMissingFolder)
{
    // What the drivers say when a file is made: FAT's takes only ASCII
    // (the operation isn't permitted), exFAT's takes no ':' or control
    // character and says no such file is there, though its folder is; in a
    // folder that is missing every system says so, and that is no refusal
    // of the name.
    using vellora::test::DriveImage;
    enum class Disk { ordinary, fat, exfat };
    const struct
    {
        const char* what;
        Disk disk;
        bool folderThere;
        std::string name;
        bool refused;
    } rows[] = {
        { "FAT, an accent", Disk::fat, true, "caf\xc3\xa9.xml", true },
        { "exFAT, a colon", Disk::exfat, true, "a:b.xml", true },
        { "exFAT, a control character", Disk::exfat, true, "take\x01.xml", true },
        { "exFAT, a name longer than any system takes", Disk::exfat, true, std::string (256, 'n'), true },
        { "exFAT, a colon in a missing folder", Disk::exfat, false, "a:b.xml", false },
        { "exFAT, a name it takes in a missing folder", Disk::exfat, false, "ab.xml", false },
        { "FAT, a name it takes in a missing folder", Disk::fat, false, "ab.xml", false },
        { "an ordinary disk, a missing folder", Disk::ordinary, false, "ab.xml", false },
    };

    TempFolder ordinary;
    std::map<Disk, std::unique_ptr<DriveImage>> drives;
    juce::StringArray notTried;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto top = ordinary.get();
        if (row.disk != Disk::ordinary)
        {
            auto& drive = drives[row.disk];
            if (drive == nullptr)
                drive = std::make_unique<DriveImage> (row.disk == Disk::fat ? DriveImage::Kind::fat : DriveImage::Kind::exfat, ::getuid());
            if (! drive->isMounted())
            {
                notTried.addIfNotAlreadyThere (drive->whyNot());
                continue;
            }
            top = drive->folder();
        }

        const auto folder = top.getChildFile (row.folderThere ? "there" : "missing");
        if (row.folderThere)
        {
            ASSERT_TRUE (folder.createDirectory().wasOk());
        }
        const auto path = bytesOf (folder.getFullPathName()) + "/" + row.name;
        const auto made = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const auto error = errno;
        if (made >= 0)
            ::close (made);
        ASSERT_LT (made, 0) << "the file can't be made";
        EXPECT_EQ (isNameRefusalIn (folder, error), row.refused) << std::strerror (error);
    }
    for (const auto& reason : notTried)
        std::printf ("Not tried: %s\n", reason.toRawUTF8());
}
