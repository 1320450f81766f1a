#include "storage/SaveTarget.h"

#include "storage/SafeFileWrite.h"
#include "support/AccessList.h"
#include "support/OtherUser.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace vellora::test;

namespace
{
bool isLink (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

juce::String linkText (const juce::File& link)
{
    char text[PATH_MAX];
    const auto length = ::readlink (link.getFullPathName().toRawUTF8(), text, sizeof (text));
    return length > 0 ? juce::String::fromUTF8 (text, (int) length) : juce::String();
}

/** The system's own answer: where the path leads once every link is followed. */
juce::File resolvedBySystem (const juce::File& file)
{
    char resolved[PATH_MAX];
    return ::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr ? juce::File (resolved) : juce::File();
}

void link (const juce::File& at, const juce::String& text)
{
    ASSERT_EQ (::symlink (text.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
}

/** Everything below a folder as the system sees it without following links:
    each name's kind, mode, owner, group, device number, access list, and a
    file's content or a link's text. Two alike mean nothing was written,
    made, removed or given away. */
std::map<std::string, std::string> everythingIn (const juce::File& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> seen;
    const fs::path root (folder.getFullPathName().toStdString());
    for (const auto& entry : fs::recursive_directory_iterator (root))
    {
        const auto path = entry.path().string();
        struct stat info {};
        if (::lstat (path.c_str(), &info) != 0)
            continue;
        std::string what = std::to_string (info.st_mode) + " " + std::to_string (info.st_uid) + ":"
                         + std::to_string (info.st_gid) + " " + std::to_string (info.st_rdev);
        if (S_ISREG (info.st_mode))
            what += " [" + juce::File (path).loadFileAsString().toStdString() + "]";
        if (S_ISLNK (info.st_mode))
            what += " -> " + linkText (juce::File (path)).toStdString();
        if (! S_ISLNK (info.st_mode))
            what += " acl " + std::to_string (::getxattr (path.c_str(), accessListAttribute, nullptr, 0));
        seen[fs::relative (entry.path(), root).string()] = what;
    }
    return seen;
}

/** Saves `text` under `name` as `saver` (root in this process, anyone else
    in a child that has become that user): "saved", or the reason given. */
std::string saveAs (uid_t saver, const std::vector<gid_t>& groups, const juce::File& name, const juce::String& text)
{
    const auto save = [&]
    {
        juce::String whyNot;
        return writeFileSafely (name, text, &whyNot) ? std::string ("saved") : whyNot.toStdString();
    };
    if (saver == 0)
        return save();
    return runAsUser (saver, spareGroup, groups, save).value_or ("the child couldn't become that user");
}
} // namespace

TEST (SaveTarget, ALinkLeadsToTheFileTheSystemFindsThroughIt)
{
    // A project folder with the real files in "store/deep", reached from the
    // user's folder through a link to a folder; a relative link's ".." steps
    // out of the real folder, as the system reads it.
    TempFolder folder;
    const auto store = folder / "store";
    ASSERT_TRUE (store.getChildFile ("deep").createDirectory().wasOk());
    ASSERT_TRUE (store.getChildFile ("talk.vl").replaceWithText ("real"));
    ASSERT_TRUE (store.getChildFile ("settings.real").replaceWithText ("real"));
    ASSERT_TRUE ((folder / "user").createDirectory().wasOk());
    link (folder / "user/dots", "../store/deep");
    link (store.getChildFile ("deep/settings"), "../settings.real");
    link (folder / "user/talk.vl", "../store/talk.vl");
    link (folder / "user/absolute.vl", store.getChildFile ("talk.vl").getFullPathName());
    link (folder / "user/chain.vl", "talk.vl");
    link (folder / "user/up", "dots/../settings.real");

    for (const auto& name : { "user/talk.vl", "user/absolute.vl", "user/chain.vl", "user/dots/settings", "user/up" })
    {
        const auto found = findSaveTarget (folder / name);
        EXPECT_EQ (found.whyNot, juce::String()) << name;
        EXPECT_EQ (found.file, resolvedBySystem (folder / name)) << name;
        EXPECT_TRUE (found.file.existsAsFile()) << name;
    }

    // No link: the path itself, whatever is there or isn't.
    for (const auto& name : { "store/talk.vl", "store/new.vl", "nowhere/new.vl" })
        EXPECT_EQ (findSaveTarget (folder / name).file, folder / name) << name;

    // Leading nowhere yet: the file the link names where its folder is;
    // a folder that isn't there, or a loop, gives no file and a reason.
    link (folder / "user/new.vl", "../store/deep/new.vl");
    link (folder / "user/lost.vl", "../gone/new.vl");
    link (folder / "user/loop-a", "loop-b");
    link (folder / "user/loop-b", "loop-a");
    EXPECT_EQ (findSaveTarget (folder / "user/new.vl").file, resolvedBySystem (store.getChildFile ("deep")).getChildFile ("new.vl"));
    for (const auto& name : { "user/lost.vl", "user/loop-a" })
    {
        const auto found = findSaveTarget (folder / name);
        EXPECT_EQ (found.file, juce::File()) << name;
        EXPECT_TRUE (found.whyNot.contains ("nothing was saved")) << name << ": " << found.whyNot;
    }
}

TEST (SaveTarget, ASaveThroughALinkWritesTheFileItLeadsToAndTheLinkStays)
{
    // In one folder, across folders, and leading nowhere yet.
    TempFolder folder;
    const auto real = folder / "real";
    ASSERT_TRUE (real.createDirectory().wasOk());

    struct Case
    {
        const char* link;
        const char* text;      // of the link
        const char* leadsTo;   // below the test's folder
        bool existsBefore;
    };
    const Case cases[] = {
        { "talk.vl", "talk-real.vl", "talk-real.vl", true },
        { "across.vl", "real/across.vl", "real/across.vl", true },
        { "dangling.vl", "real/dangling.vl", "real/dangling.vl", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.link);
        const auto file = folder / c.leadsTo;
        if (c.existsBefore)
        {
            ASSERT_TRUE (file.replaceWithText ("the old project"));
        }
        link (folder / c.link, c.text);

        for (const auto* text : { "the new project", "saved again, longer" })
        {
            juce::String whyNot = "unset";
            EXPECT_TRUE (writeFileSafely (folder / c.link, text, &whyNot));
            EXPECT_EQ (whyNot, juce::String());
            EXPECT_TRUE (isLink (folder / c.link)) << "the link stays a link";
            EXPECT_EQ (linkText (folder / c.link), c.text);
            EXPECT_EQ (file.loadFileAsString(), text);
        }
    }

    // Nothing but the links and the files they lead to: no temporary file
    // left in either folder.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 4);
    EXPECT_EQ (real.getNumberOfChildFiles (juce::File::findFiles), 2);

    // A link to a name whose bytes aren't UTF-8 (a Latin-1 name, which the
    // framework's file functions misread): refused with a word, as a save
    // under such a name is, and nothing is made there or changed.
    const std::string latin1 = (folder / "real").getFullPathName().toStdString() + "/caf\xe9.vl";
    ASSERT_EQ (::symlink (latin1.c_str(), (folder / "latin1.vl").getFullPathName().toRawUTF8()), 0);
    {
        const auto before = everythingIn (folder.get());
        juce::String whyNot;
        EXPECT_FALSE (writeFileSafely (folder / "latin1.vl", "text", &whyNot));
        EXPECT_TRUE (whyNot.contains ("latin1.vl leads to ")) << whyNot;
        EXPECT_TRUE (whyNot.contains ("aren't UTF-8")) << whyNot;
        EXPECT_EQ (everythingIn (folder.get()), before);
    }

    // A link whose file's folder is missing: nothing is written, the link stays.
    link (folder / "lost.vl", "gone/lost.vl");
    juce::String whyNot;
    EXPECT_FALSE (writeFileSafely (folder / "lost.vl", "text", &whyNot));
    EXPECT_TRUE (whyNot.contains ("lost.vl is a link to")) << whyNot;
    EXPECT_TRUE (isLink (folder / "lost.vl"));
    EXPECT_FALSE ((folder / "gone").exists());
}

TEST (SaveTarget, ASaveWritesOnlyWhereTheSystemWouldLetItsUserWriteAndTakesNoFileFromItsOwner)
{
    if (! canPlayOtherUsers())
        GTEST_SKIP() << "needs root, to play the savers and the users who plant names";

    // The rules the system applies with its protection of shared folders on
    // (links and files of others in sticky folders anyone may write), played
    // here whatever this computer's setting is; and what a save must never
    // replace or give away anywhere.
    constexpr uid_t root = 0, saver = spareUser, planter = otherSpareUser;
    const juce::String planterName = "user " + juce::String ((int) planter);
    const juce::String newText = "the new project";

    struct Case
    {
        const char* what;
        std::function<void (const TempFolder&)> plant; // what stands at the name, or leads from it
        uid_t savedBy;
        std::vector<gid_t> groups;
        const char* name;
        juce::String refusal;                         // a part of the reason given; empty: saved
        const char* written = nullptr;                // where the new text must be, when saved
        std::function<void (const TempFolder&)> alsoCheck = {};
    };

    const auto linkBy = [] (uid_t owner, const char* at, const char* to)
    {
        return [=] (const TempFolder& folder)
        {
            link (folder / at, to);
            ASSERT_EQ (::lchown ((folder / at).getFullPathName().toRawUTF8(), owner, spareGroup), 0);
        };
    };
    const auto fileOf = [] (uid_t owner, gid_t group, mode_t mode, const char* at)
    {
        return [=] (const TempFolder& folder)
        {
            const auto path = (folder / at).getFullPathName();
            ASSERT_TRUE ((folder / at).replaceWithText ("the old project"));
            ASSERT_EQ (::chown (path.toRawUTF8(), owner, group), 0);
            ASSERT_EQ (::chmod (path.toRawUTF8(), mode), 0);
        };
    };
    const auto linkNotFollowed = "is a link that another user (" + planterName + ") made in ";

    const Case cases[] = {
        // Links in a sticky folder anyone may write (shared, 01777, root's).
        { "another user's link to a file only root may write, saved by root", linkBy (planter, "shared/talk.vl", "../private/secret"),
          root, {}, "shared/talk.vl", linkNotFollowed },
        { "another user's link leading nowhere into a folder only root may write in, saved by root",
          linkBy (planter, "shared/new.vl", "../private/made.vl"), root, {}, "shared/new.vl", linkNotFollowed },
        { "another user's link to the saver's own private file", linkBy (planter, "shared/notes.vl", "../home/own.vl"),
          saver, {}, "shared/notes.vl", linkNotFollowed },
        { "another user's link to a folder on the way", linkBy (planter, "shared/dir", "../private"), root, {},
          "shared/dir/secret", "is reached through " },
        { "the saver's own link there is followed", linkBy (saver, "shared/mine.vl", "../home/own.vl"), saver, {},
          "shared/mine.vl", {}, "home/own.vl" },
        { "the folder owner's link there is followed", linkBy (root, "shared/roots.vl", "../home/own.vl"), saver, {},
          "shared/roots.vl", {}, "home/own.vl" },
        { "another member's link in a sticky folder only its group may write", linkBy (planter, "drop/talk.vl", "../home/own.vl"),
          saver, { sharedGroup }, "drop/talk.vl", ", a folder its group may write, so it wasn't followed" },
        { "another user's link in a folder that isn't sticky is followed, as the system follows it",
          linkBy (planter, "plain/talk.vl", "../home/own.vl"), saver, {}, "plain/talk.vl", {}, "home/own.vl" },

        // Files of others in sticky folders others may write.
        { "another user's file in a sticky folder anyone may write, saved by root",
          fileOf (planter, spareGroup, 0600, "shared/theirs.vl"), root, {}, "shared/theirs.vl",
          "theirs.vl belongs to " + planterName },
        { "another user's file in a sticky folder its group may write, saved by root",
          fileOf (planter, spareGroup, 0600, "drop/theirs.vl"), root, {}, "drop/theirs.vl",
          "theirs.vl belongs to " + planterName },
        { "the saver's own file in the sticky folder", fileOf (saver, spareGroup, 0600, "shared/own.vl"), saver, {},
          "shared/own.vl", {}, "shared/own.vl" },

        // What isn't a file.
        { "a device", [] (const TempFolder& folder)
          { ASSERT_EQ (::mknod ((folder / "device.vl").getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 3)), 0); },
          root, {}, "device.vl", "device.vl is a device, not a file; nothing was saved." },
        { "a named pipe", [] (const TempFolder& folder)
          { ASSERT_EQ (::mkfifo ((folder / "pipe.vl").getFullPathName().toRawUTF8(), 0666), 0); },
          root, {}, "pipe.vl", "pipe.vl is a named pipe, not a file; nothing was saved." },

        // Files whose owner a second user can't keep.
        { "a file shared with a second user through an access list", [&] (const TempFolder& folder)
          {
              fileOf (planter, spareGroup, 0600, "plain/shared.vl") (folder);
              const auto list = accessListSharedWith (saver);
              ASSERT_EQ (::setxattr ((folder / "plain/shared.vl").getFullPathName().toRawUTF8(), accessListAttribute,
                                     list.data(), list.size(), 0), 0);
          },
          saver, {}, "plain/shared.vl", "shared.vl belongs to " + planterName + ", and a save by another user would take it from them" },
        { "a file shared with a second user through its group", fileOf (planter, sharedGroup, 0664, "plain/group.vl"),
          saver, { sharedGroup }, "plain/group.vl", "group.vl belongs to " + planterName },

        // A folder that hands down an access list to a file that had none.
        { "a file without an access list in a folder that hands one down", [&] (const TempFolder& folder)
          {
              fileOf (root, root, 0640, "acl/talk.vl") (folder);
              ASSERT_EQ (::removexattr ((folder / "acl/talk.vl").getFullPathName().toRawUTF8(), accessListAttribute), 0);
              ASSERT_EQ (::chmod ((folder / "acl/talk.vl").getFullPathName().toRawUTF8(), 0640), 0);
          },
          root, {},
          "acl/talk.vl", {}, "acl/talk.vl", [&] (const TempFolder& folder)
          {
              const auto path = (folder / "acl/talk.vl").getFullPathName();
              EXPECT_EQ (::getxattr (path.toRawUTF8(), accessListAttribute, nullptr, 0), -1) << "no access list";
              struct stat info {};
              ASSERT_EQ (::stat (path.toRawUTF8(), &info), 0);
              EXPECT_EQ (info.st_mode & 07777, 0640u);
              // The system's own answer for the user the folder's list names.
              const auto read = runAsUser (planter, spareGroup, {}, [&]
              {
                  const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
                  return std::string (fd >= 0 ? "read" : errno == EACCES ? "refused" : "other");
              });
              EXPECT_EQ (read.value_or ("no child"), "refused");
          } },

        // A folder the saver can't enter.
        { "a new file in a folder the saver can't enter", [] (const TempFolder&) {}, saver, {}, "private/new.vl",
          " can't be entered by this user, so new.vl couldn't be saved there." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder folder;
        const auto setUp = [&] (const char* name, uid_t owner, gid_t group, mode_t mode)
        {
            const auto path = (folder / name).getFullPathName();
            ASSERT_TRUE ((folder / name).createDirectory().wasOk());
            ASSERT_EQ (::chown (path.toRawUTF8(), owner, group), 0);
            ASSERT_EQ (::chmod (path.toRawUTF8(), mode), 0);
        };
        ASSERT_EQ (::chmod (folder.get().getFullPathName().toRawUTF8(), 0755), 0);
        setUp ("shared", root, root, 01777);
        setUp ("drop", root, sharedGroup, 01770);
        setUp ("plain", planter, spareGroup, 0777);
        setUp ("private", root, root, 0700);
        setUp ("home", saver, spareGroup, 0711);
        setUp ("acl", root, root, 0777);
        fileOf (root, root, 0600, "private/secret") (folder);
        fileOf (saver, spareGroup, 0600, "home/own.vl") (folder);
        const auto handedDown = accessListSharedWith (planter);
        if (::setxattr ((folder / "acl").getFullPathName().toRawUTF8(), defaultAccessListAttribute, handedDown.data(),
                        handedDown.size(), 0) != 0)
            GTEST_SKIP() << "the test folder's file system keeps no access lists";
        c.plant (folder);
        const auto before = everythingIn (folder.get());

        const auto answer = saveAs (c.savedBy, c.groups, folder / c.name, newText);
        if (c.refusal.isEmpty())
        {
            EXPECT_EQ (answer, "saved");
            EXPECT_EQ ((folder / c.written).loadFileAsString(), newText);
            auto after = everythingIn (folder.get());
            after.erase (c.written);
            auto expected = before;
            expected.erase (c.written);
            EXPECT_EQ (after, expected) << "nothing else changed, no temporary file is left";
        }
        else
        {
            EXPECT_TRUE (juce::String (answer).contains (c.refusal)) << answer;
            EXPECT_FALSE (juce::String (answer).contains ("read-only")) << answer;
            EXPECT_EQ (everythingIn (folder.get()), before) << "nothing written, made or given away";
        }
        if (c.alsoCheck)
            c.alsoCheck (folder);
    }
}

TEST (SaveTarget, AFileSystemOutOfRoomForFilesSaysSoAndKeepsTheOldFile)
{
    if (! canPlayOtherUsers())
        GTEST_SKIP() << "needs root, to mount a small file system";

    // A file system with room for a handful of files only: once they are
    // taken, the system itself says it has no space for another.
    TempFolder folder;
    constexpr int files = 8;
    const auto options = "size=1m,nr_inodes=" + std::to_string (files);
    if (::mount ("tmpfs", folder.get().getFullPathName().toRawUTF8(), "tmpfs", 0, options.c_str()) != 0)
        GTEST_SKIP() << "mounting a file system isn't permitted here (" << std::strerror (errno) << ")";
    struct Unmount
    {
        const juce::File& at;
        ~Unmount() { ::umount2 (at.getFullPathName().toRawUTF8(), MNT_DETACH); }
    } unmount { folder.get() };

    ASSERT_TRUE (writeFileSafely (folder / "talk.vl", "the old project"));
    int made = 0;
    std::string systemSays;
    for (;; ++made)
    {
        const auto path = (folder / ("filler-" + juce::String (made))).getFullPathName();
        const auto fd = ::open (path.toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            systemSays = std::strerror (errno);
            break;
        }
        ::close (fd);
        ASSERT_LT (made, files) << "the file system takes more files than it was given room for";
    }
    ASSERT_EQ (systemSays, std::strerror (ENOSPC));

    for (const auto* name : { "talk.vl", "new.vl" })
    {
        SCOPED_TRACE (name);
        juce::String whyNot;
        EXPECT_FALSE (writeFileSafely (folder / name, "the new project", &whyNot));
        EXPECT_TRUE (whyNot.contains (systemSays)) << whyNot;
        EXPECT_FALSE (whyNot.contains ("missing")) << whyNot;
    }
    EXPECT_EQ ((folder / "talk.vl").loadFileAsString(), "the old project");
    EXPECT_FALSE ((folder / "new.vl").exists());
}

TEST (SaveTarget, AFolderIsMadeOnlyWhereASaveWouldGoAndNeverThroughAnotherUsersLink)
{
    if (! canPlayOtherUsers())
        GTEST_SKIP() << "needs root, to play the saver and another user who plants a link";

    constexpr uid_t root = 0, saver = spareUser, planter = otherSpareUser;

    // A folder everyone shares (sticky, as /tmp) holding the other user's
    // link to the saver's private folder and a file of theirs, and the
    // saver's own link to a folder of theirs; the data folder is asked for
    // below each.
    struct Row
    {
        const char* what;
        const char* made;       // below the test's folder
        const char* madeWhere;  // where it then stands; nullptr: nowhere
        const char* said;       // part of the refusal; nullptr: made
    };
    const Row rows[] = {
        { "folders missing on the way", "shared/data/Sessions", "shared/data/Sessions", nullptr },
        { "twelve of them", "shared/1/2/3/4/5/6/7/8/9/10/11/12", "shared/1/2/3/4/5/6/7/8/9/10/11/12", nullptr },
        { "through the saver's own link", "shared/mine/data/Sessions", "own/data/Sessions", nullptr },
        { "through another user's link in the shared folder", "shared/theirs/data/Sessions", nullptr,
          "is reached through " },
        { "a file of theirs where a folder should be", "shared/file/data", nullptr, "is not a folder" },
        { "a folder of theirs, which they may fill with links", "shared/folder/Sessions", nullptr,
          "is a folder that another user" },
    };

    for (const auto who : { root, saver })
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (who == root ? "root: " : "a user: ") + row.what);
            TempFolder top;
            ::chmod (top.get().getFullPathName().toRawUTF8(), 0755);
            const auto shared = top / "shared", own = top / "own", victim = top / "private";
            for (const auto& [folder, owner, mode] : { std::tuple { shared, root, 01777 }, std::tuple { own, who, 0700 },
                                                       std::tuple { victim, who, 0700 } })
            {
                ASSERT_TRUE (folder.createDirectory().wasOk());
                ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), owner, spareGroup), 0);
                ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), (mode_t) mode), 0);
            }
            const auto plant = [&] (const juce::File& to, const char* name, uid_t owner)
            {
                const auto link = shared.getChildFile (name).getFullPathName();
                return ::symlink (to.getFullPathName().toRawUTF8(), link.toRawUTF8()) == 0
                    && ::lchown (link.toRawUTF8(), owner, spareGroup) == 0;
            };
            ASSERT_TRUE (plant (victim, "theirs", planter));
            ASSERT_TRUE (plant (own, "mine", who));
            ASSERT_TRUE (shared.getChildFile ("file").replaceWithText ("theirs"));
            ASSERT_EQ (::chown (shared.getChildFile ("file").getFullPathName().toRawUTF8(), planter, spareGroup), 0);
            ASSERT_TRUE (shared.getChildFile ("folder").createDirectory().wasOk());
            ASSERT_EQ (::chown (shared.getChildFile ("folder").getFullPathName().toRawUTF8(), planter, spareGroup), 0);
            ASSERT_EQ (::chmod (shared.getChildFile ("folder").getFullPathName().toRawUTF8(), 0777), 0);

            const auto answer = runAsUser (who, spareGroup, {}, [&]
            {
                return makeFolderForSaves (top / row.made).toStdString();
            });
            ASSERT_TRUE (answer.has_value());
            if (row.said == nullptr)
            {
                EXPECT_EQ (*answer, "");
                struct stat info {};
                ASSERT_EQ (::lstat ((top / row.madeWhere).getFullPathName().toRawUTF8(), &info), 0);
                EXPECT_TRUE (S_ISDIR (info.st_mode));
                EXPECT_EQ (info.st_uid, who);
            }
            else
            {
                EXPECT_TRUE (juce::String (*answer).contains (row.said)) << *answer;
            }
            EXPECT_EQ (victim.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
                << "nothing is made in the saver's private folder";
            EXPECT_TRUE (shared.getChildFile ("file").existsAsFile());
            EXPECT_EQ (shared.getChildFile ("folder").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
                << "nothing is made in the other user's folder";
        }
}
