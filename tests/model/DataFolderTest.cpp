/*
 * Checks how the program picks the folder for its settings and sessions, and how it copies them
 * there from the application-data folder. Each case builds a Places: a fresh temporary root that
 * holds a program folder and an application-data folder. Its DataFolderPlaces goes to
 * getDataFolder, describeDataFolder and migrateDataFolder in place of the real locations, and its
 * environmentValue field is read as the variable's value. The choice is checked first, then the
 * copy, which depends on that choice: it runs only into a Data folder beside the program, and only
 * while no settings are there yet.
 */
#include "model/DataFolder.h"

#include "support/DriveImage.h"
#include "support/HostileFiles.h"
#include "support/NamesOfOtherBytes.h"
#include "support/ShareMount.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

using vellora::test::TempFolder;

namespace
{
/** A program folder and a user application-data folder of their own. */
struct Places
{
    // Each Places has its own root, so the sub-cases of a test start from an empty layout and
    // share no files.
    TempFolder root;
    DataFolderPlaces places;

    Places()
    {
        places.programFolder = root / "program";
        places.userAppData = root / "appdata";
        // Only the program folder is created. The application-data folder is left missing so the
        // first case can show that choosing it does not create it.
        places.programFolder.createDirectory();
    }

    // Exists only where a case creates it: as a folder, or in one case as a plain file.
    juce::File data() const { return places.programFolder.getChildFile ("Data"); }
    // The application-data choice is a Vellora folder inside userAppData.
    juce::File old() const { return places.userAppData.getChildFile ("Vellora"); }

    /** Settings and two memories in the application-data folder, as an earlier run left them. */
    void fillOldFolder() const
    {
        old().getChildFile ("Sessions").createDirectory();
        old().getChildFile ("Vellora.settings").replaceWithText ("old settings");
        old().getChildFile ("Sessions/a - 1.xml").replaceWithText ("memory a");
        old().getChildFile ("Sessions/b - 2.xml").replaceWithText ("memory b");
    }
};
} // namespace

// The order checked is an absolute VELLORA_DATA_DIR, then a Data directory beside the program,
// then the application-data folder. The last is returned whether or not it exists.
TEST (DataFolder, ChoosesTheFirstPlaceThatApplies)
{
    {
        SCOPED_TRACE ("nothing set: the application-data folder, even if it does not exist");
        Places p;
        EXPECT_EQ (getDataFolder (p.places), p.old());
        EXPECT_FALSE (p.old().exists());
        // describeDataFolder gives the chosen path in full, ending in a newline. The Data folder
        // is the exception: it is named in words instead.
        EXPECT_EQ (describeDataFolder (p.places), "Settings and sessions: " + p.old().getFullPathName() + "\n");
    }
    {
        SCOPED_TRACE ("a Data folder beside the program");
        Places p;
        p.data().createDirectory();
        EXPECT_EQ (getDataFolder (p.places), p.data());
        EXPECT_EQ (describeDataFolder (p.places), "Settings and sessions: the Data folder beside this program.\n");
    }
    {
        SCOPED_TRACE ("a file named Data is not a folder");
        Places p;
        // An empty file at the Data path fails the directory test, so the choice falls through to
        // the application-data folder.
        p.data().replaceWithText ("");
        EXPECT_EQ (getDataFolder (p.places), p.old());
    }
    {
        SCOPED_TRACE ("an absolute VELLORA_DATA_DIR wins over a Data folder");
        Places p;
        p.data().createDirectory();
        p.places.environmentValue = (p.root / "elsewhere").getFullPathName();
        EXPECT_EQ (getDataFolder (p.places), p.root / "elsewhere");
        EXPECT_EQ (describeDataFolder (p.places),
                   "Settings and sessions: " + (p.root / "elsewhere").getFullPathName() + "\n");
    }
    {
        SCOPED_TRACE ("a relative VELLORA_DATA_DIR is ignored");
        // Bare, dot-relative, home-relative and drive-letter values are each rejected by both
        // getDataFolder and dataFolderFromEnvironment, which then returns a default-constructed
        // File.
        for (const char* relative : { "data", "./data", "~/data", "C:\\data" })
        {
            Places p;
            p.places.environmentValue = relative;
            EXPECT_EQ (getDataFolder (p.places), p.old()) << relative;
            EXPECT_EQ (dataFolderFromEnvironment (relative), juce::File()) << relative;
        }
    }
}

