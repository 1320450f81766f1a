#include "storage/ReplaceWithTemporary.h"

#include "storage/SafeFileWrite.h"
#include "support/FolderEvents.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

using vellora::test::FolderEvents;
using vellora::test::TempFolder;

namespace
{
mode_t permissionsOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : (mode_t) -1;
}

/** A temporary file beside `target` holding `text`, as a save leaves it just before the move. */
ShortTemporaryFile written (const juce::File& target, const juce::String& text)
{
    auto held = createShortTemporaryFileBeside (target, saveTemporaryPrefix);
    if (held.file != juce::File())
    {
        juce::FileOutputStream out (held.file);
        out.writeText (text, false, false, nullptr);
    }
    return held;
}
} // namespace

TEST (ReplaceWithTemporary, TheNameHoldsAWholeFileAtEveryMomentAndKeepsItsPermissions)
{
    TempFolder folder;
    const auto target = folder / "talk.vl";

    struct Case
    {
        mode_t mode;
    };
    const Case cases[] = { { 0600 }, { 0640 }, { 0604 }, { 0755 }, { 0444 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.mode));
        ASSERT_TRUE (writeFileSafely (target, "the old project"));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), c.mode), 0);

        FolderEvents events (folder.get());
        ASSERT_TRUE (events.isWatching());
        juce::String whyNot = "unset";
        EXPECT_TRUE (writeFileSafely (target, "the new project, longer", &whyNot));
        EXPECT_EQ (whyNot, juce::String());
        EXPECT_EQ (events.takenAway (target.getFileName()), 0) << "the old file is never removed first";
        EXPECT_EQ (target.loadFileAsString(), "the new project, longer");
        EXPECT_EQ (permissionsOf (target), c.mode);
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
        ASSERT_TRUE (target.deleteFile());
    }

    // A new file gets what the user's mask lets every new file have.
    const auto mask = ::umask (0);
    ::umask (mask);
    ASSERT_TRUE (writeFileSafely (target, "a new project"));
    EXPECT_EQ (permissionsOf (target), 0644 & ~mask);
}

TEST (ReplaceWithTemporary, ATemporaryNoLongerTheOneWrittenNeverReachesTheTarget)
{
    // What another program does to the temporary file between the last
    // write and the move; each time the save fails with a reason and the
    // target keeps its old content.
    TempFolder folder;
    const auto target = folder / "talk.vl";
    const juce::String text ("the new project");

    struct Case
    {
        const char* what;
        bool lockLetGo; // as on a file system without locks, where only the entry knows the file
        std::function<void (const juce::File&)> meddle;
    };
    const Case cases[] = {
        { "removed", false, [] (const juce::File& f) { f.deleteFile(); } },
        { "removed, no lock", true, [] (const juce::File& f) { f.deleteFile(); } },
        { "replaced by another of the same length", false,
          [] (const juce::File& f) { f.deleteFile(); f.replaceWithText ("another project"); } },
        { "cut short", false, [] (const juce::File& f) { ::truncate (f.getFullPathName().toRawUTF8(), 7); } },
        { "grown", false, [] (const juce::File& f) { f.appendText ("!"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (target.replaceWithText ("the old project"));
        auto held = written (target, text);
        ASSERT_EQ (held.file.getSize(), text.length());
        if (c.lockLetGo)
            held.lock.release();
        c.meddle (held.file);

        EXPECT_NE (replaceWithTemporary (held, target, text.length()), juce::String());
        EXPECT_EQ (target.loadFileAsString(), "the old project");

        // Only a file of its own is removed on the way out.
        const bool othersFile = held.file.existsAsFile();
        discardTemporary (held);
        EXPECT_EQ (held.file.existsAsFile(), othersFile && juce::String (c.what).startsWith ("replaced"));
        held.file.deleteFile();
    }

    {
        SCOPED_TRACE ("a folder stands where the file should be");
        const auto blocked = folder / "blocked";
        ASSERT_TRUE (blocked.getChildFile ("inside").create());
        auto held = written (blocked, text);
        EXPECT_NE (replaceWithTemporary (held, blocked, text.length()), juce::String());
        EXPECT_TRUE (blocked.getChildFile ("inside").existsAsFile());
        discardTemporary (held);
        EXPECT_FALSE (held.file.exists());
    }
}
