#include "storage/SafeSave.h"

#include "storage/LeftoverCleanUp.h"
#include "storage/SafeFileWrite.h"
#include "storage/SaveCheck.h"
#include "storage/SaveTarget.h"
#include "SyncWatch.h"
#include "support/FolderEvents.h"
#include "support/OtherUser.h"
#include "support/ShareMount.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

using vellora::test::FolderEvents;
using vellora::test::SyncWatch;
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

TEST (SafeSave, TheNameHoldsAWholeFileAtEveryMomentAndKeepsItsPermissions)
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
        // Only root replaces a file its owner may not write; anyone else is
        // refused (AUserSavesUnderAStrictUmaskButNeverOverAFileTheyMayNotWrite).
        if ((c.mode & S_IWUSR) == 0 && ::geteuid() != 0)
            continue;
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
    EXPECT_EQ (permissionsOf (target), 0666 & ~mask);
}

TEST (SafeSave, ATemporaryNoLongerTheOneWrittenNeverReachesTheTarget)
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

        EXPECT_NE (checkBeforeMove (held, findSaveTarget (target), text.length()).whyNot, juce::String());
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
        EXPECT_EQ (checkBeforeMove (held, findSaveTarget (blocked), text.length()).whyNot,
                   "blocked is a folder, not a file; nothing was saved.");
        EXPECT_TRUE (blocked.getChildFile ("inside").existsAsFile());
        discardTemporary (held);
        EXPECT_FALSE (held.file.exists());
    }

    {
        SCOPED_TRACE ("a named pipe put at the name while the new file was written");
        const auto piped = folder / "piped.vl";
        auto held = written (piped, text);
        const auto checked = findSaveTarget (piped);
        ASSERT_EQ (::mkfifo (piped.getFullPathName().toRawUTF8(), 0600), 0);
        EXPECT_EQ (checkBeforeMove (held, checked, text.length()).whyNot,
                   "Another program put something at piped.vl while it was saved, so it was left as it was and "
                   "nothing was saved. Save again, or under a new name.");
        struct stat info {};
        EXPECT_EQ (::lstat (piped.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISFIFO (info.st_mode));
        discardTemporary (held);
    }
}

TEST (SafeSave, TheNewTextIsReadableByItsOwnerAloneUntilItIsInPlace)
{
    // Watched at the moment its whole text is written and synced, just
    // before it is given the old file's mode: only its owner may read it.
    TempFolder folder;
    const auto target = folder / "talk.vl";
    const juce::String text = juce::String::repeatedString ("<Keep at=\"1\"/>", 1000);
    const auto mask = ::umask (0);
    ::umask (mask);

    struct Seen
    {
        mode_t mode;
        off_t size;
    };
    std::vector<Seen> seen;
    const SyncWatch watch ([&] (int fd) -> std::optional<int>
    {
        struct stat info {};
        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
            seen.push_back ({ (mode_t) (info.st_mode & 07777), info.st_size });
        return std::nullopt;
    });

    for (const int mode : { -1, 0644, 0664, 0600 }) // -1: no file there yet
    {
        SCOPED_TRACE (mode);
        if (mode >= 0)
        {
            ASSERT_TRUE (target.replaceWithText ("the old project"));
            ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), (mode_t) mode), 0);
        }
        seen.clear();
        ASSERT_TRUE (writeFileSafely (target, text));
        ASSERT_EQ (seen.size(), 1u) << "one sync, of the new file";
        EXPECT_EQ (seen[0].mode, 0600 & ~mask);
        EXPECT_EQ (seen[0].size, (off_t) text.length()) << "with all its text written";
        EXPECT_EQ (permissionsOf (target), mode >= 0 ? (mode_t) mode : 0666 & ~mask);
        ASSERT_TRUE (target.deleteFile());
    }
}

