#include "storage/ShortTemporaryFile.h"

#include "storage/LeftoverCleanUp.h"
#include "storage/SaveCheck.h"
#include "storage/SafeFileWrite.h"
#include "storage/SaveTarget.h"
#include "support/DatedLeftovers.h"
#include "support/OtherProcessLock.h"
#include "support/ShareMount.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using vellora::test::ShareMount;
using vellora::test::TempFolder;

namespace
{
/** Creates a temporary file of ours under the given name, as a save or export does. */
ShortTemporaryFile createNamed (const juce::File& file)
{
    const auto prefix = file.getFileName().fromFirstOccurrenceOf (".", false, false).upToLastOccurrenceOf ("-", false, false);
    const auto number = (juce::uint32) file.getFileName().fromLastOccurrenceOf ("-", false, false)
                                                .upToFirstOccurrenceOf (".", false, false).getHexValue32();
    return createShortTemporaryFileBeside (file, prefix, [number] { return number; });
}

/** Dates a file back by an hour, as a writer stalled that long would leave it. */
void dateBackAnHour (const juce::File& file)
{
    file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
}
} // namespace

TEST (ShortTemporaryFile, NamesAreShortFreshAndOurOwn)
{
    TempFolder folder;
    const auto target = folder / (juce::String::repeatedString ("t", 251) + ".wav");

    const auto held = createShortTemporaryFileBeside (target, exportTemporaryPrefix);
    const auto& temp = held.file;
    EXPECT_EQ (temp.getParentDirectory(), folder.get());
    EXPECT_EQ (temp.getFileName().length(), 28);
    EXPECT_TRUE (temp.getFileName().startsWith (".vellora-export-"));
    EXPECT_TRUE (isShortTemporaryName (temp.getFileName(), exportTemporaryPrefix));
    EXPECT_FALSE (isShortTemporaryName (temp.getFileName(), saveTemporaryPrefix));
    EXPECT_TRUE (temp.existsAsFile()) << "created, so that no one else takes the name";
    EXPECT_EQ (temp.getSize(), 0);
    EXPECT_TRUE (held.lock.isHeldOn (temp)) << "locked for its writer from the start";
    EXPECT_EQ (AdvisoryFileLock (temp).getOutcome(), AdvisoryFileLock::Outcome::heldElsewhere);

    EXPECT_NE (createShortTemporaryFileBeside (target, exportTemporaryPrefix).file, temp) << "never the name of an existing file";
    EXPECT_EQ (createShortTemporaryFileBeside (folder / "gone/out.wav", exportTemporaryPrefix).file, juce::File());
}

TEST (ShortTemporaryFile, ANameThatIsTakenIsNeverUsedAndAnotherIsDrawn)
{
    TempFolder folder;
    const auto target = folder / "talk.vl";
    const auto named = [&] (const char* digits) { return folder / (juce::String (".vellora-save-") + digits + ".tmp"); };

    // Taken by a file of someone's, by a link leading nowhere (opening it
    // would create the file it leads to), and by a folder.
    ASSERT_TRUE (named ("00000001").replaceWithText ("someone's"));
    ASSERT_TRUE ((folder / "elsewhere").createSymbolicLink (named ("00000002"), true));
    ASSERT_TRUE (named ("00000003").createDirectory());

    std::vector<juce::uint32> drawn;
    const auto numbers = [&] (std::vector<juce::uint32> script)
    {
        return [&drawn, script, next = size_t { 0 }]() mutable
        {
            drawn.push_back (script[std::min (next++, script.size() - 1)]);
            return drawn.back();
        };
    };

    const auto first = createShortTemporaryFileBeside (target, saveTemporaryPrefix, numbers ({ 1, 2, 3, 0xabcdef12 })).file;
    EXPECT_EQ (first, named ("abcdef12"));
    EXPECT_EQ (drawn.size(), 4u);
    EXPECT_EQ (named ("00000001").loadFileAsString(), "someone's");
    EXPECT_FALSE ((folder / "elsewhere").exists()) << "nothing is created through a link";

    // Two saves that draw the same number never share one file.
    const auto second = createShortTemporaryFileBeside (target, saveTemporaryPrefix, numbers ({ 0xabcdef12, 7 })).file;
    EXPECT_EQ (second, named ("00000007"));

    // A folder where every name is taken ends the drawing, with nothing made.
    drawn.clear();
    EXPECT_EQ (createShortTemporaryFileBeside (target, saveTemporaryPrefix, numbers ({ 1 })).file, juce::File());
    EXPECT_GT (drawn.size(), 1u);
    EXPECT_LE (drawn.size(), 1000u);
}

