// The test file system that plays the network shares' rules: what the tests of
// saves on a share rely on, seen through the system calls a program makes.

#include "support/ShareMount.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using vellora::test::ShareMount;

namespace
{
/** A descriptor closed at the end of the scope. */
struct Descriptor
{
    explicit Descriptor (const juce::File& file, int flags)
        : fd (::open (file.getFullPathName().toRawUTF8(), flags | O_CLOEXEC, 0644)) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    int fd;
};

/** The error of a call that returns -1 on failure; 0 when it succeeded. */
int errorOf (long result)
{
    return result < 0 ? errno : 0;
}

int lockByte (int fd, short type, off_t at)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    return errorOf (::fcntl (fd, F_OFD_SETLK, &lock));
}

/** A lock of the whole file through one of the kernel's lock calls. */
int lockWhole (int fd, int command, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return errorOf (::fcntl (fd, command, &lock));
}

/** What a test of a lock of the whole file reports: F_UNLCK when nothing stands in the way. */
short lockInTheWay (int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl (fd, F_OFD_GETLK, &lock) == 0 ? lock.l_type : (short) -1;
}

/** The kernel's ways of taking an exclusive lock, as a program calls them. */
struct LockCall
{
    const char* name;
    int (*take) (int fd); // the errno, 0 when the lock was taken
};

constexpr LockCall exclusiveLocks[] {
    { "F_SETLK", [] (int fd) { return lockWhole (fd, F_SETLK, F_WRLCK); } },
    { "F_OFD_SETLK", [] (int fd) { return lockWhole (fd, F_OFD_SETLK, F_WRLCK); } },
    { "flock", [] (int fd) { return errorOf (::flock (fd, LOCK_EX | LOCK_NB)); } },
};

juce::File fileWithBytes (const juce::File& folder)
{
    auto file = folder.getChildFile ("a.bin");
    file.replaceWithText ("0123456789");
    return file;
}
} // namespace

TEST (ShareMountTest, SmbLocksAreMandatoryForEveryOtherOpenFile)
{
    ShareMount share (ShareMount::Rules::smb);
    ASSERT_TRUE (share.isMounted());
    const auto file = fileWithBytes (share.folder());

    Descriptor locker (file, O_RDWR), other (file, O_RDWR);
    ASSERT_GE (locker.fd, 0);
    ASSERT_GE (other.fd, 0);
    char byte = 0;

    // A whole-file flock(): the holder reads and writes, nobody else does.
    ASSERT_EQ (errorOf (::flock (locker.fd, LOCK_EX | LOCK_NB)), 0);
    EXPECT_EQ (errorOf (::pread (locker.fd, &byte, 1, 3)), 0);
    EXPECT_EQ (errorOf (::pwrite (locker.fd, "x", 1, 3)), 0);
    EXPECT_EQ (errorOf (::pread (other.fd, &byte, 1, 3)), EACCES);
    EXPECT_EQ (errorOf (::pwrite (other.fd, "x", 1, 3)), EACCES);
    EXPECT_EQ (errorOf (::flock (other.fd, LOCK_EX | LOCK_NB)), EWOULDBLOCK);
    ASSERT_EQ (errorOf (::flock (locker.fd, LOCK_UN)), 0);
    EXPECT_EQ (errorOf (::pread (other.fd, &byte, 1, 3)), 0);

    // A range lock stops only the bytes it covers.
    ASSERT_EQ (lockByte (locker.fd, F_WRLCK, 5), 0);
    EXPECT_EQ (errorOf (::pread (other.fd, &byte, 1, 5)), EACCES);
    EXPECT_EQ (errorOf (::pread (other.fd, &byte, 1, 4)), 0);
    EXPECT_EQ (errorOf (::pwrite (other.fd, "y", 1, 6)), 0);
    EXPECT_EQ (lockByte (other.fd, F_WRLCK, 5), EAGAIN);

    // Closing the holder lets its locks go.
    ::close (locker.fd);
    locker.fd = -1;
    EXPECT_EQ (errorOf (::pread (other.fd, &byte, 1, 5)), 0);
    EXPECT_EQ (lockByte (other.fd, F_WRLCK, 5), 0);
}

