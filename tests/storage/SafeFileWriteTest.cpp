#include "storage/SafeFileWrite.h"

#include "SyncWatch.h"
#include "support/FileSizeLimit.h"
#include "support/KilledSaver.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using vellora::test::FileSizeLimit;
using vellora::test::SyncWatch;
using vellora::test::TempFolder;

TEST (SafeFileWrite, ReplacesTheWholeFile)
{
    TempFolder folder;
    const auto target = folder / "memory.xml";

    ASSERT_TRUE (writeFileSafely (target, "first"));
    EXPECT_EQ (target.loadFileAsString(), "first");

    ASSERT_TRUE (writeFileSafely (target, juce::String::fromUTF8 ("second, longer \xc3\xa9")));
    EXPECT_EQ (target.loadFileAsString(), juce::String::fromUTF8 ("second, longer \xc3\xa9"));
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
}

TEST (SafeFileWrite, WritesATargetWhoseNameTakesAllTheRoomThereIs)
{
    // The temporary file's name is short, whatever the target's name.
    TempFolder folder;
    const auto target = folder / (juce::String::repeatedString ("n", 251) + ".xml");
    ASSERT_EQ (target.getFileName().getNumBytesAsUTF8(), 255u);

    ASSERT_TRUE (writeFileSafely (target, "text"));
    EXPECT_EQ (target.loadFileAsString(), "text");
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
}

TEST (SafeFileWrite, AFailedWriteKeepsThePreviousFile)
{
    TempFolder folder;
    const auto target = folder / "memory.xml";
    ASSERT_TRUE (writeFileSafely (target, "the previous content"));

    // A disk that fills up part way: a text the size of a session (which the
    // stream buffers whole, and whose short write it does not report), and a
    // larger one.
    for (int tens : { 1000, 10000 })
    {
        SCOPED_TRACE ("the write is cut short");
        const auto text = juce::String::repeatedString ("0123456789", tens);
        bool written = true;
        {
            FileSizeLimit limit (4096);
            written = writeFileSafely (target, text);
        }
        EXPECT_FALSE (written) << tens * 10 << " bytes";
        EXPECT_EQ (target.loadFileAsString(), "the previous content");
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
    }
    {
        SCOPED_TRACE ("the folder is gone");
        EXPECT_FALSE (writeFileSafely (folder / "gone/memory.xml", "text"));
        EXPECT_FALSE (writeFileSafely (juce::File(), "text"));
    }
    {
        SCOPED_TRACE ("a folder stands where the file should be");
        const auto blocked = folder / "blocked";
        blocked.getChildFile ("inside").create();
        EXPECT_FALSE (writeFileSafely (blocked, "text"));
        EXPECT_TRUE (blocked.getChildFile ("inside").existsAsFile());
    }
}

TEST (SafeFileWrite, ASaverKilledAtAnyPointLosesNoFile)
{
    // Killed after every number of saves up to many, so at many points of
    // the next one: the file is always one of the texts, whole.
    TempFolder folder;
    const auto target = folder / "talk.vl";
    const std::vector<juce::String> texts { juce::String::repeatedString ("first ", 2000),
                                            juce::String::repeatedString ("second, longer ", 3000) };
    ASSERT_TRUE (writeFileSafely (target, texts[0]));

    constexpr int kills = 40;
    for (int saves = 0; saves < kills; ++saves)
    {
        ASSERT_TRUE (vellora::test::saveUntilKilled (target, texts, saves));
        const auto now = target.loadFileAsString();
        ASSERT_TRUE (now == texts[0] || now == texts[1]) << "killed after " << saves << " saves: " << now.length() << " characters";
    }
}

