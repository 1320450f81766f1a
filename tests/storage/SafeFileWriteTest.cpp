#include "storage/SafeFileWrite.h"

#include "SyncWatch.h"
#include "support/FileSizeLimit.h"
#include "support/KilledSaver.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <sys/stat.h>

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