TEST (ShareMountTest, NfsRefusesAnExclusiveFlockOnAReadOnlyDescriptor)
{
    ShareMount share (ShareMount::Rules::nfs);
    ASSERT_TRUE (share.isMounted());
    const auto file = fileWithBytes (share.folder());

    Descriptor reading (file, O_RDONLY), writing (file, O_RDWR), other (file, O_RDWR);
    EXPECT_EQ (errorOf (::flock (reading.fd, LOCK_EX | LOCK_NB)), EBADF);
    EXPECT_EQ (errorOf (::flock (reading.fd, LOCK_SH | LOCK_NB)), 0);
    ASSERT_EQ (errorOf (::flock (reading.fd, LOCK_UN)), 0);

    ASSERT_EQ (errorOf (::flock (writing.fd, LOCK_EX | LOCK_NB)), 0);
    EXPECT_EQ (errorOf (::flock (other.fd, LOCK_EX | LOCK_NB)), EWOULDBLOCK);
    EXPECT_EQ (lockByte (other.fd, F_WRLCK, 1000), EAGAIN) << "flock() is a whole-file record lock there";
    EXPECT_EQ (lockByte (writing.fd, F_WRLCK, 1000), 0) << "of the open file, as its own record locks are";

    // Advisory: the others still read and write.
    char byte = 0;
    EXPECT_EQ (errorOf (::pread (other.fd, &byte, 1, 0)), 0);
    EXPECT_EQ (errorOf (::pwrite (other.fd, "z", 1, 0)), 0);
}

TEST (ShareMountTest, NfsLetsALockGoWithItsOpenFileOrItsProgramsClose)
{
    // An open file's lock lives until that open file is closed, whatever
    // else is closed; a program's record lock ends at any close of the file
    // by that program, as the kernel's own locks do.
    ShareMount share (ShareMount::Rules::nfs);
    ASSERT_TRUE (share.isMounted());
    const auto file = fileWithBytes (share.folder());

    {
        Descriptor holder (file, O_RDWR), other (file, O_RDWR);
        ASSERT_EQ (lockByte (holder.fd, F_WRLCK, 7), 0);
        {
            Descriptor closedMeanwhile (file, O_RDONLY);
        }
        EXPECT_EQ (lockByte (other.fd, F_WRLCK, 7), EAGAIN) << "another close lets an open file's lock stay";
    }
    Descriptor after (file, O_RDWR);
    EXPECT_EQ (lockByte (after.fd, F_WRLCK, 7), 0) << "gone with its open file";
    ASSERT_EQ (lockByte (after.fd, F_UNLCK, 7), 0);

    Descriptor program (file, O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 9;
    lock.l_len = 1;
    ASSERT_EQ (errorOf (::fcntl (program.fd, F_SETLK, &lock)), 0);
    EXPECT_EQ (lockByte (after.fd, F_WRLCK, 9), EAGAIN);
    {
        Descriptor closedMeanwhile (file, O_RDONLY);
    }
    EXPECT_EQ (lockByte (after.fd, F_WRLCK, 9), 0) << "a program's lock ends at any close of the file";
}

TEST (ShareMountTest, FlockAndRecordLocksMeetOnlyWhereTheShareMakesThemOne)
{
    // On a local disk a lock of the whole file (flock()) and a record lock
    // are two kinds that never stand in each other's way; SMB and NFS
    // clients carry out flock() as a record lock of the whole file.
    const struct
    {
        const char* what;
        ShareMount::Rules rules;
        int flockAnswer;
    } shares[] = {
        { "as on a local disk", ShareMount::Rules::exchange, 0 },
        { "SMB", ShareMount::Rules::smb, EWOULDBLOCK },
        { "NFS", ShareMount::Rules::nfs, EWOULDBLOCK },
    };

    for (const auto& share : shares)
    {
        SCOPED_TRACE (share.what);
        ShareMount mount (share.rules);
        ASSERT_TRUE (mount.isMounted());
        const auto file = fileWithBytes (mount.folder());
        Descriptor recordLocked (file, O_RDWR), flocked (file, O_RDWR);
        ASSERT_EQ (lockByte (recordLocked.fd, F_WRLCK, 9), 0);
        EXPECT_EQ (errorOf (::flock (flocked.fd, LOCK_EX | LOCK_NB)), share.flockAnswer);
    }
}

TEST (ShareMountTest, NoReplaceRefusesEveryWayOfPuttingAFileOverAnother)
{
    ShareMount share (ShareMount::Rules::noReplace);
    ASSERT_TRUE (share.isMounted());
    const auto old = share.folder().getChildFile ("old.txt");
    const auto fresh = share.folder().getChildFile ("new.txt");
    ASSERT_TRUE (old.replaceWithText ("old"));
    ASSERT_TRUE (fresh.replaceWithText ("new"));
    const auto from = fresh.getFullPathName(), to = old.getFullPathName();

    EXPECT_EQ (errorOf (::rename (from.toRawUTF8(), to.toRawUTF8())), EEXIST);
    EXPECT_EQ (errorOf (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_EXCHANGE)),
               EINVAL);
    EXPECT_EQ (errorOf (::link (from.toRawUTF8(), share.folder().getChildFile ("link").getFullPathName().toRawUTF8())),
               EPERM);
    EXPECT_EQ (old.loadFileAsString(), "old");

    // A rename to a free name works, with or without the flag that forbids replacing.
    const auto free = share.folder().getChildFile ("free.txt").getFullPathName();
    EXPECT_EQ (errorOf (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, free.toRawUTF8(), RENAME_NOREPLACE)), 0);
    EXPECT_EQ (share.backing().getChildFile ("free.txt").loadFileAsString(), "new");
}

