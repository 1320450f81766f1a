/*
 * Checks that writeFileSafely, on replacing a file, keeps its owner, group, extended attributes,
 * access list and mode as far as the saving user may set them, and that a file saved under a new
 * name gets the mode the umask gives any new file. Two further cases cover drives that keep no
 * modes, where a save should end up as a copied file would, and a share whose modes can't be
 * changed, where a private file is refused. Other users are played through runAsUser in child
 * processes, so tests needing root skip without it, and the save hooks and folder events show what
 * happened mid-save.
 */
#include "storage/KeptFileTraits.h"

#include "storage/SafeFileWrite.h"
#include "storage/SaveTarget.h"
#include "support/FolderEvents.h"
#include "support/AccessList.h"
#include "support/DriveImage.h"
#include "support/OtherUser.h"
#include "support/ShareMount.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace vellora::test;

namespace
{
// An attribute in the user namespace, set on the old file so the test can check it is still there
// after the save.
constexpr const char* note = "user.vellora.note";
constexpr const char* accessList = accessListAttribute;

// Reads up to 4096 bytes of the attribute. getxattr returns -1 when the attribute is absent or too
// large for the buffer, and the size is then clamped to 0, so an empty vector means no value was
// read.
std::vector<char> attribute (const juce::File& file, const char* name)
{
    std::vector<char> value (4096);
    const auto size = ::getxattr (file.getFullPathName().toRawUTF8(), name, value.data(), value.size());
    value.resize (size < 0 ? 0 : (size_t) size);
    return value;
}
} // namespace

