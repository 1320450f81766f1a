#include "storage/AdvisoryFileLock.h"

#include <utility>

#if JUCE_WINDOWS
    #include <windows.h>
#else
    #include <cerrno>
    #include <fcntl.h>
    #include <sys/file.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

namespace
{
#if JUCE_WINDOWS
// Windows locks byte ranges, and a locked byte can't be written through any
// other handle: the lock is on one byte far past the end of any real file,
// so that the writer's own stream is never stopped by it.
constexpr DWORD lockedByteHigh = 0x7fffffff;
constexpr DWORD lockedByteLow = 0xfffffffe;

bool sameFile (HANDLE handle, const juce::File& file)
{
    const auto other = CreateFileW (file.getFullPathName().toWideCharPointer(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (other == INVALID_HANDLE_VALUE)
        return false;

    BY_HANDLE_FILE_INFORMATION a {}, b {};
    const bool same = GetFileInformationByHandle (handle, &a) != 0 && GetFileInformationByHandle (other, &b) != 0
                   && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh
                   && a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle (other);
    return same;
}
#else
// The same byte as on Windows, so that copies of this program on either
// system see each other's locks on a shared file.
constexpr off_t lockedByte = 0x7ffffffffffffffe;

struct flock lockedRange (short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = lockedByte;
    range.l_len = 1;
    return range;
}

/** The answers of a file system that takes no locks of this kind at all. */
bool isNoLocksAnswer (int error)
{
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS;
}
#endif
} // namespace

AdvisoryFileLock::AdvisoryFileLock (const juce::File& file)
{
    if (file == juce::File())
        return;

   #if JUCE_WINDOWS
    // Shared in every way, so that the writer's stream, a move over the
    // target and a removal all go on as if the lock weren't there.
    const auto h = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;

    if (GetFileType (h) != FILE_TYPE_DISK
        || (GetFileAttributesW (file.getFullPathName().toWideCharPointer())
            & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
    {
        CloseHandle (h);
        return;
    }

    OVERLAPPED at {};
    at.Offset = lockedByteLow;
    at.OffsetHigh = lockedByteHigh;
    if (LockFileEx (h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) == 0)
    {
        const auto error = GetLastError();
        CloseHandle (h);
        outcome = (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) ? Outcome::heldElsewhere
                : error == ERROR_NOT_SUPPORTED                                   ? Outcome::noLocks
                                                                                 : Outcome::unavailable;
        return;
    }

    handle = h;
    outcome = Outcome::held;
   #else
    // Opening without blocking keeps a pipe put under the name from holding
    // us up; a descriptor open for writing, because a share may refuse an
    // exclusive lock through any other (NFS does).
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;

    lockOwned (fd);
   #endif
}

#if ! JUCE_WINDOWS
AdvisoryFileLock AdvisoryFileLock::through (int openDescriptor)
{
    AdvisoryFileLock lock;
    if (openDescriptor >= 0)
        if (const auto fd = ::fcntl (openDescriptor, F_DUPFD_CLOEXEC, 0); fd >= 0)
            lock.lockOwned (fd);
    return lock;
}

AdvisoryFileLock AdvisoryFileLock::at (int folder, const juce::String& name)
{
    AdvisoryFileLock lock;
    if (folder >= 0 && name.isNotEmpty())
        if (const auto fd = ::openat (folder, name.toRawUTF8(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); fd >= 0)
            lock.lockOwned (fd);
    return lock;
}

AdvisoryFileLock::OtherHolder AdvisoryFileLock::otherHolderOf (int openDescriptor)
{
    // Asked of the very byte such a lock covers: a lock of the whole file,
    // or of a range that holds it, is told apart by its range, and a lock
    // for reading (which anyone who may read the file can take) by its kind.
    auto range = lockedRange (F_WRLCK);
    int result = 0;
    do
        result = ::fcntl (openDescriptor, F_OFD_GETLK, &range);
    while (result != 0 && errno == EINTR);

    if (result != 0)
        return OtherHolder::otherLock;
    if (range.l_type == F_UNLCK)
        return OtherHolder::none;
    return range.l_type == F_WRLCK && range.l_start == lockedByte && range.l_len == 1 ? OtherHolder::lockOfThisKind
                                                                                     : OtherHolder::otherLock;
}

void AdvisoryFileLock::lockOwned (int fd)
{
    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return;
    }

    // An open-file-description lock belongs to this open of the file alone,
    // as on Windows: a second open in this same program is refused it, and
    // closing some other descriptor of the file leaves it in place (the
    // record locks of a whole process would do neither). It covers one byte
    // far past any data, because a network share may enforce locks on the
    // bytes they cover (SMB does) and would then stop the writer's own
    // stream and every read of the file.
    auto range = lockedRange (F_WRLCK);
    int result = 0;
    do
        result = ::fcntl (fd, F_OFD_SETLK, &range);
    while (result != 0 && errno == EINTR);

    if (result != 0)
    {
        const auto error = errno;
        ::close (fd);
        outcome = (error == EAGAIN || error == EACCES) ? Outcome::heldElsewhere
                : isNoLocksAnswer (error)              ? Outcome::noLocks
                                                       : Outcome::unavailable;
        return;
    }

    descriptor = fd;
    outcome = Outcome::held;
}
#endif

AdvisoryFileLock::~AdvisoryFileLock()
{
    release();
}

AdvisoryFileLock::AdvisoryFileLock (AdvisoryFileLock&& other) noexcept
{
    *this = std::move (other);
}

AdvisoryFileLock& AdvisoryFileLock::operator= (AdvisoryFileLock&& other) noexcept
{
    if (this != &other)
    {
        release();
       #if JUCE_WINDOWS
        handle = std::exchange (other.handle, nullptr);
       #else
        descriptor = std::exchange (other.descriptor, -1);
       #endif
        outcome = std::exchange (other.outcome, Outcome::unavailable);
    }
    return *this;
}

bool AdvisoryFileLock::isHeldOn (const juce::File& file) const
{
    if (! isHeld() || file == juce::File())
        return false;

   #if JUCE_WINDOWS
    return sameFile (handle, file);
   #else
    struct stat locked {}, named {};
    return ::fstat (descriptor, &locked) == 0
        && ::lstat (file.getFullPathName().toRawUTF8(), &named) == 0
        && locked.st_dev == named.st_dev
        && locked.st_ino == named.st_ino;
   #endif
}

#if ! JUCE_WINDOWS
bool AdvisoryFileLock::isHeldOn (int folder, const juce::String& name) const
{
    struct stat locked {}, named {};
    return isHeld() && name.isNotEmpty() && ::fstat (descriptor, &locked) == 0
        && ::fstatat (folder, name.toRawUTF8(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
}
#endif

bool AdvisoryFileLock::holdsWholeFileToo()
{
    if (! isHeld())
        return false;

   #if JUCE_WINDOWS
    return true; // every version locked the same far byte there
   #else
    // Taken through the lock's own descriptor and kept until it closes: on
    // a share whose flock() is a record lock of the open file (NFS), letting
    // it go by hand would let this object's own lock go with it.
    int result = 0;
    do
        result = ::flock (descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);

    // Refused only when someone holds it; where a file system has no such
    // locks, the lock already held decides.
    return result == 0 || errno != EWOULDBLOCK;
   #endif
}

void AdvisoryFileLock::release() noexcept
{
   #if JUCE_WINDOWS
    if (handle != nullptr)
        CloseHandle (std::exchange (handle, nullptr)); // closing the handle lets its locks go
   #else
    if (descriptor >= 0)
    {
        // Unlocked by hand first: the open file may live on in the writer's
        // own descriptor, and with it a lock that only its last close lets go.
        if (outcome == Outcome::held)
        {
            auto range = lockedRange (F_UNLCK);
            ::fcntl (descriptor, F_OFD_SETLK, &range);
        }
        ::close (std::exchange (descriptor, -1));
    }
   #endif
    outcome = Outcome::unavailable;
}