TEST (ShortTemporaryFile, ThreadsCreatingAtOnceEachGetAFileOfTheirOwn)
{
    // As the project save, the memory writer and the export do, on their threads.
    TempFolder folder;
    constexpr int threads = 4, filesEach = 250;
    std::vector<std::vector<juce::File>> made (threads);
    {
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t)
            running.emplace_back ([&, t]
            {
                for (int i = 0; i < filesEach; ++i)
                    made[(size_t) t].push_back (createShortTemporaryFileBeside (folder / "talk.vl", saveTemporaryPrefix).file);
            });
        for (auto& t : running)
            t.join();
    }

    std::set<juce::String> names;
    for (const auto& files : made)
        for (const auto& f : files)
        {
            EXPECT_TRUE (f.existsAsFile());
            names.insert (f.getFileName());
        }
    EXPECT_EQ (names.size(), (size_t) (threads * filesEach));
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), threads * filesEach);
}

TEST (ShortTemporaryFile, OnlyOurOwnAbandonedTemporariesAreRemoved)
{
    const vellora::test::DatedLeftovers datedLeftovers;
    TempFolder folder;
    const auto now = juce::Time::getCurrentTime();
    const auto old = now - juce::RelativeTime::minutes (10), hourAgo = now - juce::RelativeTime::hours (1);

    // Who writes the file still: nobody, a save or export of this program,
    // the same on a network share (where the system grants its lock to this
    // program's clean-up too, as if it weren't held), or one of another
    // program (a second copy of Vellora) holding its lock, or an earlier
    // version of it holding the lock that version took.
    enum Holder
    {
        nobody,
        thisProgram,
        thisProgramOnAShare,
        otherProgram,
        earlierVersion
    };

    struct Case
    {
        const char* name;
        juce::Time modified;
        bool folder;
        Holder holder;
        bool removed;           // by a clean-up while the holder writes
        bool removedOnceLetGo;  // by the next clean-up once it has finished
    };

    const Case cases[] = {
        { ".vellora-export-0123abcd.tmp", old, false, nobody, true, true },
        { ".vellora-export-0123abce.tmp", now, false, nobody, false, false },   // still being written
        { ".vellora-export-0123abcf.tmp", old, false, thisProgram, false, true }, // writes stalled, or a clock behind
        { ".vellora-export-0123abd0.tmp", hourAgo, false, thisProgramOnAShare, false, true },
        { ".vellora-export-01234567.tmp", old, false, otherProgram, false, true },
        { ".vellora-export-01234568.tmp", old, false, earlierVersion, false, true },
        { ".vellora-export-0123ABCD.tmp", old, false, nobody, false, false },   // not a name we make
        { ".vellora-export-0123abc.tmp", old, false, nobody, false, false },
        { ".vellora-export-0123abcde.tmp", old, false, nobody, false, false },
        { "vellora-export-0123abcd.tmp", old, false, nobody, false, false },
        { ".vellora-save-0123abcd.tmp", old, false, nobody, false, false },     // another kind of ours
        { ".vellora-export-99990000.tmp", old, true, nobody, false, false },    // a folder
        { "take 3.wav", old, false, nobody, false, false },
    };

    std::vector<std::unique_ptr<AdvisoryFileLock>> ours;
    std::vector<ShortTemporaryFile> shared;
    std::vector<std::unique_ptr<vellora::test::OtherProcessLock>> theirs;
    for (const auto& c : cases)
    {
        const auto file = folder / c.name;
        if (c.holder == thisProgramOnAShare)
        {
            auto& held = shared.emplace_back (createNamed (file));
            ASSERT_EQ (held.file, file);
            held.lock.release();
            ASSERT_TRUE (file.appendText ("x")) << "written as its writer does, not replaced";
        }
        else
        {
            ASSERT_TRUE (c.folder ? file.createDirectory().wasOk() : file.replaceWithText ("x"));
        }
        if (c.holder == thisProgram)
            ASSERT_TRUE (ours.emplace_back (std::make_unique<AdvisoryFileLock> (file))->isHeld());
        if (c.holder == otherProgram || c.holder == earlierVersion)
        {
            const auto version = c.holder == otherProgram ? vellora::test::OtherProcessLock::Version::current
                                                          : vellora::test::OtherProcessLock::Version::earlier;
            ASSERT_TRUE (theirs.emplace_back (std::make_unique<vellora::test::OtherProcessLock> (file, version))
                             ->isHolding());
        }
        file.setLastModificationTime (c.modified);
    }

    removeStaleTemporaries (folder.get(), exportTemporaryPrefix, juce::RelativeTime::minutes (1));

    for (const auto& c : cases)
        EXPECT_EQ ((folder / c.name).exists(), ! c.removed) << c.name;

    ours.clear();
    shared.clear(); // done, and the file left behind
    theirs.clear();
    removeStaleTemporaries (folder.get(), exportTemporaryPrefix, juce::RelativeTime::minutes (1));

    for (const auto& c : cases)
        EXPECT_EQ ((folder / c.name).exists(), ! c.removedOnceLetGo) << c.name << ", let go";
}

