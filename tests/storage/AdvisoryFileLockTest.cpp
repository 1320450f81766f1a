#include "storage/AdvisoryFileLock.h"

#include "support/OtherProcessLock.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using vellora::test::OtherProcessLock;
using vellora::test::TempFolder;
using Outcome = AdvisoryFileLock::Outcome;

TEST (AdvisoryFileLock, OneHolderAtATimeInThisProgramAndAnother)
{
    TempFolder folder;
    const auto file = folder / ".vellora-save-0a1b2c3d.tmp";
    ASSERT_TRUE (file.replaceWithText ("written"));

    {
        AdvisoryFileLock writer (file);
        ASSERT_EQ (writer.getOutcome(), Outcome::held);
        EXPECT_TRUE (writer.isHeldOn (file));
        EXPECT_EQ (AdvisoryFileLock (file).getOutcome(), Outcome::heldElsewhere) << "a second lock of this same program";

        // The writer's own stream, and anything else that opens and closes
        // the file here, leaves the lock where it is.
        {
            juce::FileOutputStream stream (file);
            ASSERT_TRUE (stream.openedOk());
            stream.writeText ("more", false, false, nullptr);
        }
        EXPECT_EQ (file.loadFileAsString(), "writtenmore") << "the lock stops no writes";
        EXPECT_EQ (AdvisoryFileLock (file).getOutcome(), Outcome::heldElsewhere) << "closing a stream lets nothing go";
        EXPECT_FALSE (OtherProcessLock (file).isHolding()) << "another program is refused too";

        // Moved over its target, the file is still the one held.
        const auto target = folder / "talk.vl";
        ASSERT_TRUE (file.moveFileTo (target));
        EXPECT_TRUE (writer.isHeldOn (target));
        EXPECT_FALSE (writer.isHeldOn (file)) << "nothing is at the old name";
        ASSERT_TRUE (target.moveFileTo (file));

        // A file put in its place under the same name is another file.
        ASSERT_TRUE (file.deleteFile());
        ASSERT_TRUE (file.replaceWithText ("someone else's"));
        EXPECT_FALSE (writer.isHeldOn (file));
        EXPECT_TRUE (writer.isHeld());
    }

    AdvisoryFileLock moved;
    {
        AdvisoryFileLock once (file);
        ASSERT_TRUE (once.isHeld()) << "let go with its writer";
        moved = std::move (once);
    }
    EXPECT_TRUE (moved.isHeldOn (file)) << "the lock moves with the object";
    moved.release();
    EXPECT_FALSE (moved.isHeld());

    OtherProcessLock other (file);
    ASSERT_TRUE (other.isHolding()) << "let go at release()";
    EXPECT_EQ (AdvisoryFileLock (file).getOutcome(), Outcome::heldElsewhere);
    other.release();
    EXPECT_EQ (AdvisoryFileLock (file).getOutcome(), Outcome::held) << "let go when that program ends";
}

TEST (AdvisoryFileLock, OnlyARegularFileCanBeLocked)
{
    TempFolder folder;
    ASSERT_TRUE ((folder / "file").replaceWithText ("x"));
    ASSERT_TRUE ((folder / "folder").createDirectory().wasOk());
    ASSERT_TRUE ((folder / "file").createSymbolicLink (folder / "link", true));
    ASSERT_EQ (::mkfifo ((folder / "pipe").getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        juce::File file;
        Outcome outcome;
    };
    const Case cases[] = {
        { folder / "file", Outcome::held },
        { folder / "missing", Outcome::unavailable },
        { folder / "folder", Outcome::unavailable },
        { folder / "link", Outcome::unavailable },  // not followed
        { folder / "pipe", Outcome::unavailable },  // and not waited on
        { juce::File(), Outcome::unavailable },
    };

    for (const auto& c : cases)
    {
        const AdvisoryFileLock lock (c.file);
        EXPECT_EQ (lock.getOutcome(), c.outcome) << c.file.getFullPathName();
        EXPECT_EQ (lock.isHeldOn (c.file), c.outcome == Outcome::held) << c.file.getFullPathName();
    }
}

TEST (AdvisoryFileLock, TheLockCoversNoByteAnyoneReadsOrWrites)
{
    // Where a file system enforces locks on the bytes they cover (a Windows
    // share does), a lock on the file's data would stop its own writer's
    // stream and every read of the file. The kernel, asked through another
    // open of the file, tells what the lock covers.
    TempFolder folder;
    const auto file = folder / ".vellora-export-0a1b2c3d.tmp";
    ASSERT_TRUE (file.replaceWithText ("written"));
    const AdvisoryFileLock writer (file);
    ASSERT_TRUE (writer.isHeld());

    const auto other = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
    ASSERT_GE (other, 0);
    const auto holder = [&] (off_t start, off_t length)
    {
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = start;
        range.l_len = length;
        return ::fcntl (other, F_OFD_GETLK, &range) == 0 ? range.l_type : -1;
    };

    constexpr off_t terabyte = (off_t) 1 << 40;
    EXPECT_EQ (holder (0, (off_t) 1 << 62), F_UNLCK) << "the first 4 EiB, where any file's data lies, are free";
    EXPECT_EQ (holder (terabyte, 1), F_UNLCK);
    EXPECT_EQ (holder (0, 0), F_WRLCK) << "the lock lies further on";
    ::close (other);
}