TEST (ShareMountTest, NumberedGivesEachNameOfAFileANumberOfItsOwnAndTakesNoRenameFlag)
{
    ShareMount share (ShareMount::Rules::numbered);
    ASSERT_TRUE (share.isMounted());
    const auto first = share.folder().getChildFile ("first.txt");
    ASSERT_TRUE (first.replaceWithText ("one file"));
    const auto firstPath = first.getFullPathName(), secondPath = share.folder().getChildFile ("second.txt").getFullPathName();
    const auto numberOf = [] (const juce::String& path)
    {
        struct stat info {};
        return ::lstat (path.toRawUTF8(), &info) == 0 ? info.st_ino : (ino_t) 0;
    };

    ASSERT_EQ (errorOf (::link (firstPath.toRawUTF8(), secondPath.toRawUTF8())), 0);
    const auto firstNumber = numberOf (firstPath), secondNumber = numberOf (secondPath);
    EXPECT_NE (firstNumber, 0u);
    EXPECT_NE (secondNumber, firstNumber) << "each name of the file shows a number of its own";
    EXPECT_EQ (numberOf (firstPath), firstNumber) << "and keeps it";
    struct stat backingFirst {}, backingSecond {};
    ASSERT_EQ (::lstat (share.backing().getChildFile ("first.txt").getFullPathName().toRawUTF8(), &backingFirst), 0);
    ASSERT_EQ (::lstat (share.backing().getChildFile ("second.txt").getFullPathName().toRawUTF8(), &backingSecond), 0);
    EXPECT_EQ (backingFirst.st_ino, backingSecond.st_ino) << "while they are one file";

    // A rename carries the name's number along; a rename with any flag is refused.
    const auto thirdPath = share.folder().getChildFile ("third.txt").getFullPathName();
    EXPECT_EQ (errorOf (::renameat2 (AT_FDCWD, secondPath.toRawUTF8(), AT_FDCWD, thirdPath.toRawUTF8(), RENAME_NOREPLACE)),
               EINVAL);
    EXPECT_EQ (errorOf (::renameat2 (AT_FDCWD, firstPath.toRawUTF8(), AT_FDCWD, secondPath.toRawUTF8(), RENAME_EXCHANGE)),
               EINVAL);
    ASSERT_EQ (errorOf (::rename (secondPath.toRawUTF8(), thirdPath.toRawUTF8())), 0);
    EXPECT_EQ (numberOf (thirdPath), secondNumber);
}

