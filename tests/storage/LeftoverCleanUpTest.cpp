#include "storage/LeftoverCleanUp.h"

#include "storage/SafeFileWrite.h"
#include "storage/SaveMoment.h"
#include "support/DatedLeftovers.h"
#include "support/FolderEvents.h"
#include "support/OtherUser.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace vellora::test;

namespace
{
/** Makes empty files under `names` in `folder` as the user `owner`, last
    written two hours ago, as saves killed then would have left them. */
bool plantAs (uid_t owner, const juce::File& folder, const std::vector<juce::String>& names)
{
    std::vector<std::string> paths;
    for (const auto& name : names)
        paths.push_back (folder.getChildFile (name).getFullPathName().toStdString());
    const auto made = runAsUser (owner, spareGroup, {}, [&]
    {
        for (const auto& path : paths)
        {
            const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0)
                return std::string ("not made");
            ::close (fd);
        }
        return std::string ("made");
    });
    const struct timeval twoHoursAgo[2] = { { ::time (nullptr) - 7200, 0 }, { ::time (nullptr) - 7200, 0 } };
    for (const auto& path : paths)
        if (::utimes (path.c_str(), twoHoursAgo) != 0)
            return false;
    return made == std::string ("made");
}

juce::String leftoverName (int number)
{
    char name[64] {};
    std::snprintf (name, sizeof (name), ".vellora-save-%08x.tmp", (unsigned int) number);
    return name;
}
} // namespace

TEST (LeftoverCleanUp, AnotherUsersFilesNamedAsLeftoversAreNeverOpenedLockedOrRemoved)
{
    const vellora::test::DatedLeftovers datedLeftovers;
    if (! canPlayOtherUsers())
        GTEST_SKIP() << "needs root, to play the saver and another user who plants names";

    constexpr uid_t root = 0, saver = spareUser, planter = otherSpareUser;

    // A folder everyone shares, as /tmp, where the other user has planted
    // files named as this program's leftovers: few (each one looked at), or
    // many more than a save looks at. The saver's own leftover lies among
    // the few, and goes.
    struct Scene
    {
        const char* what;
        int planted;
        bool ownLeftoverGoes;
    };
    const Scene scenes[] = {
        { "a few planted names beside the saver's own leftover", 8, true },
        { "many planted names", 2000, false },
    };

    for (const auto who : { root, saver })
        for (const auto& scene : scenes)
        {
            SCOPED_TRACE (juce::String (who == root ? "root: " : "a user: ") + scene.what);
            TempFolder top;
            ::chmod (top.get().getFullPathName().toRawUTF8(), 0755);
            const auto shared = top / "shared";
            ASSERT_TRUE (shared.createDirectory().wasOk());
            ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 01777), 0);

            std::vector<juce::String> names;
            for (int n = 0; n < scene.planted; ++n)
                names.push_back (leftoverName (0x10000000 + n));
            ASSERT_TRUE (plantAs (planter, shared, names));
            const std::set<juce::String> planted (names.begin(), names.end());
            const auto own = leftoverName (1);
            if (scene.ownLeftoverGoes)
                ASSERT_TRUE (plantAs (who, shared, { own }));

            FolderEvents events (shared, IN_OPEN | IN_MODIFY | IN_ATTRIB);
            ASSERT_TRUE (events.isWatching());
            const auto saved = runAsUser (who, spareGroup, {}, [&]
            {
                juce::String whyNot;
                return writeFileSafely (shared.getChildFile ("talk.vl"), "the project", &whyNot) ? std::string ("saved")
                                                                                                 : whyNot.toStdString();
            });
            EXPECT_EQ (saved, std::string ("saved"));

            EXPECT_EQ (events.eventsAbout ([&] (const juce::String& name) { return planted.count (name) != 0; },
                                           IN_OPEN | IN_MODIFY | IN_ATTRIB | IN_DELETE),
                       0)
                << "none of the other user's files was opened, changed or removed";
            int left = 0;
            for (const auto& name : planted)
                left += shared.getChildFile (name).existsAsFile() ? 1 : 0;
            EXPECT_EQ (left, scene.planted);
            if (scene.ownLeftoverGoes)
            {
                EXPECT_FALSE (shared.getChildFile (own).exists()) << "the saver's own leftover goes";
            }
        }
}