TEST (ShortTemporaryFile, AWriterOfThisProgramIsKnownWhateverPathLeadsToItsFile)
{
    // The folder is reached by two paths (a link to it); a save writes
    // through one, and the next save or export cleans up through either.
    // Its lock is let go, as a share would grant it to this program anyway.
    const vellora::test::DatedLeftovers datedLeftovers;
    TempFolder folder;
    const auto real = folder / "real";
    const auto linked = folder / "linked";
    ASSERT_TRUE (real.createDirectory().wasOk());
    ASSERT_TRUE (real.createSymbolicLink (linked, true));

    struct Case
    {
        juce::File writesIn;
        juce::File cleansIn;
    };
    const Case cases[] = {
        { real, real },
        { linked, real },
        { real, linked },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.writesIn.getFileName() + " cleaned in " + c.cleansIn.getFileName());
        auto held = createShortTemporaryFileBeside (c.writesIn.getChildFile ("talk.vl"), saveTemporaryPrefix);
        ASSERT_TRUE (held.file.existsAsFile());
        held.lock.release();
        dateBackAnHour (held.file);
        const auto seen = c.cleansIn.getChildFile (held.file.getFileName());

        removeStaleTemporaries (c.cleansIn, saveTemporaryPrefix, abandonedTemporaryAge);
        EXPECT_TRUE (seen.existsAsFile());

        // Handed on to whoever finishes the write, the file stays known.
        std::vector<ShortTemporaryFile> handedOn;
        handedOn.push_back (std::move (held));
        ShortTemporaryFile last;
        last = std::move (handedOn.back());
        handedOn.clear();
        removeStaleTemporaries (c.cleansIn, saveTemporaryPrefix, abandonedTemporaryAge);
        EXPECT_TRUE (seen.existsAsFile()) << "moved with its writer";

        last = {};
        removeStaleTemporaries (c.cleansIn, saveTemporaryPrefix, abandonedTemporaryAge);
        EXPECT_FALSE (seen.exists()) << "left behind once its writer is done";
    }
}

TEST (ShortTemporaryFile, ACleanUpOnAnotherThreadNeverTakesAFileOfAWriterHere)
{
    // Saves on their threads, on a share where their locks keep no clean-up
    // of this program away, and a clean-up going on all the while on a
    // thread of its own, as the exports' does.
    const vellora::test::DatedLeftovers datedLeftovers;
    TempFolder folder;
    constexpr int writers = 3, filesEach = 40;

    std::mutex mutex;
    std::condition_variable changed;
    int passes = 0, writersDone = 0;

    std::thread cleaner ([&]
    {
        for (;;)
        {
            {
                const std::lock_guard<std::mutex> hold (mutex);
                if (writersDone == writers)
                    return;
            }
            removeStaleTemporaries (folder.get(), saveTemporaryPrefix, abandonedTemporaryAge);
            {
                const std::lock_guard<std::mutex> hold (mutex);
                ++passes;
            }
            changed.notify_all();
        }
    });

    std::atomic<int> created { 0 }, lost { 0 };
    std::vector<std::thread> running;
    for (int w = 0; w < writers; ++w)
        running.emplace_back ([&]
        {
            for (int i = 0; i < filesEach; ++i)
            {
                auto held = createShortTemporaryFileBeside (folder / "talk.vl", saveTemporaryPrefix);
                if (held.file.existsAsFile())
                    ++created;
                held.lock.release();
                dateBackAnHour (held.file);

                // Two passes more: the second began after the file looked old.
                {
                    std::unique_lock<std::mutex> hold (mutex);
                    const auto seen = passes;
                    changed.wait (hold, [&] { return passes >= seen + 2; });
                }
                if (! held.file.existsAsFile())
                    ++lost;

                // The last one is left behind, as a removal that failed leaves it.
                if (i < filesEach - 1)
                    held.file.deleteFile();
            }
            {
                const std::lock_guard<std::mutex> hold (mutex);
                ++writersDone;
            }
            changed.notify_all();
        });

    for (auto& t : running)
        t.join();
    cleaner.join();

    EXPECT_EQ (created.load(), writers * filesEach);
    EXPECT_EQ (lost.load(), 0);

    removeStaleTemporaries (folder.get(), saveTemporaryPrefix, abandonedTemporaryAge);
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 0) << "what the writers left goes once they are done";
}