TEST (SafeSave, TheFolderIsSyncedOnceTheNameHoldsTheNewFile)
{
    // Where a file system won't sync a folder, the save stands; where the
    // disk fails to, the save says so (the name already holds the new file).
    TempFolder local;
    vellora::test::ShareMount share (vellora::test::ShareMount::Rules::exchange);
    ASSERT_TRUE (share.isMounted());

    struct Case
    {
        const char* what;
        juce::File folder;
        int folderAnswer; // 0: the system's own
        bool saved;
    };
    const Case cases[] = {
        { "local disk", local.get(), 0, true },
        { "a share that only exchanges names", share.folder(), 0, true },
        { "a file system that can't sync folders", local.get(), EINVAL, true },
        { "a read-only one", local.get(), EROFS, true },
        { "a disk that fails", local.get(), EIO, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = c.folder.getChildFile ("talk.vl");
        ASSERT_TRUE (target.replaceWithText ("the old project"));

        std::vector<juce::String> heldAtSync; // what the name held at each sync of the folder
        std::vector<int> filesAtSync;
        const SyncWatch watch ([&] (int fd) -> std::optional<int>
        {
            struct stat info {};
            if (::fstat (fd, &info) != 0 || ! S_ISDIR (info.st_mode))
                return std::nullopt;
            heldAtSync.push_back (target.loadFileAsString());
            filesAtSync.push_back (c.folder.getNumberOfChildFiles (juce::File::findFiles));
            return c.folderAnswer != 0 ? std::optional<int> (c.folderAnswer) : std::nullopt;
        });

        juce::String whyNot;
        EXPECT_EQ (writeFileSafely (target, "the new project", &whyNot), c.saved) << whyNot;
        if (! c.saved)
        {
            EXPECT_TRUE (whyNot.contains ("after a power cut it may hold the old file")) << whyNot;
        }
        EXPECT_EQ (heldAtSync, std::vector<juce::String> { "the new project" }) << "synced once, after the move";
        EXPECT_EQ (filesAtSync, std::vector<int> { 1 }) << "the old content and the temporary name gone";
        EXPECT_EQ (target.loadFileAsString(), "the new project");
    }
}

TEST (SafeSave, AUserSavesUnderAStrictUmaskButNeverOverAFileTheyMayNotWrite)
{
    if (! vellora::test::canPlayOtherUsers())
        GTEST_SKIP() << "needs root, to play another user";

    using vellora::test::spareUser;
    using vellora::test::otherSpareUser;
    using vellora::test::spareGroup;
    TempFolder folder;
    ASSERT_EQ (::chmod (folder.get().getFullPathName().toRawUTF8(), 0777), 0);
    const auto target = folder / "talk.vl";

    // A umask of 0277 gives new files no write permission even for their
    // owner; the save writes through the descriptor that created its file.
    struct Case
    {
        const char* what;
        uid_t owner;   // of the old file; 0: no file there
        int mode;
        mode_t umask;
        bool saved;
        mode_t newMode;
    };
    const Case cases[] = {
        { "a new file, umask 0277", 0, 0, 0277, true, 0400 },
        { "over the user's own file, umask 0277", spareUser, 0644, 0277, true, 0644 },
        { "a file the user made read-only", spareUser, 0444, 022, false, 0444 },
        { "another user's file", otherSpareUser, 0644, 022, false, 0644 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.owner != 0)
        {
            ASSERT_TRUE (target.replaceWithText ("the old project"));
            ASSERT_EQ (::chown (target.getFullPathName().toRawUTF8(), c.owner, spareGroup), 0);
            ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), (mode_t) c.mode), 0);
        }

        const auto answer = vellora::test::runAsUser (spareUser, spareGroup, {}, [&]
        {
            ::umask (c.umask);
            juce::String whyNot;
            return writeFileSafely (target, "the new project", &whyNot) ? std::string ("saved")
                                                                         : std::string (whyNot.toRawUTF8());
        });
        ASSERT_TRUE (answer.has_value());
        if (c.saved)
        {
            EXPECT_EQ (*answer, "saved");
            EXPECT_EQ (target.loadFileAsString(), "the new project");
        }
        else
        {
            EXPECT_EQ (*answer, "talk.vl is read-only, so it was left as it was. Allow writing to it, or save under a new name.");
            EXPECT_EQ (target.loadFileAsString(), "the old project");
        }
        EXPECT_EQ (permissionsOf (target), c.newMode);
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
        ASSERT_TRUE (target.deleteFile());
    }

    // Root may write any file, and keeps replacing it.
    ASSERT_TRUE (target.replaceWithText ("the old project"));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0444), 0);
    EXPECT_TRUE (writeFileSafely (target, "the new project"));
    EXPECT_EQ (permissionsOf (target), 0444u);
}

