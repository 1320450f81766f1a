// The test file system that plays the network shares' rules: what the tests of
// saves on a share rely on, seen through the system calls a program makes.

#include "support/ShareMount.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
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