TEST (DataFolder, ReadsTheEnvironmentOfThisProcessOnEveryCall)
{
    TempFolder folder;
    ::setenv (dataFolderVariable, folder.get().getFullPathName().toRawUTF8(), 1);
    // These overloads take no Places and read this process's own environment. So setenv with
    // overwrite 1 changes what the very next call sees.
    EXPECT_EQ (dataFolderFromEnvironment(), folder.get());
    EXPECT_EQ (getDataFolder(), folder.get());

    ::setenv (dataFolderVariable, "relative/path", 1);
    // A relative value in the real environment is rejected just as it is through Places.
    EXPECT_EQ (dataFolderFromEnvironment(), juce::File());

    ::unsetenv (dataFolderVariable);
    // Unsetting also leaves the environment as it was for the tests that follow.
    EXPECT_EQ (dataFolderFromEnvironment(), juce::File());
    // With nothing set, appDataFolder is the Vellora folder in the user application-data
    // directory, the same shape Places::old builds.
    EXPECT_EQ (appDataFolder(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vellora"));
}

TEST (DataFolder, CopiesTheOldFilesIntoANewDataFolderOnce)
{
    {
        SCOPED_TRACE ("an empty Data folder gets the settings and the whole Sessions folder");
        Places p;
        p.fillOldFolder();
        p.data().createDirectory();

        // Data exists and is empty, so both the settings and the whole Sessions folder are copied,
        // while the originals stay where they were.
        migrateDataFolder (p.places);
        EXPECT_EQ (p.data().getChildFile ("Vellora.settings").loadFileAsString(), "old settings");
        EXPECT_EQ (p.data().getChildFile ("Sessions/a - 1.xml").loadFileAsString(), "memory a");
        EXPECT_EQ (p.data().getChildFile ("Sessions/b - 2.xml").loadFileAsString(), "memory b");
        EXPECT_TRUE (p.old().getChildFile ("Vellora.settings").existsAsFile()) << "copied, not moved";

        // Once settings are there the copy never happens again.
        p.old().getChildFile ("Vellora.settings").replaceWithText ("newer old settings");
        // Sessions is removed and the old settings changed, so a second copy would show. Neither
        // comes back, because settings now exist in Data.
        p.data().getChildFile ("Sessions").deleteRecursively();
        migrateDataFolder (p.places);
        EXPECT_EQ (p.data().getChildFile ("Vellora.settings").loadFileAsString(), "old settings");
        EXPECT_FALSE (p.data().getChildFile ("Sessions").exists());
    }
    {
        SCOPED_TRACE ("a Data folder with only Sessions: settings copied, Sessions left alone");
        Places p;
        p.fillOldFolder();
        // A Sessions folder already in Data does not stop the settings copy, but no old memory is
        // added to it: it still holds one file.
        p.data().getChildFile ("Sessions").createDirectory();
        p.data().getChildFile ("Sessions/mine - 3.xml").replaceWithText ("mine");

        migrateDataFolder (p.places);
        EXPECT_EQ (p.data().getChildFile ("Vellora.settings").loadFileAsString(), "old settings");
        EXPECT_FALSE (p.data().getChildFile ("Sessions/a - 1.xml").exists()) << "nothing is merged";
        EXPECT_EQ (p.data().getChildFile ("Sessions").getNumberOfChildFiles (juce::File::findFiles), 1);
    }
    {
        SCOPED_TRACE ("a settings folder in Data counts as settings");
        Places p;
        p.fillOldFolder();
        // A directory at the settings path counts as settings present, so the Sessions copy is
        // skipped as well.
        p.data().getChildFile ("Vellora.settings").createDirectory();
        migrateDataFolder (p.places);
        EXPECT_FALSE (p.data().getChildFile ("Sessions").exists());
    }
    {
        SCOPED_TRACE ("VELLORA_DATA_DIR set: no copy");
        Places p;
        p.fillOldFolder();
        p.data().createDirectory();
        // An absolute environment value wins even when Data exists. The migration then neither
        // fills Data nor creates the folder the variable names.
        p.places.environmentValue = (p.root / "elsewhere").getFullPathName();
        migrateDataFolder (p.places);
        EXPECT_EQ (p.data().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_FALSE ((p.root / "elsewhere").exists());
    }
    {
        SCOPED_TRACE ("no Data folder: no copy and nothing created");
        Places p;
        p.fillOldFolder();
        // Without a Data folder, nothing is copied and no Data folder is created.
        migrateDataFolder (p.places);
        EXPECT_FALSE (p.data().exists());
    }
    {
        SCOPED_TRACE ("only regular files of a size the program reads are copied");
        Places p;
        p.fillOldFolder();
        // The settings become a FIFO, which is not a regular file, so no settings arrive in Data.
        vellora::test::makeFifo (p.old().getChildFile ("Vellora.settings"));
        // These add three sessions that can't be read as ordinary files: a link to a device with
        // no end, a FIFO, and a 40 MiB sparse file. Only the two ordinary memories arrive.
        vellora::test::linkToEndlessDevice (p.old().getChildFile ("Sessions/zero - 4.xml"));
        vellora::test::makeFifo (p.old().getChildFile ("Sessions/pipe - 5.xml"));
        vellora::test::sparseFile (p.old().getChildFile ("Sessions/huge - 6.xml"), 40 * 1024 * 1024);
        p.data().createDirectory();

        migrateDataFolder (p.places);
        EXPECT_FALSE (p.data().getChildFile ("Vellora.settings").exists());
        const auto copied = p.data().getChildFile ("Sessions").findChildFiles (juce::File::findFilesAndDirectories, false);
        ASSERT_EQ (copied.size(), 2);
        EXPECT_EQ (p.data().getChildFile ("Sessions/a - 1.xml").loadFileAsString(), "memory a");
        EXPECT_EQ (p.data().getChildFile ("Sessions/b - 2.xml").loadFileAsString(), "memory b");
    }
    {
        SCOPED_TRACE ("memories an earlier version named with bytes that aren't UTF-8 are copied under their bytes");
        Places p;
        p.fillOldFolder();
        p.data().createDirectory();
        vellora::test::FilesOfOtherBytes made;
        // Opens a file through its raw path bytes, so names that are not valid UTF-8 are read as
        // written.
        const auto readBytes = [] (const juce::File& file)
        {
            std::ifstream in (vellora::test::pathBytesOf (file), std::ios::binary);
            return std::string (std::istreambuf_iterator<char> (in), {});
        };
        for (const auto& row : vellora::test::namesOfOtherBytes)
        {
            const auto name = std::string (row.bytes) + " - 7.xml";
            const auto memory = vellora::test::fileOfBytes (p.old().getChildFile ("Sessions"), name);
            // Each memory is filled with as many zero bytes as its name is long, which the copy is
            // checked against below.
            ASSERT_TRUE (made.zeros (memory, name.size()));
        }

        migrateDataFolder (p.places);
        for (const auto& row : vellora::test::namesOfOtherBytes)
        {
            SCOPED_TRACE (row.what);
            const auto name = std::string (row.bytes) + " - 7.xml";
            const auto copy = vellora::test::fileOfBytes (p.data().getChildFile ("Sessions"), name);
            // The copy is found under the same name bytes and holds the same zeros.
            EXPECT_EQ (readBytes (copy), std::string (name.size(), '\0'));
            made.madeElsewhere (copy);
        }
        // The ordinary memories are still copied alongside the ones with odd name bytes.
        EXPECT_EQ (p.data().getChildFile ("Sessions/a - 1.xml").loadFileAsString(), "memory a");
    }
    {
        SCOPED_TRACE ("nothing to copy");
        Places p;
        p.data().createDirectory();
        migrateDataFolder (p.places);
        // With nothing in the old folder, Data stays empty: no empty Sessions folder and no
        // settings file are made.
        EXPECT_EQ (p.data().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST (DataFolder, CopiesEachMemoryUnderANameTheNewDataFolderTakesAndSaysWhatItCouldNot)
{
    // The first copy into a Data folder on another file system: a memory's
    // name is cut to fit there, its key kept whole; where the drive refuses
    // the name (FAT's driver takes only ASCII; exFAT's refuses ':', '?' and
    // control characters, saying no such file is there) or another memory
    // took it (a name that differs by letter case alone, where names ignore
    // case), the memory goes under its key alone, which a memory named by
    // its key alone keeps, however the old folder lists the two. What can't
    // be copied at all is counted in a warning for the window; nothing is
    // replaced.
    using vellora::test::DriveImage;
    using vellora::test::ShareMount;
    // ordinary uses the temporary root, shortNames a share mounted with names of at most 143
    // bytes, and fat and exfat mounted drive images.
    enum class Disk { ordinary, shortNames, fat, exfat };
    // This name is 209 bytes: 200 'r' plus the 9-byte " - 2a.xml". On the 143-byte share it
    // arrives as 134 'r' plus the same 9 bytes, exactly 143.
    const std::string longName = std::string (200, 'r') + " - 2a.xml";
    // This name is 204 bytes with no key, so there is no shorter name to fall back on and it is
    // lost.
    const std::string keylessLongName = std::string (200, 'n') + ".xml";
    // Trace of the exFAT row, 7 old names. The ':' name and the control-character name go under
    // their keys. "Take" and "take" with key 4c clash once case is ignored, so one of them goes
    // under 4c.xml. "x?y - 5d.xml" is refused and 5d.xml is already held by the memory of that
    // name, so it is lost. Result: 6 arrive and 1 is lost.
    const struct
    {
        const char* what;
        Disk disk;
        std::vector<std::string> old;     // the memories in the old Sessions folder, each holding its name
        std::vector<std::string> arrived; // the names in the new one, lower-cased
        std::vector<std::string> lost;    // the old names not copied
    } rows[] = {
        { "an ordinary disk: every name as it is", Disk::ordinary,
          { "talk - 1f.xml", std::string (240, 'r') + " - 2a.xml", "3b.xml" },
          { "3b.xml", std::string (240, 'r') + " - 2a.xml", "talk - 1f.xml" }, {} },
        { "names of at most 143 bytes: cut, the key kept; a long name without a key is lost", Disk::shortNames,
          { "talk - 1f.xml", longName, keylessLongName, "3b.xml" },
          { "3b.xml", std::string (134, 'r') + " - 2a.xml", "talk - 1f.xml" }, { keylessLongName } },
        { "FAT: refused and taken names go under the key alone, unless that is taken too", Disk::fat,
          { "caf\xc3\xa9 - 3b.xml", "Take - 4c.xml", "take - 4c.xml", "5d.xml", "tap\xc3\xa9 - 5d.xml", "6e.xml", "tap\xc3\xa9 - 6e.xml" },
          { "3b.xml", "4c.xml", "5d.xml", "6e.xml", "take - 4c.xml" }, { "tap\xc3\xa9 - 5d.xml", "tap\xc3\xa9 - 6e.xml" } },
        { "exFAT: refused and taken names go under the key alone, unless that is taken too; accents are taken", Disk::exfat,
          { "a:b - 667a370117aba012.xml", "take\x01 - 1c.xml", "caf\xc3\xa9 - 3b.xml", "Take - 4c.xml", "take - 4c.xml", "5d.xml", "x?y - 5d.xml" },
          { "1c.xml", "4c.xml", "5d.xml", "667a370117aba012.xml", "caf\xc3\xa9 - 3b.xml", "take - 4c.xml" }, { "x?y - 5d.xml" } },
    };

    // Reasons a drive image could not be mounted, each kept once, for the skip message or the
    // printout.
    juce::StringArray notTried;
    // Counts the rows that actually ran, so that a run where no row ran is reported as skipped
    // rather than passed.
    int tried = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Places p;
        std::unique_ptr<ShareMount> share;
        std::unique_ptr<DriveImage> drive;
        if (row.disk == Disk::shortNames)
        {
            share = std::make_unique<ShareMount> (ShareMount::Rules::shortNames);
            // A share that fails to mount stops the test, while a drive image that fails only
            // skips its row.
            ASSERT_TRUE (share->isMounted());
            p.places.programFolder = share->folder();
        }
        else if (row.disk == Disk::fat || row.disk == Disk::exfat)
        {
            drive = std::make_unique<DriveImage> (row.disk == Disk::fat ? DriveImage::Kind::fat : DriveImage::Kind::exfat, ::getuid());
            if (! drive->isMounted())
            {
                notTried.addIfNotAlreadyThere (drive->whyNot());
                continue;
            }
            p.places.programFolder = drive->folder();
        }
        ++tried;

        const auto oldSessions = p.old().getChildFile ("Sessions");
        ASSERT_TRUE (oldSessions.createDirectory().wasOk());
        for (const auto& name : row.old)
        {
            // Written with std::ofstream on the raw path bytes, so each name reaches the disk as
            // given. Each file holds its own name, which later shows which memory a copy came
            // from.
            std::ofstream memory (vellora::test::pathBytesOf (oldSessions) + "/" + name, std::ios::binary);
            ASSERT_TRUE (memory << name) << "a name the old folder's disk takes";
        }
        ASSERT_TRUE (p.data().createDirectory().wasOk());

        const auto warning = migrateDataFolder (p.places);

        std::vector<std::string> arrived;
        // contents is a multiset, so a memory that arrived twice under two names is caught.
        std::multiset<std::string> contents, expectedContents;
        for (const auto& file : p.data().getChildFile ("Sessions").findChildFiles (juce::File::findFilesAndDirectories, false))
        {
            // Lower-cased so the comparison does not depend on the letter case a disk reports.
            arrived.push_back (file.getFileName().toLowerCase().toStdString());
            contents.insert (file.loadFileAsString().toStdString());
        }
        std::sort (arrived.begin(), arrived.end());
        EXPECT_EQ (arrived, row.arrived);
        for (const auto& name : row.old)
            if (std::find (row.lost.begin(), row.lost.end(), name) == row.lost.end())
                expectedContents.insert (name);
        EXPECT_EQ (contents, expectedContents) << "each memory arrived once, whole";

        // With no losses the warning is empty. Otherwise it counts the lost and the old files,
        // e.g. "2 of the 7 files" for the FAT row, and picks "it keeps" or "they keep" by the lost
        // count.
        if (row.lost.empty())
            EXPECT_EQ (warning, "");
        else
            EXPECT_EQ (warning, juce::String ((int) row.lost.size()) + " of the " + juce::String ((int) row.old.size()) + " files in "
                                    + oldSessions.getFullPathName()
                                    + " couldn't be copied into the Data folder beside this program, so the edits "
                                    + (row.lost.size() == 1 ? "it keeps" : "they keep")
                                    + " won't be offered when those recordings are opened. Nothing was removed from that folder.");
        // Every old file is still in the old Sessions folder, lost or not.
        EXPECT_EQ (oldSessions.getNumberOfChildFiles (juce::File::findFiles), (int) row.old.size()) << "nothing moved";
    }
    // Skipped only when no row ran. Otherwise the reasons for the skipped rows are printed.
    if (tried == 0)
        GTEST_SKIP() << notTried.joinIntoString ("; ").toStdString();
    for (const auto& reason : notTried)
        std::printf ("Not tried: %s\n", reason.toRawUTF8());
}