TEST (ShortTemporaryFile, ASaveTakesALeftoverForAbandonedOnlyOnceItIsAnHourOld)
{
    // A writer stalled for minutes (a share, a laptop asleep mid-export)
    // keeps its file, even where its lock is not seen.
    const vellora::test::DatedLeftovers datedLeftovers;
    TempFolder folder;
    const auto now = juce::Time::getCurrentTime();

    struct Case
    {
        const char* name;
        juce::RelativeTime age;
        bool removed;
    };
    const Case cases[] = {
        { ".vellora-save-00000010.tmp", juce::RelativeTime::minutes (10), false },
        { ".vellora-save-00000050.tmp", juce::RelativeTime::minutes (50), false },
        { ".vellora-save-00000061.tmp", juce::RelativeTime::minutes (61), true },
        { ".vellora-export-00000120.tmp", juce::RelativeTime::hours (2), true },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE ((folder / c.name).replaceWithText ("part of a save"));
        (folder / c.name).setLastModificationTime (now - c.age);
    }

    ASSERT_TRUE (writeFileSafely (folder / "talk.vl", "the project"));
    removeStaleTemporaries (folder.get(), exportTemporaryPrefix, abandonedTemporaryAge); // as an export does

    for (const auto& c : cases)
        EXPECT_EQ ((folder / c.name).exists(), ! c.removed) << c.name;
}