TEST (ShareMountTest, AShareWithoutLocksAnswersEveryLockWithItsError)
{
    // The kernel hands the share's answer to the caller unchanged, whichever
    // call asked, a blocking one included, except that it refuses a record
    // lock for writing on a read-only descriptor itself (EBADF) without
    // asking. Letting go of a lock succeeds, and the files themselves are
    // read and written as ever.
    const struct
    {
        LockCall call;
        bool needsWriting; // the kernel's own EBADF on a read-only descriptor
    } everyLock[] {
        { { "F_SETLK", [] (int fd) { return lockWhole (fd, F_SETLK, F_WRLCK); } }, true },
        { { "F_SETLKW shared", [] (int fd) { return lockWhole (fd, F_SETLKW, F_RDLCK); } }, false },
        { { "F_OFD_SETLK", [] (int fd) { return lockWhole (fd, F_OFD_SETLK, F_WRLCK); } }, true },
        { { "F_OFD_SETLKW", [] (int fd) { return lockWhole (fd, F_OFD_SETLKW, F_WRLCK); } }, true },
        { { "F_GETLK", [] (int fd) { return lockWhole (fd, F_GETLK, F_WRLCK); } }, false },
        { { "F_OFD_GETLK", [] (int fd) { return lockWhole (fd, F_OFD_GETLK, F_WRLCK); } }, false },
        { { "flock LOCK_EX|LOCK_NB", [] (int fd) { return errorOf (::flock (fd, LOCK_EX | LOCK_NB)); } }, false },
        { { "flock LOCK_SH", [] (int fd) { return errorOf (::flock (fd, LOCK_SH)); } }, false },
    };
    constexpr LockCall everyUnlock[] {
        { "F_SETLK F_UNLCK", [] (int fd) { return lockWhole (fd, F_SETLK, F_UNLCK); } },
        { "F_OFD_SETLK F_UNLCK", [] (int fd) { return lockWhole (fd, F_OFD_SETLK, F_UNLCK); } },
        { "flock LOCK_UN", [] (int fd) { return errorOf (::flock (fd, LOCK_UN)); } },
    };
    const struct
    {
        int error;
        ShareMount::Rules rules;
    } shares[] {
        { EACCES, ShareMount::Rules::smb },     { EAGAIN, ShareMount::Rules::smb },
        { ENOLCK, ShareMount::Rules::nfs },     { EOPNOTSUPP, ShareMount::Rules::nfs },
        { EINVAL, ShareMount::Rules::noReplace },
    };

    for (const auto& share : shares)
    {
        SCOPED_TRACE (std::string ("answering ") + ::strerrorname_np (share.error));
        ShareMount mount (share.rules, share.error);
        ASSERT_TRUE (mount.isMounted());
        const auto file = fileWithBytes (mount.folder());
        Descriptor reading (file, O_RDONLY), writing (file, O_RDWR);
        ASSERT_GE (reading.fd, 0);
        ASSERT_GE (writing.fd, 0);

        for (const auto& [call, needsWriting] : everyLock)
        {
            EXPECT_EQ (call.take (writing.fd), share.error) << call.name;
            EXPECT_EQ (call.take (reading.fd), needsWriting ? EBADF : share.error)
                << call.name << " on a read-only descriptor";
        }
        for (const auto& call : everyUnlock)
            EXPECT_EQ (call.take (writing.fd), 0) << call.name;

        char byte = 0;
        EXPECT_EQ (errorOf (::pwrite (writing.fd, "x", 1, 3)), 0);
        EXPECT_EQ (::pread (reading.fd, &byte, 1, 3), 1);
        EXPECT_EQ (byte, 'x');
    }
}