TEST (SafeSave, OnEveryKindOfShareTheMoveReplacesOnlyTheFileChecked)
{
    // Another program changes the name at the last moment: it replaces the
    // old file, or puts its own file where the old one was removed. On a
    // local disk and a share that exchange names, what the exchange brings
    // out is checked; where a share can't exchange names (SMB, NFS) the name
    // is looked at once more just before the move; and a name found free is
    // never replaced, wherever a rename can't keep what is there (NFS). A
    // save says "saved" exactly when the name holds its text, also on a share
    // that gives each name of a file a number of its own (over SSH).
    using vellora::test::ShareMount;
    TempFolder local;
    ShareMount smb (ShareMount::Rules::smb), nfs (ShareMount::Rules::nfs), exchange (ShareMount::Rules::exchange),
        numbered (ShareMount::Rules::numbered);
    ASSERT_TRUE (smb.isMounted() && nfs.isMounted() && exchange.isMounted() && numbered.isMounted());

    struct Place
    {
        const char* what;
        juce::File folder;
    };
    const Place places[] = {
        { "local disk", local.get() },
        { "an SMB share", smb.folder() },
        { "an NFS share", nfs.folder() },
        { "a share that only exchanges names", exchange.folder() },
        { "a share that numbers each name apart", numbered.folder() },
    };

    struct Race
    {
        const char* what;
        std::optional<SaveMoment> removedAt; // the old file removed then
        std::optional<SaveMoment> theirsAt;  // another file put at the name then
        const char* said;
        std::optional<SaveMoment> cleanUpAt = {}; // another save's clean-up of the folder run then
    };
    const Race races[] = {
        { "the old file replaced once the name was looked at again", {}, SaveMoment::checked,
          "talk.vl was replaced by another program while it was saved" },
        { "the same, just before the move", {}, SaveMoment::moving,
          "talk.vl was replaced by another program while it was saved" },
        { "the old file removed, and another put at its name just before the move", SaveMoment::written,
          SaveMoment::moving, "Another program put something at talk.vl while it was saved" },
        { "another file put at the name once the new file took it", {}, SaveMoment::moved,
          "talk.vl was changed by another program as it was saved." },
        { "a new name, which the new file takes", SaveMoment::walking, {}, nullptr },
        { "the same, and another file put there once the new file took it", SaveMoment::walking, SaveMoment::moved,
          "talk.vl was changed by another program as it was saved." },
        { "a backup restored at the name just before the move, and another save's clean-up right after the exchange",
          {}, SaveMoment::moving, "talk.vl was replaced by another program while it was saved", SaveMoment::exchanged },
        { "nothing changed", {}, {}, nullptr },
    };

    for (const auto& place : places)
        for (const auto& race : races)
        {
            SCOPED_TRACE (juce::String (place.what) + ": " + race.what);
            const auto target = place.folder.getChildFile ("talk.vl");
            const auto theirs = place.folder.getChildFile ("theirs.vl");
            ASSERT_TRUE (target.replaceWithText ("the old project"));
            // Another program's file is a backup, kept with the time it was
            // last written, as copies that keep times leave it.
            ASSERT_TRUE (theirs.replaceWithText ("another program's file"));
            ASSERT_TRUE (theirs.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2)));

            watchSaveMoments ([&] (SaveMoment moment)
            {
                if (moment == race.removedAt)
                    target.deleteFile();
                if (moment == race.theirsAt)
                {
                    target.deleteFile();
                    ::rename (theirs.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8());
                }
                if (moment == race.cleanUpAt)
                    removeStaleTemporaries (place.folder, LeftoverSearch { { saveTemporaryPrefix, exportTemporaryPrefix } });
            });
            juce::String whyNot;
            const bool saved = writeFileSafely (target, "the new project", &whyNot);
            watchSaveMoments ({});

            if (race.said == nullptr)
            {
                EXPECT_TRUE (saved) << whyNot;
                EXPECT_EQ (target.loadFileAsString(), "the new project");
            }
            else
            {
                EXPECT_FALSE (saved);
                EXPECT_TRUE (whyNot.startsWith (race.said)) << whyNot;
                EXPECT_EQ (target.loadFileAsString(), "another program's file") << "left where it was put";
            }
            EXPECT_EQ (place.folder.getNumberOfChildFiles (juce::File::findFiles, ".vellora-*"), 0) << "no temporary file is left";
            target.deleteFile();
            theirs.deleteFile();
        }
}