TEST (KeptFileTraits, ASavedFileKeepsItsOwnerGroupAttributesAndModeWhereTheSaverMayGiveThem)
{
    if (! canPlayOtherUsers())
        GTEST_SKIP() << "needs root, to play the owners and group members";

    TempFolder folder;
    // The saver may be a user other than the folder's owner, and the save makes its temporary file
    // in this folder, so it must be writable by everyone.
    ASSERT_EQ (::chmod (folder.get().getFullPathName().toRawUTF8(), 0777), 0) << "every saver may write in it";
    const auto target = folder / "talk.vl";
    constexpr uid_t root = 0;

    struct Case
    {
        const char* what;
        uid_t owner;          // of the old file
        gid_t group;
        mode_t mode;
        uid_t saver;          // root saves in this program; anyone else in a child
        std::vector<gid_t> saverGroups;
        uid_t newOwner;       // of the saved file
        gid_t newGroup;
        mode_t newMode;
    };
    // In the third case the saver isn't in sharedGroup and can't give the file that group, so it
    // gets the saver's own group, spareGroup. The group bits and the setgid bit are dropped so
    // that group gains nothing: 02664 becomes 0604.
    const Case cases[] = {
        { "root saving another user's file leaves it theirs", spareUser, sharedGroup, 0640, root, {},
          spareUser, sharedGroup, 0640 },
        { "the owner, a member of the file's group", spareUser, sharedGroup, 0660, spareUser, { sharedGroup },
          spareUser, sharedGroup, 0660 },
        { "the owner, not in the group: no group bits for the group it gets", spareUser, sharedGroup, 02664, spareUser,
          {}, spareUser, spareGroup, 0604 },
        { "a private file", spareUser, spareGroup, 0600, spareUser, {}, spareUser, spareGroup, 0600 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The previous case deleted the target, so each case starts from a new old file.
        ASSERT_TRUE (target.replaceWithText ("the old project"));
        const auto path = target.getFullPathName().toRawUTF8();
        const auto list = accessListSharedWith (otherSpareUser + 1);
        // Both attributes are set before chown and chmod. A file system that refuses either one
        // makes the whole test meaningless, which is why it skips instead of failing.
        if (::setxattr (path, note, "take 3", 6, 0) != 0 || ::setxattr (path, accessList, list.data(), list.size(), 0) != 0)
            GTEST_SKIP() << "the test folder's file system keeps no extended attributes or access lists";
        ASSERT_EQ (::chown (path, c.owner, c.group), 0);
        ASSERT_EQ (::chmod (path, c.mode), 0);
        // The list is read after chmod, because changing the mode rewrites the access list's mask
        // entry; the copy kept here is the form the saved file should match.
        const auto oldList = attribute (target, accessList);
        ASSERT_FALSE (oldList.empty());

        // The result is returned as a string because it may have to come back from a child
        // process: "saved" on success, otherwise the reason writeFileSafely gave.
        const auto save = [&]
        {
            juce::String whyNot;
            return writeFileSafely (target, "the new project", &whyNot) ? std::string ("saved")
                                                                         : std::string (whyNot.toRawUTF8());
        };
        // An empty optional means the child itself failed, as distinct from a save that reported a
        // reason.
        const auto answer = c.saver == root ? save() : runAsUser (c.saver, spareGroup, c.saverGroups, save);
        ASSERT_TRUE (answer.has_value()) << "the child couldn't save as that user";
        ASSERT_EQ (*answer, "saved");

        struct stat info {};
        ASSERT_EQ (::stat (path, &info), 0);
        EXPECT_EQ (target.loadFileAsString(), "the new project");
        EXPECT_EQ (info.st_uid, c.newOwner);
        EXPECT_EQ (info.st_gid, c.newGroup);
        // Masking with 07777 keeps the setuid, setgid and sticky bits, so a dropped setgid bit, as
        // in the third case, is checked too.
        EXPECT_EQ (info.st_mode & 07777, c.newMode);
        EXPECT_EQ (attribute (target, note), std::vector<char> ({ 't', 'a', 'k', 'e', ' ', '3' }));
        // With the group unchanged the access list must come back byte for byte; with a new group
        // it only has to exist.
        if (c.newGroup == c.group)
            EXPECT_EQ (attribute (target, accessList), oldList) << "the access list, as the system keeps it";
        else
            EXPECT_FALSE (attribute (target, accessList).empty()) << "kept, but closed to the group as the mode is";
        // The only file left is the target, so the save's temporary file was removed.
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
        ASSERT_TRUE (target.deleteFile());
    }
}

TEST (KeptFileTraits, ANewFileGetsTheModeTheUmaskGivesEveryNewFile)
{
    // The system's own answer: the mode of a file it creates with 0666.
    TempFolder folder;
    // umask(0) returns the current mask so it can be restored at the end. Worked example: mask 027
    // turns 0666 into 0640, and 0277 turns it into 0400.
    const auto before = ::umask (0);
    for (const mode_t mask : { 022, 027, 077, 0277 })
    {
        SCOPED_TRACE (juce::String::formatted ("umask %o", (unsigned int) mask));
        ::umask (mask);
        const auto made = folder / "made-by-the-system";
        // O_EXCL works on every pass because both files are deleted at the end of each iteration.
        const auto fd = ::open (made.getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        ASSERT_GE (fd, 0);
        ::close (fd);
        struct stat expected {}, saved {};
        ASSERT_EQ (::stat (made.getFullPathName().toRawUTF8(), &expected), 0);

        // newFileMode has to give the same answer as the system itself, and the next lines check
        // that a save to a new name ends up with that mode.
        EXPECT_EQ ((mode_t) newFileMode(), expected.st_mode & 07777);
        ASSERT_TRUE (writeFileSafely (folder / "new.vl", "a new project"));
        ASSERT_EQ (::stat ((folder / "new.vl").getFullPathName().toRawUTF8(), &saved), 0);
        EXPECT_EQ (saved.st_mode & 07777, expected.st_mode & 07777);

        made.deleteFile();
        (folder / "new.vl").deleteFile();
    }
    ::umask (before);
}

TEST (KeptFileTraits, ADriveThatKeepsNoModesTakesEverySaveThatCopyingAFileThereWould)
{
    if (! canPlayOtherUsers())
        GTEST_SKIP() << "needs root, to mount drives and play a second user";

    // USB sticks and camera cards: every file shows the one owner and mode
    // the drive was mounted with, and changing either is refused (FAT's
    // driver has no such calls; exFAT's refuses a user who isn't the
    // mount's owner). A save goes through wherever copying a file there
    // would, its file as open as any other there.
    constexpr uid_t root = 0;
    struct Case
    {
        const char* what;
        DriveImage::Kind kind;
        uid_t mountedFor;
        uid_t saver;
        bool replacing;
    };
    const Case cases[] = {
        { "FAT, a new file", DriveImage::Kind::fat, root, root, false },
        { "FAT, over a file", DriveImage::Kind::fat, root, root, true },
        { "FAT mounted for the user, a new file", DriveImage::Kind::fat, spareUser, spareUser, false },
        { "FAT mounted for the user, over a file", DriveImage::Kind::fat, spareUser, spareUser, true },
        { "exFAT, a second user's new file", DriveImage::Kind::exfat, root, spareUser, false },
        { "exFAT, a second user over a file", DriveImage::Kind::exfat, root, spareUser, true },
    };

    // Reasons are collected without duplicates. The test skips only if no drive could be mounted;
    // otherwise the reasons are printed and the mounted cases still count.
    juce::StringArray notMounted;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case mounts its own drive image, which is released when the iteration ends, so no
        // file carries over between cases.
        const DriveImage drive (c.kind, c.mountedFor);
        if (! drive.isMounted())
        {
            notMounted.addIfNotAlreadyThere (drive.whyNot());
            continue;
        }

        const auto target = drive.folder().getChildFile ("talk.vl");
        const auto copied = drive.folder().getChildFile ("copied.vl");
        // Root works in-process and other users in a child. A child that fails yields "no child",
        // which then fails the comparison with a readable value.
        const auto asSaver = [&] (const std::function<std::string()>& work)
        {
            return c.saver == root ? work() : runAsUser (c.saver, spareGroup, {}, work).value_or ("no child");
        };

        // What copying a file there gives it, written as cp writes it.
        ASSERT_EQ (asSaver ([&]
        {
            // The reference file is made as a copy would make it, with 0644. Whatever the drive
            // reports for it is the mode and owner the saved file must show.
            const auto fd = ::open (copied.getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
            const bool written = fd >= 0 && ::write (fd, "copied", 6) == 6;
            if (fd >= 0)
                ::close (fd);
            // The old target is written by the same saver, so the replacing cases start from a
            // file that user made.
            if (c.replacing)
                return written && target.replaceWithText ("the old project") ? std::string ("copied") : std::string ("not");
            return written ? std::string ("copied") : std::string ("not");
        }), "copied");

        const auto answer = asSaver ([&]
        {
            juce::String whyNot;
            return writeFileSafely (target, "the new project", &whyNot) ? std::string ("saved") : whyNot.toStdString();
        });
        EXPECT_EQ (answer, "saved");
        EXPECT_EQ (target.loadFileAsString(), "the new project");
        struct stat saved {}, reference {};
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &saved), 0);
        ASSERT_EQ (::stat (copied.getFullPathName().toRawUTF8(), &reference), 0);
        // The whole st_mode is compared, type bits included, because the drive reports one fixed
        // mode for every file.
        EXPECT_EQ (saved.st_mode, reference.st_mode) << "as open as any file on the drive, and no more";
        EXPECT_EQ (saved.st_uid, reference.st_uid);
        // Two files remain, the target and the reference copy.
        EXPECT_EQ (drive.folder().getNumberOfChildFiles (juce::File::findFiles), 2) << "no temporary file is left";
    }
    if (notMounted.size() == juce::numElementsInArray (cases))
        GTEST_SKIP() << notMounted.joinIntoString ("; ").toStdString();
    for (const auto& reason : notMounted)
        std::printf ("Not tried: %s\n", reason.toRawUTF8());
}