TEST (ShareMountTest, WithProbedTestsAShareWithoutLocksSaysTheRangeAskedIsHeld)
{
    // As Linux's SMB client tests a lock on a server that refuses every
    // lock: no error, but a lock for writing over just the range asked,
    // whatever that range; taking a lock still fails with the share's error.
    for (const auto error : { EACCES, EAGAIN })
    {
        SCOPED_TRACE (::strerrorname_np (error));
        ShareMount mount (ShareMount::Rules::smb, error, true);
        ASSERT_TRUE (mount.isMounted());
        const auto file = mount.folder().getChildFile ("file.txt");
        ASSERT_TRUE (file.replaceWithText ("bytes"));
        Descriptor writing (file, O_RDWR);
        ASSERT_GE (writing.fd, 0);

        EXPECT_EQ (lockByte (writing.fd, F_WRLCK, 7), error);
        for (const auto command : { F_GETLK, F_OFD_GETLK })
            for (const off_t at : { (off_t) 0, (off_t) 7, (off_t) 0x7ffffffffffffffe })
            {
                struct flock asked {};
                asked.l_type = F_WRLCK;
                asked.l_whence = SEEK_SET;
                asked.l_start = at;
                asked.l_len = 1;
                ASSERT_EQ (errorOf (::fcntl (writing.fd, command, &asked)), 0);
                EXPECT_EQ (asked.l_type, F_WRLCK);
                EXPECT_EQ (asked.l_start, at);
                EXPECT_EQ (asked.l_len, 1);
            }
        EXPECT_EQ (lockWhole (writing.fd, F_OFD_SETLK, F_UNLCK), 0);
    }
}

TEST (ShareMountTest, TwoMountsOfOneShareNeverSeeEachOthersLocks)
{
    // Two computers whose lock managers don't talk: a lock taken through one
    // mount stops another open file there, and nothing through the other.
    for (const auto rules : { ShareMount::Rules::smb, ShareMount::Rules::nfs })
    {
        SCOPED_TRACE (rules == ShareMount::Rules::smb ? "smb" : "nfs");
        ShareMount share (rules);
        ASSERT_TRUE (share.isMounted());
        const auto there = share.mountAgain();
        ASSERT_NE (there, juce::File());

        for (const auto& lock : exclusiveLocks)
        {
            SCOPED_TRACE (lock.name);
            // A file of its own: the share hears of a close only after close() returns.
            const auto file = share.folder().getChildFile (juce::String (lock.name) + ".bin");
            ASSERT_TRUE (file.replaceWithText ("0123456789"));
            Descriptor holder (file, O_RDWR), neighbour (file, O_RDWR);
            Descriptor elsewhere (there.getChildFile (file.getFileName()), O_RDWR);
            ASSERT_GE (elsewhere.fd, 0);

            ASSERT_EQ (lock.take (holder.fd), 0);
            EXPECT_EQ (lockInTheWay (neighbour.fd), F_WRLCK);
            EXPECT_EQ (lockByte (neighbour.fd, F_WRLCK, 0), EAGAIN);

            EXPECT_EQ (lockInTheWay (elsewhere.fd), F_UNLCK);
            EXPECT_EQ (lock.take (elsewhere.fd), 0);
            char byte = 0;
            EXPECT_EQ (::pread (elsewhere.fd, &byte, 1, 0), 1) << "not even a mandatory lock reaches across";
        }
    }
}