TEST (SafeSave, ARefusedSaveMovesOnlyItsOwnNewFileAndNamesOnlyAFileThatIsThere)
{
    // Another program restores a backup at the name just after the save's
    // last look, so that the exchange brings out the backup; then, as the
    // save looks at what came out or is about to put it back, it changes the
    // name once more, or takes the backup away. The save never moves what
    // isn't its own, none of the other program's files is left unsaid under
    // a temporary's name (where a later clean-up would take it for a
    // leftover), and a file the answer names is there, holding what it is
    // said to hold.
    TempFolder folder;
    const auto target = folder / "talk.vl", backup = folder / "backup.vl", later = folder / "later.vl";
    const auto changedAgain = "talk.vl was replaced by another program while it was saved, and changed again";

    struct Case
    {
        const char* what;
        std::optional<SaveMoment> laterAt;       // another file put at the name then
        std::optional<SaveMoment> newFileOutAt;  // the new file taken out of its place then
        std::optional<SaveMoment> backupGoneAt;  // the backup taken away then
        const char* said;       // the start of the answer; nullptr for "saved"
        const char* nameHolds;  // what the name holds in the end; nullptr for nothing
        const char* asideHolds; // what the file the answer names holds; nullptr where it names none
    };
    const Case cases[] = {
        { "another file put at the name, where the new file was", SaveMoment::exchanged, {}, {}, changedAgain,
          "a later file", "a backup" },
        { "the same, as the backup was about to go back", SaveMoment::puttingBack, {}, {}, changedAgain, "a backup",
          "a later file" },
        { "the new file taken out of its place", {}, SaveMoment::exchanged, {}, changedAgain, nullptr, "a backup" },
        { "the backup taken away", {}, {}, SaveMoment::exchanged, nullptr, "the new project", nullptr },
        { "the same, as it was about to go back", {}, {}, SaveMoment::puttingBack, nullptr, "the new project", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (target.replaceWithText ("the old project"));
        ASSERT_TRUE (backup.replaceWithText ("a backup"));
        ASSERT_TRUE (later.replaceWithText ("a later file"));
        juce::File aside; // the save's temporary name, where the exchange brought the backup
        watchSaveMoments ([&] (SaveMoment moment)
        {
            if (moment == SaveMoment::moving)
                ::rename (backup.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8());
            if (moment == SaveMoment::exchanged)
                for (const auto& file : folder.get().findChildFiles (juce::File::findFiles, false, ".vellora-*"))
                    if (file.loadFileAsString() == "a backup")
                        aside = file;
            if (moment == c.laterAt)
                ::rename (later.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8());
            if (moment == c.newFileOutAt)
                target.deleteFile();
            if (moment == c.backupGoneAt)
                aside.deleteFile();
        });
        juce::String whyNot;
        const bool saved = writeFileSafely (target, "the new project", &whyNot);
        watchSaveMoments ({});

        ASSERT_NE (aside, juce::File()) << "the exchange brought the backup out";
        if (c.said == nullptr)
        {
            EXPECT_TRUE (saved) << whyNot;
        }
        else
        {
            EXPECT_FALSE (saved);
            EXPECT_TRUE (whyNot.startsWith (c.said)) << whyNot;
        }
        if (c.nameHolds != nullptr)
        {
            EXPECT_EQ (target.loadFileAsString(), c.nameHolds);
        }
        else
        {
            EXPECT_FALSE (target.exists());
        }

        // A file the answer names is there, with what another program put at the name.
        if (c.asideHolds != nullptr)
        {
            EXPECT_TRUE (whyNot.contains ("is now named " + aside.getFileName() + " beside it")) << whyNot;
            EXPECT_EQ (aside.loadFileAsString(), c.asideHolds);
        }
        for (const auto& file : folder.get().findChildFiles (juce::File::findFiles, false, ".vellora-*"))
            if (file != aside || c.asideHolds == nullptr)
                ADD_FAILURE() << file.getFileName() << " is left, holding " << file.loadFileAsString();
        for (const auto& file : folder.get().findChildFiles (juce::File::findFiles, false, "*"))
            file.deleteFile();
    }
}