TEST (KeptFileTraits, WhereModesAreKeptButCantBeChangedASaveOpensNoFileToMoreThanBefore)
{
    // A share whose server gives every new file 0644 and lets no client
    // change a mode: a private file can't be replaced by a new file anyone
    // may read, and its new text is never written where they can read it;
    // a file as open as a new one, or a new name, takes the save as copying
    // a file there would.
    ShareMount share (ShareMount::Rules::fixedMode);
    // This uses ASSERT rather than a skip, so a share that can't be mounted fails the test.
    ASSERT_TRUE (share.isMounted());
    const auto target = share.folder().getChildFile ("talk.vl");

    struct Case
    {
        const char* what;
        mode_t oldMode; // 0: no old file
        const char* said;
    };
    // The first case expects refusal: the server would make the new file 0644 and can't narrow it,
    // so a file that was 0600 is left alone, with exactly this message.
    const Case cases[] = {
        { "over a private file", 0600, "talk.vl is kept from users that every new file in its folder is open to (its mode "
                                       "there is 0644), and the new file couldn't be kept from them (Operation not "
                                       "permitted), so nothing was written; talk.vl was left as it was. Save into another "
                                       "folder." },
        { "over a file anyone may read", 0644, "saved" },
        { "a new name", 0, "saved" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The backing folder is the share as the server sees it, where chmod works, so the old
        // mode is set and read there.
        const auto old = share.backing().getChildFile ("talk.vl");
        old.deleteFile();
        if (c.oldMode != 0)
        {
            ASSERT_TRUE (old.replaceWithText ("the old project"));
            ASSERT_EQ (::chmod (old.getFullPathName().toRawUTF8(), c.oldMode), 0);
        }

        // The new file's mode as it is written, and whether anything was.
        std::vector<mode_t> writtenWith;
        // At the written moment, the mode of every temporary file the save made is recorded, so
        // the test can tell whether text reached a file others could read.
        watchSaveMoments ([&] (SaveMoment moment)
        {
            if (moment == SaveMoment::written)
                for (const auto& made : share.backing().findChildFiles (juce::File::findFiles, false, ".vellora-save-*"))
                {
                    struct stat info {};
                    if (::stat (made.getFullPathName().toRawUTF8(), &info) == 0)
                        writtenWith.push_back (info.st_mode & 07777);
                }
        });
        // Modify events on the temporary name show whether any byte was written, even when no
        // temporary file exists at the written moment.
        FolderEvents events (share.backing(), IN_MODIFY);
        ASSERT_TRUE (events.isWatching());

        juce::String whyNot;
        const auto answer = writeFileSafely (target, "the new project", &whyNot) ? juce::String ("saved") : whyNot;
        // The hook is cleared so it doesn't run during later saves.
        watchSaveMoments ({});
        EXPECT_EQ (answer, c.said);
        if (answer == "saved")
        {
            // Exactly one temporary file was seen, and at 0644, no more open than the old file or
            // a new one.
            EXPECT_EQ (writtenWith, std::vector<mode_t> { 0644 }) << "as open as the old file or a new one, and no more";
        }
        else
        {
            EXPECT_TRUE (writtenWith.empty());
            EXPECT_EQ (events.eventsAbout (".vellora-save-", IN_MODIFY), 0) << "not a byte of the new text was written";
        }
        EXPECT_EQ (target.loadFileAsString(), answer == "saved" ? "the new project" : "the old project");
        struct stat info {};
        ASSERT_EQ (::stat (old.getFullPathName().toRawUTF8(), &info), 0);
        // A save replaces the file with one the server makes 0644; a refused save leaves the old
        // mode as it was.
        EXPECT_EQ (info.st_mode & 07777, answer == "saved" ? 0644u : c.oldMode);
        // Only talk.vl remains in the backing folder, whether the save went through or was
        // refused.
        EXPECT_EQ (share.backing().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
    }
}