TEST (LeftoverCleanUp, AFolderFullOfLeftoversIsClearedAFewAtEachSave)
{
    // Every leftover of this user's goes, however many there are, while no
    // clean-up takes on all of a folder full of them at once.
    const vellora::test::DatedLeftovers datedLeftovers;
    TempFolder folder;
    constexpr int leftovers = 200;
    const auto twoHoursAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (2);
    for (int n = 0; n < leftovers; ++n)
    {
        const auto file = folder / leftoverName (0x20000000 + n);
        ASSERT_TRUE (file.replaceWithText ("x"));
        ASSERT_TRUE (file.setLastModificationTime (twoHoursAgo));
    }
    const auto remaining = [&] { return folder.get().getNumberOfChildFiles (juce::File::findFiles, ".vellora-save-*"); };

    removeStaleTemporaries (folder.get(), saveTemporaryPrefix, abandonedTemporaryAge);
    const auto afterOne = remaining();
    EXPECT_LT (afterOne, leftovers) << "some go at once";
    EXPECT_GT (afterOne, leftovers / 2) << "but no more than a few";

    for (int save = 0; save < leftovers && remaining() > 0; ++save)
        removeStaleTemporaries (folder.get(), saveTemporaryPrefix, abandonedTemporaryAge);
    EXPECT_EQ (remaining(), 0);
}

TEST (LeftoverCleanUp, AFileOnlyJustMovedUnderALeftoversNameIsNoLeftover)
{
    // A file last written long ago, moved under a leftover's name a moment
    // ago (the old file a save exchanged out, or what another program had
    // restored at the saved name, with its old time): unlocked and this
    // user's, it still isn't taken for one. Moved there long ago, it is.
    struct Case
    {
        const char* what;
        bool movedLongAgo;
    };
    const Case cases[] = { { "moved a moment ago", false }, { "moved long ago", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder folder;
        const auto backup = folder / "backup.vl", leftover = folder / leftoverName (0x30000000);
        ASSERT_TRUE (backup.replaceWithText ("a backup"));
        ASSERT_TRUE (backup.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2)));
        ASSERT_TRUE (backup.moveFileTo (leftover));

        std::optional<DatedLeftovers> movedLongAgo;
        if (c.movedLongAgo)
            movedLongAgo.emplace();
        removeStaleTemporaries (folder.get(), LeftoverSearch { { saveTemporaryPrefix, exportTemporaryPrefix } });
        EXPECT_EQ (leftover.existsAsFile(), ! c.movedLongAgo);
    }
}

TEST (LeftoverCleanUp, ACleanUpTakesAwayOnlyTheVeryLeftoverItJudged)
{
    if (! canPlayOtherUsers())
        GTEST_SKIP() << "needs root, to clean up as root and to play another user";

    // Root's clean-up has judged and locked its own leftover, and is about to
    // take it away; meanwhile the leftover goes (another program of root's
    // removes it) and another user puts a file of their own at its name, in
    // a folder everyone shares (as /tmp) or one the other user made for
    // others to write. That file stays, at its name, whole.
    const DatedLeftovers datedLeftovers;
    constexpr uid_t planter = otherSpareUser;
    struct Case
    {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner;
        bool nameTakenMeanwhile;
    };
    const Case cases[] = {
        { "a sticky folder everyone writes", 01777, 0, true },
        { "a folder the other user lets everyone write", 0777, planter, true },
        { "the same, where nothing happens meanwhile", 0777, planter, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder top;
        ::chmod (top.get().getFullPathName().toRawUTF8(), 0755);
        const auto shared = top / "shared";
        ASSERT_TRUE (shared.createDirectory().wasOk());
        ASSERT_EQ (::chown (shared.getFullPathName().toRawUTF8(), c.folderOwner, spareGroup), 0);
        ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), c.folderMode), 0);
        const auto name = leftoverName (0x40000000);
        ASSERT_TRUE (plantAs (0, shared, { name }));

        watchSaveMoments ([&] (SaveMoment moment)
        {
            if (moment != SaveMoment::clearing || ! c.nameTakenMeanwhile)
                return;
            shared.getChildFile (name).deleteFile();
            runAsUser (planter, spareGroup, {}, [&]
            {
                return shared.getChildFile (name).replaceWithText ("the other user's own file") ? std::string ("made")
                                                                                                 : std::string();
            });
        });
        removeStaleTemporaries (shared, LeftoverSearch { { saveTemporaryPrefix } });
        watchSaveMoments ({});

        struct stat info {};
        if (c.nameTakenMeanwhile)
        {
            ASSERT_EQ (::lstat (shared.getChildFile (name).getFullPathName().toRawUTF8(), &info), 0) << "the file stays";
            EXPECT_EQ (info.st_uid, planter);
            EXPECT_EQ (shared.getChildFile (name).loadFileAsString(), "the other user's own file");
        }
        else
        {
            EXPECT_FALSE (shared.getChildFile (name).exists()) << "root's own leftover goes";
        }
        EXPECT_EQ (shared.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), c.nameTakenMeanwhile ? 1 : 0)
            << "nothing else is left";
    }
}