TEST (SafeFileWrite, AFailedSaveSaysWhatHappenedAndLeavesNoTemporaryWhereverItsFolderWent)
{
    // What happens as the new text has been written, at the moment it is
    // synced to disk: the folder goes, or the file system answers with an
    // error of its own.
    TempFolder root;
    const auto folder = root / "projects";
    const auto moved = root / "moved";
    const auto target = folder.getChildFile ("talk.vl");

    struct Case
    {
        const char* what;
        std::function<void()> meanwhile;
        int answer;                // errno of the sync; 0: the system's own
        const char* said;          // the start of the reason given
        bool keepsOldFile;
    };
    const Case cases[] = {
        { "the folder is renamed", [&] { ASSERT_TRUE (folder.moveFileTo (moved)); }, 0,
          "The folder ", false },
        { "the folder is removed", [&] { ASSERT_TRUE (folder.deleteRecursively()); }, 0, "The folder ", false },
        { "a full disk", {}, ENOSPC, "Writing failed (is the disk full?).", true },
        { "a used-up quota", {}, EDQUOT, "Writing failed (is the disk full?).", true },
        { "a share's own failure", {}, EIO, "Writing failed (Input/output error).", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (target.replaceWithText ("the old project"));

        juce::String whyNot;
        {
            const SyncWatch watch ([&] (int fd) -> std::optional<int>
            {
                struct stat info {};
                if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
                    return std::nullopt;
                if (c.meanwhile)
                    c.meanwhile();
                return c.answer != 0 ? std::optional<int> (c.answer) : std::nullopt;
            });
            EXPECT_FALSE (writeFileSafely (target, "the new project", &whyNot));
        }
        EXPECT_TRUE (whyNot.startsWith (c.said)) << whyNot;

        if (c.keepsOldFile)
        {
            EXPECT_EQ (target.loadFileAsString(), "the old project");
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
        }
        else
        {
            const auto how = juce::String (c.what).contains ("renamed") ? "renamed or moved" : "removed";
            EXPECT_EQ (whyNot, "The folder " + folder.getFullPathName() + " was " + how
                                   + " while the file was being written, so nothing was saved there.");
            EXPECT_FALSE (target.exists()) << "nothing new where the folder was";
            if (moved.exists())
            {
                EXPECT_EQ (moved.getNumberOfChildFiles (juce::File::findFiles), 1)
                    << "only the old file: the temporary was removed where the folder went";
            }
        }
        moved.deleteRecursively();
        folder.deleteRecursively();
    }
}

TEST (SafeFileWrite, AFolderDeeperThanAPathTheSystemTakesStillTakesASave)
{
    // The save walks its path a folder at a time, so a folder whose path is
    // longer than the system takes in one call (a deep archive of shows) is
    // saved into as any other, and nothing in it is said to have moved.
    TempFolder top;
    const std::string name (200, 'd');
    int folder = ::open (top.get().getFullPathName().toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE (folder, 0);
    auto path = top.get().getFullPathName();
    while (path.getNumBytesAsUTF8() <= PATH_MAX)
    {
        ASSERT_EQ (::mkdirat (folder, name.c_str(), 0700), 0);
        const auto deeper = ::openat (folder, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close (folder);
        ASSERT_GE (folder = deeper, 0);
        path << "/" << name.c_str();
    }

    juce::String whyNot;
    EXPECT_TRUE (writeFileSafely (juce::File (path + "/talk.vl"), "the project", &whyNot)) << whyNot;

    // Read back through the folder itself: its path is too long to open.
    const auto file = ::openat (folder, "talk.vl", O_RDONLY | O_CLOEXEC);
    ASSERT_GE (file, 0);
    char text[32] {};
    EXPECT_EQ (::read (file, text, sizeof (text) - 1), 11);
    EXPECT_STREQ (text, "the project");
    ::close (file);

    // Nothing else is left beside it.
    const auto listing = ::openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto* entries = ::fdopendir (listing);
    ASSERT_NE (entries, nullptr);
    int names = 0;
    while (const auto* entry = ::readdir (entries))
        names += std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0;
    ::closedir (entries);
    EXPECT_EQ (names, 1);
    ::close (folder);

    // The framework's removal can't reach so deep: taken apart here.
    std::error_code ignored;
    std::filesystem::remove_all (std::filesystem::path (top.get().getFullPathName().toStdString()) / name, ignored);
}