TEST (ShortTemporaryFile, WhereAShareRefusesEveryLockASaveStillWorksAndLeavesNoTemporary)
{
    // A share whose lock manager is missing or refuses everyone: the lock
    // of a file the save has just created can't be held by anyone else, so
    // its refusal means only that there are no locks.
    const struct
    {
        int error;
        ShareMount::Rules rules;
    } shares[] = {
        { EACCES, ShareMount::Rules::smb },  { EAGAIN, ShareMount::Rules::smb },
        { ENOLCK, ShareMount::Rules::nfs },  { EOPNOTSUPP, ShareMount::Rules::nfs },
        { EINVAL, ShareMount::Rules::nfs },
    };

    for (const auto& share : shares)
    {
        SCOPED_TRACE (::strerrorname_np (share.error));
        ShareMount mount (share.rules, share.error);
        ASSERT_TRUE (mount.isMounted());
        const auto target = mount.folder().getChildFile ("talk.vl");

        for (int save = 0; save < 5; ++save)
        {
            juce::String whyNot;
            EXPECT_TRUE (writeFileSafely (target, "save " + juce::String (save), &whyNot)) << whyNot;
        }
        EXPECT_EQ (target.loadFileAsString(), "save 4");

        // A save that fails (a folder stands where the file should be)
        // leaves nothing either.
        const auto blocked = mount.folder().getChildFile ("blocked");
        ASSERT_TRUE (blocked.createDirectory().wasOk());
        EXPECT_FALSE (writeFileSafely (blocked, "text"));
        EXPECT_EQ (mount.backing().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
    }
}

TEST (ShortTemporaryFile, WhereNoLockCanBeTakenALeftoverIsRemovedOnlyOnceItIsADayOld)
{
    // Some shares answer that they have no locks, others refuse every lock
    // as if someone held it: the lock of the save's own new file, which no
    // one else can hold, tells the two apart from a writer's lock.
    const vellora::test::DatedLeftovers datedLeftovers;
    const auto now = juce::Time::getCurrentTime();
    const struct
    {
        int error;
        ShareMount::Rules rules;
    } shares[] = {
        { ENOLCK, ShareMount::Rules::nfs },
        { EOPNOTSUPP, ShareMount::Rules::nfs },
        { EINVAL, ShareMount::Rules::nfs },
        { EACCES, ShareMount::Rules::smb },
        { EAGAIN, ShareMount::Rules::smb },
    };

    for (const auto& share : shares)
    {
        SCOPED_TRACE (::strerrorname_np (share.error));
        ShareMount mount (share.rules, share.error);
        ASSERT_TRUE (mount.isMounted());
        const auto folder = mount.folder();

        const auto hoursOld = [&] (const char* name, int hours)
        {
            const auto file = folder.getChildFile (name);
            EXPECT_TRUE (file.replaceWithText ("part of a save"));
            file.setLastModificationTime (now - juce::RelativeTime::hours (hours));
            return file;
        };
        const auto twoHours = hoursOld (".vellora-save-00000002.tmp", 2);
        const auto dayLessAnHour = hoursOld (".vellora-save-00000023.tmp", 23);
        const auto dayAndAHour = hoursOld (".vellora-save-00000025.tmp", 25);

        // A writer of this program stalled for over a day still keeps its file.
        auto stalled = createShortTemporaryFileBeside (folder.getChildFile ("talk.wav"), saveTemporaryPrefix);
        ASSERT_TRUE (stalled.file.existsAsFile());
        EXPECT_FALSE (stalled.lock.isHeld());
        EXPECT_TRUE (stalled.locksRefused);
        stalled.file.setLastModificationTime (now - juce::RelativeTime::hours (25));

        ASSERT_TRUE (writeFileSafely (folder.getChildFile ("talk.vl"), "the project"));

        EXPECT_TRUE (twoHours.existsAsFile());
        EXPECT_TRUE (dayLessAnHour.existsAsFile());
        EXPECT_FALSE (dayAndAHour.existsAsFile());
        EXPECT_TRUE (stalled.file.existsAsFile());
    }

    // Where locks work, a refusal is a writer's: its file stays however old.
    ShareMount working (ShareMount::Rules::smb);
    ASSERT_TRUE (working.isMounted());
    const auto held = working.folder().getChildFile (".vellora-save-00000025.tmp");
    ASSERT_TRUE (held.replaceWithText ("part of a save"));
    held.setLastModificationTime (now - juce::RelativeTime::hours (25));
    vellora::test::OtherProcessLock writer (held);
    ASSERT_TRUE (writer.isHolding());
    ASSERT_TRUE (writeFileSafely (working.folder().getChildFile ("talk.vl"), "the project"));
    EXPECT_TRUE (held.existsAsFile());
}

TEST (ShortTemporaryFile, AWriterOnAnotherComputerWhoseLocksNeverMeetOursKeepsItsFileForAnHour)
{
    // Its lock is taken through a mount of its own, which a clean-up here
    // never sees: the file's age is the only guard.
    const vellora::test::DatedLeftovers datedLeftovers;
    ShareMount share (ShareMount::Rules::nfs);
    ASSERT_TRUE (share.isMounted());
    const auto there = share.mountAgain();
    ASSERT_NE (there, juce::File());

    const auto elsewhere = createShortTemporaryFileBeside (there.getChildFile ("talk.wav"), exportTemporaryPrefix);
    ASSERT_TRUE (elsewhere.lock.isHeld());
    const auto seenHere = share.folder().getChildFile (elsewhere.file.getFileName());
    ASSERT_TRUE (seenHere.existsAsFile());
    EXPECT_EQ (AdvisoryFileLock (seenHere).getOutcome(), AdvisoryFileLock::Outcome::held) << "the other computer's lock is unseen";

    const auto now = juce::Time::getCurrentTime();
    const auto saveHere = [&] { ASSERT_TRUE (writeFileSafely (share.folder().getChildFile ("talk.vl"), "the project")); };

    // Stalled 50 minutes (a share that hangs, a laptop asleep mid-export).
    seenHere.setLastModificationTime (now - juce::RelativeTime::minutes (50));
    saveHere();
    removeStaleTemporaries (share.folder(), exportTemporaryPrefix, abandonedTemporaryAge);
    EXPECT_TRUE (seenHere.existsAsFile());

    // Past the hour it counts as abandoned, and the writer, once back, is
    // told its file is gone rather than reporting a save it didn't make.
    seenHere.setLastModificationTime (now - juce::RelativeTime::minutes (61));
    removeStaleTemporaries (share.folder(), exportTemporaryPrefix, abandonedTemporaryAge);
    EXPECT_FALSE (seenHere.exists());
    EXPECT_NE (checkBeforeMove (elsewhere, findSaveTarget (there.getChildFile ("talk.wav")), 0).whyNot, juce::String());
    EXPECT_FALSE (there.getChildFile ("talk.wav").exists());
}