TEST (ShareMountTest, WhatOneMountDoesIsSeenAtOnceThroughTheOther)
{
    // Another computer that keeps the file open sees each change at once,
    // through the descriptor it had before: no page, size, time or name is
    // kept by either mount.
    ShareMount share (ShareMount::Rules::smb);
    ASSERT_TRUE (share.isMounted());
    const auto there = share.mountAgain();
    ASSERT_NE (there, juce::File());

    const auto writeThrough = [] (const juce::File& file, const std::string& text)
    {
        Descriptor out (file, O_WRONLY | O_CREAT | O_TRUNC);
        size_t done = 0;
        while (out.fd >= 0 && done < text.size())
        {
            const auto n = ::write (out.fd, text.data() + done, text.size() - done);
            if (n <= 0)
                return false;
            done += (size_t) n;
        }
        return out.fd >= 0;
    };
    // To the end of the file, whatever size was seen last.
    const auto readWhole = [] (int fd)
    {
        std::string text;
        char buffer[65536];
        for (ssize_t n; (n = ::pread (fd, buffer, sizeof (buffer), (off_t) text.size())) > 0;)
            text.append (buffer, (size_t) n);
        return text;
    };
    const auto sizeAndTime = [] (const struct stat& info)
    {
        return std::make_tuple (info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    };
    const auto statOf = [] (int fd)
    {
        struct stat info {};
        ::fstat (fd, &info);
        return info;
    };
    const auto onDisk = [&] (const char* name)
    {
        struct stat info {};
        ::stat (share.backing().getChildFile (name).getFullPathName().toRawUTF8(), &info);
        return sizeAndTime (info);
    };

    // Larger than any one write or read the kernel passes on.
    std::string large (300000, 0);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = (char) ((i * 7 + i / 251) & 0xff);

    const auto here = share.folder().getChildFile ("take.wav");
    const auto seen = there.getChildFile ("take.wav");

    ASSERT_TRUE (writeThrough (here, large));
    Descriptor watcher (seen, O_RDONLY);
    ASSERT_GE (watcher.fd, 0);
    EXPECT_EQ (readWhole (watcher.fd), large);
    EXPECT_EQ (sizeAndTime (statOf (watcher.fd)), onDisk ("take.wav"));

    // Bytes changed in place within one tick of the clock leave the size
    // and the time as they were: only reading them again shows the change.
    {
        Descriptor writer (here, O_WRONLY);
        const auto before = statOf (writer.fd);
        ASSERT_EQ (::pwrite (writer.fd, "changed", 7, 1000), 7);
        const struct timespec same[2] { before.st_atim, before.st_mtim };
        ASSERT_EQ (errorOf (::futimens (writer.fd, same)), 0);
    }
    EXPECT_EQ (readWhole (watcher.fd), large.substr (0, 1000) + "changed" + large.substr (1007));

    ASSERT_TRUE (writeThrough (here, "short"));
    EXPECT_EQ (readWhole (watcher.fd), "short");
    EXPECT_EQ (sizeAndTime (statOf (watcher.fd)), onDisk ("take.wav"));

    const struct timespec past[2] { { 1000000000, 123456789 }, { 1000000000, 123456789 } };
    ASSERT_EQ (errorOf (::utimensat (AT_FDCWD, here.getFullPathName().toRawUTF8(), past, 0)), 0);
    EXPECT_EQ (sizeAndTime (statOf (watcher.fd)), std::make_tuple ((off_t) 5, (time_t) 1000000000, 123456789L));

    ASSERT_TRUE (writeThrough (seen, large));
    Descriptor back (here, O_RDONLY);
    EXPECT_EQ (readWhole (back.fd), large) << "and the other way";

    // A name looked for and missing through one mount appears there once
    // the other renames a file to it; the old name is gone at once.
    const auto renamed = there.getChildFile ("take-1.wav");
    ASSERT_FALSE (renamed.exists());
    ASSERT_EQ (errorOf (::rename (here.getFullPathName().toRawUTF8(),
                                  share.folder().getChildFile ("take-1.wav").getFullPathName().toRawUTF8())),
               0);
    EXPECT_FALSE (seen.exists());
    ASSERT_TRUE (renamed.existsAsFile());
    EXPECT_EQ (renamed.getSize(), (juce::int64) large.size());

    // A new file under a name the other mount knew is seen as the new file.
    ASSERT_TRUE (writeThrough (here, "new"));
    struct stat fresh {}, direct {};
    ASSERT_EQ (errorOf (::stat (seen.getFullPathName().toRawUTF8(), &fresh)), 0);
    ASSERT_EQ (errorOf (::stat (share.backing().getChildFile ("take.wav").getFullPathName().toRawUTF8(), &direct)), 0);
    EXPECT_EQ (fresh.st_ino, direct.st_ino);
    EXPECT_EQ (fresh.st_size, 3);
}

TEST (ShareMountTest, EveryReadThatMeetsABadStretchFailsUntilReadsWorkAgain)
{
    // As a card with a bad stretch, or a drive pulled out while a recording
    // is open: a read that reaches any of the bytes fails whole, through a
    // descriptor opened before as well as after, while other bytes, other
    // files and every write stay as ever.
    const struct
    {
        const char* what;
        off_t at;
        size_t size;
        bool meetsTheStretch; // [4096, 8192)
    } reads[] {
        { "before the stretch", 0, 4096, false },
        { "the stretch", 4096, 4096, true },
        { "across its start", 4000, 200, true },
        { "from its last byte on", 8191, 4096, true },
        { "just after it", 8192, 4096, false },
        { "on past the end of the file", 12288, 65536, false },
    };

    std::string bytes (16384, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (char) ((i * 13 + i / 4096) & 0xff);

    for (const auto rules : { ShareMount::Rules::smb, ShareMount::Rules::nfs })
    {
        SCOPED_TRACE (rules == ShareMount::Rules::smb ? "smb" : "nfs");
        ShareMount share (rules);
        ASSERT_TRUE (share.isMounted());
        const auto file = share.folder().getChildFile ("f.bin");
        const auto neighbour = share.folder().getChildFile ("g.bin");
        auto expected = bytes;

        // 0 when the read hands back the file's bytes, its errno when it fails, -1 for other bytes.
        const auto readOf = [&expected] (int fd, off_t at, size_t size)
        {
            std::string got (size, 0);
            const auto n = ::pread (fd, got.data(), size, at);
            if (n < 0)
                return errno;
            got.resize ((size_t) n);
            return got == expected.substr ((size_t) at, size) ? 0 : -1;
        };

        Descriptor writer (file, O_RDWR | O_CREAT | O_TRUNC);
        ASSERT_EQ (::pwrite (writer.fd, bytes.data(), bytes.size(), 0), (ssize_t) bytes.size());
        ASSERT_TRUE (neighbour.replaceWithData (bytes.data(), bytes.size()));
        Descriptor before (file, O_RDONLY), neighbourBefore (neighbour, O_RDONLY);
        ASSERT_GE (before.fd, 0);
        ASSERT_GE (neighbourBefore.fd, 0);
        for (const auto& read : reads)
            EXPECT_EQ (readOf (before.fd, read.at, read.size), 0) << read.what << ", written through the share";

        share.failReads ("f.bin", 4096, 8192);
        Descriptor after (file, O_RDONLY);
        ASSERT_GE (after.fd, 0);
        for (const auto& read : reads)
        {
            const auto answer = read.meetsTheStretch ? EIO : 0;
            EXPECT_EQ (readOf (before.fd, read.at, read.size), answer) << read.what << ", opened before";
            EXPECT_EQ (readOf (after.fd, read.at, read.size), answer) << read.what << ", opened after";
        }
        EXPECT_EQ (readOf (neighbourBefore.fd, 4096, 4096), 0) << "another file";
        ASSERT_EQ (::pwrite (writer.fd, "new", 3, 5000), 3) << "writes into the stretch work";
        expected.replace (5000, 3, "new");
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (share.backing().getChildFile ("f.bin").loadFileAsData (onDisk));
        ASSERT_EQ (onDisk.getSize(), bytes.size());
        EXPECT_EQ (std::string (static_cast<const char*> (onDisk.getData()) + 5000, 3), "new");

        share.readsWork();
        for (const auto& read : reads)
        {
            EXPECT_EQ (readOf (before.fd, read.at, read.size), 0) << read.what << ", once reads work again";
            EXPECT_EQ (readOf (after.fd, read.at, read.size), 0) << read.what << ", once reads work again";
        }

        // Only bytes a read hands back count: a stretch past the end of a
        // file that is still growing meets no read yet.
        const auto everything = std::numeric_limits<juce::int64>::max();
        share.failReads ("f.bin", (juce::int64) bytes.size() + 4096, everything);
        EXPECT_EQ (readOf (before.fd, 12288, 65536), 0) << "up to the end of the file";

        // A stretch to the end of the file, however long it grows.
        share.failReads ("f.bin", 8192, everything);
        EXPECT_EQ (readOf (before.fd, 0, 8192), 0);
        EXPECT_EQ (readOf (before.fd, 8191, 2), EIO);
        EXPECT_EQ (readOf (before.fd, 12288, 65536), EIO);
    }
}
