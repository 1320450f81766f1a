// A file system in user space for the tests: it shows a folder of the local
// disk under a mount point and carries out locks, reads, writes and renames
// the way Linux's clients of network shares do, so that saves and exports can
// be tried where users keep their shows.
//
//   vellora_share_fs RULES[:ERROR[:probed]] BACKING MOUNTPOINT [BADREADS]
//
// RULES is one of:
//   smb        A lock belongs to the open file that took it: flock() locks
//              the whole file, fcntl() and open-file-description locks their
//              range. The locks are mandatory: a read or a write through any
//              other open file that touches a byte locked by another open
//              file fails with EACCES (a shared lock stops only writes). Two
//              names can't be exchanged in one step (EINVAL).
//   nfs        Locks are advisory; flock() is a record lock of the whole
//              file owned by the open file, which conflicts with the record
//              locks of other owners, and an exclusive flock() needs a
//              descriptor open for writing (EBADF otherwise). A rename
//              takes no flag (EINVAL): neither an exchange of two names nor
//              a rename that keeps what is at the new name.
//   noreplace  Locks as on a local disk (flock() locks and record locks
//              never meet), but a rename over an existing file
//              fails with EEXIST, and neither an exchange of two names nor a
//              hard link can be made.
//   exchange   As noreplace, but two names can be exchanged in one step.
//   fixedmode  Locks and renames as on a local disk, but the server gives
//              every new file the mode 0644, whatever the client asks for,
//              and lets no client change a mode (chmod answers EPERM);
//              files made before keep the modes they have.
//   shortnames Locks and renames as on a local disk, but a name takes at
//              most 143 bytes, as in an encrypted home folder: statfs()
//              says so, and every longer name is refused with
//              ENAMETOOLONG, to look up as well as to make.
//   numbered   Locks as on a local disk, and renames as on NFS (no flag at
//              all: EINVAL), but a file is numbered by its name, as the
//              clients of shares over SSH number them: each name of a file
//              (a hard link) shows a number of its own, which a rename
//              carries to the new name.
//
// With :ERROR (an errno name such as EACCES, EAGAIN, ENOLCK, EOPNOTSUPP or
// EINVAL, or its number) the share takes no lock at all, as a server whose
// lock manager is missing or refuses everyone: every request to lock or to
// test a lock (fcntl() record locks, open-file-description locks, flock())
// is answered with that error, while letting go of a lock succeeds, since
// nothing is ever held. Rules otherwise stay as named. The kernel hands the
// answer to the caller unchanged, for blocking calls too (no EAGAIN becomes
// a wait); it refuses a record lock for writing through a read-only
// descriptor with EBADF itself, without asking.
//
// With :ERROR:probed, a test of a record lock (F_GETLK, F_OFD_GETLK) is
// answered instead as Linux's SMB client answers it: the client tries the
// lock on the server, and when the server refuses it, says that a lock for
// writing holds just the range asked. Every lock taken still fails with ERROR.
//
// With BADREADS (the path of a file outside the mount point, which need not
// exist) stretches of files can't be read, as a bad stretch of a card or a
// drive pulled out while a file is open: each line of that file, "NAME FROM
// TO", names a file by its path in the share (such as take.wav or
// Show/take.wav; after a rename, the new name counts) and its bytes
// [FROM, TO), TO as large as wished for "from FROM on". Every
// read that would hand back any of those bytes fails whole with EIO, through
// files opened before as well as after; other bytes read as ever, and writes
// are never refused. The file is read again for every read, so that a change
// counts from the next read on: replace it whole (write another file and
// rename it over), as a read may come at any time. No such file, or an empty
// one, means every read works.
//
// Locks live in this program alone: a second vellora_share_fs over the same
// backing folder is another computer whose locks this one never sees, while
// every file, name and time written through either is seen at once through
// the other.
//
// Every read and write reaches this program (no page cache), names and
// attributes are never cached, and file numbers are those of the backing
// folder (but under the numbered rules). It runs in the foreground, answers one request at a time and ends
// when it is unmounted, on SIGTERM, or when the process that started it ends.

#define FUSE_USE_VERSION 31

#include <fuse3/fuse.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace
{
enum class Rules
{
    smb,
    nfs,
    noReplace,
    exchange,
    fixedMode,
    shortNames,
    numbered
};

// The mode the fixedmode server gives every new file.
constexpr mode_t fixedNewFileMode = 0644;

// The most bytes a name takes under the shortnames rules.
constexpr size_t shortNameMax = 143;

Rules rules = Rules::smb;
std::string backing;
int lockError = 0; // the answer to every lock request; 0 where locks are taken
bool testsProbe = false; // with a lockError: a test of a lock says the range asked is held, as the SMB client says

/** The errors a share without locks is known to answer with, by name. */
struct NamedError
{
    const char* name;
    int error;
};

constexpr NamedError lockErrors[] {
    { "EACCES", EACCES }, { "EAGAIN", EAGAIN }, { "ENOLCK", ENOLCK }, { "EOPNOTSUPP", EOPNOTSUPP }, { "EINVAL", EINVAL },
};

// The kernel takes no error number from a file system at or above this.
constexpr int firstInvalidError = 512;

/** An errno by name or number; 0 when it names none. */
int parseError (const std::string& text)
{
    for (const auto& known : lockErrors)
        if (text == known.name)
            return known.error;

    char* end = nullptr;
    const auto number = std::strtol (text.c_str(), &end, 10);
    return end != text.c_str() && *end == 0 && number > 0 && number < firstInvalidError ? (int) number : 0;
}

std::string real (const char* path)
{
    return backing + path;
}

int fail()
{
    return -errno;
}

/** True when the last name of a path is longer than the rules allow. */
bool nameTooLong (const char* path)
{
    const auto* slash = std::strrchr (path, '/');
    return rules == Rules::shortNames && std::strlen (slash != nullptr ? slash + 1 : path) > shortNameMax;
}

//==============================================================================
// The stretches of files that can't be read: named in a file the tests
// write, read again for every read.
struct BadStretch
{
    std::string name; // the file's path in the share, without the leading slash
    off_t from = 0;
    off_t to = 0; // the first byte past the stretch
};

std::string badReadsFile; // empty where no stretch is ever bad
std::string badReadsText; // what the file held when last read
std::vector<BadStretch> badStretches;

/** A count of bytes in decimal, at most the largest offset; -1 when the text is none. */
off_t parseBytes (const std::string& text)
{
    if (text.empty() || text.find_first_not_of ("0123456789") != std::string::npos)
        return -1;
    const auto number = std::strtoull (text.c_str(), nullptr, 10); // ULLONG_MAX past it
    return number > (unsigned long long) LLONG_MAX ? (off_t) LLONG_MAX : (off_t) number;
}

/** Splits the last word off a line, dropping the spaces before it. */
std::string lastWord (std::string& line)
{
    const auto space = line.find_last_of (" \t");
    auto word = space == std::string::npos ? line : line.substr (space + 1);
    line.resize (space == std::string::npos ? 0 : space);
    while (! line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return word;
}

/** Takes the stretches from the file named at the start, when it changed since the last read. */
void readBadStretches()
{
    std::string text;
    if (const auto fd = ::open (badReadsFile.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0)
    {
        char buffer[4096];
        for (ssize_t n; (n = ::read (fd, buffer, sizeof (buffer))) > 0;)
            text.append (buffer, (size_t) n);
        ::close (fd);
    }
    if (text == badReadsText)
        return;
    badReadsText = text;
    badStretches.clear();

    size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find ('\n', start);
        if (end == std::string::npos)
            end = text.size();
        auto line = text.substr (start, end - start);
        start = end + 1;

        while (! line.empty() && std::strchr (" \t\r", line.back()) != nullptr)
            line.pop_back();
        if (line.empty())
            continue;

        const auto original = line;
        const auto to = parseBytes (lastWord (line));
        const auto from = parseBytes (lastWord (line));
        const auto name = line.substr (std::min (line.find_first_not_of (" \t/"), line.size()));
        if (from < 0 || to < 0 || name.empty())
        {
            std::fprintf (stderr, "vellora_share_fs: not NAME FROM TO in %s: %s\n", badReadsFile.c_str(), original.c_str());
            continue;
        }
        badStretches.push_back ({ name, from, to });
    }
}

/** True when a read of these bytes of the file at path meets a bad stretch. */
bool meetsBadStretch (const char* path, off_t offset, size_t size)
{
    if (badReadsFile.empty() || path == nullptr || size == 0)
        return false;

    readBadStretches();
    const auto end = offset + (off_t) size;
    for (const auto& stretch : badStretches)
        if (stretch.name == path + 1 && offset < stretch.to && stretch.from < end)
            return true;
    return false;
}

//==============================================================================
// The locks taken through this file system: a byte range of one file held by
// one owner, shared or exclusive.
struct Lock
{
    std::uint64_t owner = 0;
    off_t start = 0;
    off_t end = 0; // the last byte locked
    bool exclusive = false;
};

// By the backing file's number; one file may be open under several names.
std::map<ino_t, std::vector<Lock>> locks;

// The flock() locks where they are a kind of their own, as on a local disk:
// they never meet the record locks (all rules but smb and nfs).
std::map<ino_t, std::vector<Lock>> flocks;

/** True where flock() locks are a kind of their own, apart from record locks. */
bool flocksApart()
{
    return rules != Rules::smb && rules != Rules::nfs;
}

// What each open file was opened for, and which file it is.
struct OpenFile
{
    int fd = -1;
    int access = O_RDONLY;
    ino_t file = 0;
    std::vector<std::uint64_t> lockOwners; // the kernel's owners of the locks taken through it
};

std::map<std::uint64_t, OpenFile> openFiles; // by the descriptor handed to the kernel

const OpenFile* openFileOf (const fuse_file_info* fi)
{
    const auto found = openFiles.find (fi->fh);
    return found == openFiles.end() ? nullptr : &found->second;
}

bool overlaps (const Lock& lock, off_t start, off_t end)
{
    return lock.start <= end && start <= lock.end;
}

bool conflicts (const Lock& held, const Lock& wanted)
{
    return held.owner != wanted.owner && overlaps (held, wanted.start, wanted.end)
        && (held.exclusive || wanted.exclusive);
}

/** Takes a lock, or lets an owner's range go; false when another owner's lock stands in the way. */
bool setLock (ino_t file, Lock wanted, bool unlock, std::map<ino_t, std::vector<Lock>>& table = locks)
{
    auto& held = table[file];

    if (! unlock)
        for (const auto& lock : held)
            if (conflicts (lock, wanted))
                return false;

    // The owner's own locks over the range are replaced, as the kernel does:
    // what lies outside the range stays.
    std::vector<Lock> kept;
    for (const auto& lock : held)
    {
        if (lock.owner != wanted.owner || ! overlaps (lock, wanted.start, wanted.end))
        {
            kept.push_back (lock);
            continue;
        }
        if (lock.start < wanted.start)
            kept.push_back ({ lock.owner, lock.start, wanted.start - 1, lock.exclusive });
        if (lock.end > wanted.end)
            kept.push_back ({ lock.owner, wanted.end + 1, lock.end, lock.exclusive });
    }
    if (! unlock)
        kept.push_back (wanted);
    held = kept;
    return true;
}

void releaseLocksOf (ino_t file, std::uint64_t owner)
{
    for (auto* table : { &locks, &flocks })
    {
        auto& held = (*table)[file];
        std::vector<Lock> kept;
        for (const auto& lock : held)
            if (lock.owner != owner)
                kept.push_back (lock);
        held = kept;
    }
}

/** On a share whose locks are mandatory, whether an open file may read or write these bytes. */
bool mayTouch (const fuse_file_info* fi, off_t offset, size_t size, bool writing)
{
    if (rules != Rules::smb || size == 0)
        return true;

    const auto* open = openFileOf (fi);
    if (open == nullptr)
        return true;

    const auto end = offset + (off_t) size - 1;
    for (const auto& lock : locks[open->file])
        if (lock.owner != fi->fh && overlaps (lock, offset, end) && (lock.exclusive || writing))
            return false;
    return true;
}

//==============================================================================
int shareGetattr (const char* path, struct stat* info, fuse_file_info*)
{
    if (nameTooLong (path))
        return -ENAMETOOLONG;
    return ::lstat (real (path).c_str(), info) == 0 ? 0 : fail();
}

int shareReadlink (const char* path, char* buffer, size_t size)
{
    const auto n = ::readlink (real (path).c_str(), buffer, size - 1);
    if (n < 0)
        return fail();
    buffer[n] = 0;
    return 0;
}

int shareMknod (const char* path, mode_t mode, dev_t device)
{
    if (nameTooLong (path))
        return -ENAMETOOLONG;
    return ::mknod (real (path).c_str(), mode, device) == 0 ? 0 : fail();
}

int shareMkdir (const char* path, mode_t mode)
{
    if (nameTooLong (path))
        return -ENAMETOOLONG;
    return ::mkdir (real (path).c_str(), mode) == 0 ? 0 : fail();
}

int shareUnlink (const char* path)
{
    return ::unlink (real (path).c_str()) == 0 ? 0 : fail();
}

int shareRmdir (const char* path)
{
    return ::rmdir (real (path).c_str()) == 0 ? 0 : fail();
}

int shareSymlink (const char* target, const char* path)
{
    if (nameTooLong (path))
        return -ENAMETOOLONG;
    return ::symlink (target, real (path).c_str()) == 0 ? 0 : fail();
}

int shareRename (const char* from, const char* to, unsigned int flags)
{
    if (nameTooLong (to))
        return -ENAMETOOLONG;

    // The clients of network shares know no exchange of two names, and an
    // NFS client no rename with any flag at all.
    if ((rules == Rules::smb && (flags & RENAME_EXCHANGE) != 0) || ((rules == Rules::nfs || rules == Rules::numbered) && flags != 0))
        return -EINVAL;

    if (rules == Rules::noReplace || rules == Rules::exchange)
    {
        if ((flags & RENAME_EXCHANGE) != 0 && rules == Rules::noReplace)
            return -EINVAL;

        struct stat existing {};
        if ((flags & RENAME_EXCHANGE) == 0 && ::lstat (real (to).c_str(), &existing) == 0)
            return -EEXIST;
    }

    return ::renameat2 (AT_FDCWD, real (from).c_str(), AT_FDCWD, real (to).c_str(), flags) == 0 ? 0 : fail();
}

int shareLink (const char* from, const char* to)
{
    if (nameTooLong (to))
        return -ENAMETOOLONG;
    if (rules == Rules::noReplace || rules == Rules::exchange)
        return -EPERM;
    return ::link (real (from).c_str(), real (to).c_str()) == 0 ? 0 : fail();
}

int shareChmod (const char* path, mode_t mode, fuse_file_info*)
{
    if (rules == Rules::fixedMode)
        return -EPERM;
    return ::chmod (real (path).c_str(), mode) == 0 ? 0 : fail();
}

int shareChown (const char* path, uid_t user, gid_t group, fuse_file_info*)
{
    return ::lchown (real (path).c_str(), user, group) == 0 ? 0 : fail();
}

int shareTruncate (const char* path, off_t size, fuse_file_info* fi)
{
    if (fi != nullptr)
    {
        if (const auto* open = openFileOf (fi))
            return ::ftruncate (open->fd, size) == 0 ? 0 : fail();
    }
    return ::truncate (real (path).c_str(), size) == 0 ? 0 : fail();
}

int remember (int fd, int flags, fuse_file_info* fi)
{
    struct stat info {};
    if (::fstat (fd, &info) != 0)
    {
        const auto error = errno;
        ::close (fd);
        return -error;
    }

    fi->fh = (std::uint64_t) fd;
    fi->direct_io = 1;
    openFiles[fi->fh] = { fd, flags & O_ACCMODE, info.st_ino, {} };
    return 0;
}

int shareOpen (const char* path, fuse_file_info* fi)
{
    const auto fd = ::open (real (path).c_str(), fi->flags & ~O_NOFOLLOW);
    return fd < 0 ? fail() : remember (fd, fi->flags, fi);
}

int shareCreate (const char* path, mode_t mode, fuse_file_info* fi)
{
    if (nameTooLong (path))
        return -ENAMETOOLONG;
    const auto fd = ::open (real (path).c_str(), fi->flags | O_CREAT, rules == Rules::fixedMode ? fixedNewFileMode : mode);
    if (fd >= 0 && rules == Rules::fixedMode)
        ::fchmod (fd, fixedNewFileMode); // whatever the server's own umask
    return fd < 0 ? fail() : remember (fd, fi->flags, fi);
}

int shareRead (const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* fi)
{
    if (! mayTouch (fi, offset, size, false))
        return -EACCES;
    const auto n = ::pread ((int) fi->fh, buffer, size, offset);
    if (n < 0)
        return fail();

    // A bad stretch spoils the whole read that reaches it, but only bytes
    // the file has: a read past its end meets nothing.
    return meetsBadStretch (path, offset, (size_t) n) ? -EIO : (int) n;
}

int shareWrite (const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi)
{
    if (! mayTouch (fi, offset, size, true))
        return -EACCES;
    const auto n = ::pwrite ((int) fi->fh, buffer, size, offset);
    return n < 0 ? fail() : (int) n;
}

int shareStatfs (const char* path, struct statvfs* info)
{
    if (::statvfs (real (path).c_str(), info) != 0)
        return fail();
    if (rules == Rules::shortNames)
        info->f_namemax = shortNameMax;
    return 0;
}

int shareFlush (const char*, fuse_file_info* fi)
{
    // A program's record locks on a file end when it closes any descriptor
    // of it, as an NFS client lets them go; the locks of an open file stay.
    const auto* open = openFileOf (fi);
    if (rules == Rules::nfs && open != nullptr && fi->lock_owner != 0)
        releaseLocksOf (open->file, fi->lock_owner);
    return 0;
}

int shareRelease (const char*, fuse_file_info* fi)
{
    const auto found = openFiles.find (fi->fh);
    if (found != openFiles.end())
    {
        // Every lock the open file held goes with it; on NFS the owners of
        // record locks are the kernel's, whose locks end as the program's do.
        // The kernel names no owner here for the locks of an open file (as
        // opposed to those of a program), so those taken through it are
        // remembered.
        releaseLocksOf (found->second.file, fi->fh);
        if (fi->lock_owner != 0)
            releaseLocksOf (found->second.file, fi->lock_owner);
        for (const auto owner : found->second.lockOwners)
            releaseLocksOf (found->second.file, owner);
        ::close (found->second.fd);
        openFiles.erase (found);
    }
    return 0;
}

int shareFsync (const char*, int dataOnly, fuse_file_info* fi)
{
    const auto fd = (int) fi->fh;
    return (dataOnly != 0 ? ::fdatasync (fd) : ::fsync (fd)) == 0 ? 0 : fail();
}

int shareReaddir (const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    auto* folder = ::opendir (real (path).c_str());
    if (folder == nullptr)
        return fail();

    while (const auto* entry = ::readdir (folder))
    {
        struct stat info {};
        info.st_ino = entry->d_ino;
        info.st_mode = (mode_t) entry->d_type << 12;
        if (fill (buffer, entry->d_name, &info, 0, (fuse_fill_dir_flags) 0) != 0)
            break;
    }
    ::closedir (folder);
    return 0;
}

int shareAccess (const char* path, int mode)
{
    return ::access (real (path).c_str(), mode) == 0 ? 0 : fail();
}

int shareUtimens (const char* path, const struct timespec times[2], fuse_file_info*)
{
    return ::utimensat (AT_FDCWD, real (path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : fail();
}

/** Record locks (fcntl, open-file-description). */
int shareLock (const char*, fuse_file_info* fi, int command, struct flock* request)
{
    const auto* open = openFileOf (fi);
    if (open == nullptr)
        return -EBADF;

    if (lockError != 0)
    {
        if (command == F_GETLK && testsProbe && request->l_type != F_UNLCK)
        {
            // The range asked is said to be held, for writing, by no one named.
            request->l_type = F_WRLCK;
            request->l_pid = 0;
            return 0;
        }
        return request->l_type == F_UNLCK ? 0 : -lockError;
    }

    // On SMB a lock is the open file's whatever asked for it; on NFS the
    // kernel's owner (the program for fcntl(), the open file for the others).
    const auto owner = rules == Rules::smb ? fi->fh : fi->lock_owner;

    struct stat info {};
    if (request->l_whence == SEEK_END && ::fstat (open->fd, &info) != 0)
        return fail();
    const auto base = request->l_whence == SEEK_END ? info.st_size : 0; // the kernel sends SEEK_SET positions
    const auto start = base + request->l_start;
    const auto end = request->l_len == 0 ? (off_t) LLONG_MAX : start + request->l_len - 1;
    const Lock wanted { owner, start, end, request->l_type == F_WRLCK };

    if (command == F_GETLK)
    {
        for (const auto& held : locks[open->file])
            if (conflicts (held, wanted))
            {
                request->l_type = held.exclusive ? F_WRLCK : F_RDLCK;
                request->l_start = held.start;
                request->l_len = held.end == LLONG_MAX ? 0 : held.end - held.start + 1;
                request->l_pid = 0;
                return 0;
            }
        request->l_type = F_UNLCK;
        return 0;
    }

    if (! setLock (open->file, wanted, request->l_type == F_UNLCK))
        return -EAGAIN;
    if (request->l_type != F_UNLCK)
        openFiles[fi->fh].lockOwners.push_back (owner);
    return 0;
}

/** Whole-file locks (flock). */
int shareFlock (const char*, fuse_file_info* fi, int operation)
{
    const auto* open = openFileOf (fi);
    if (open == nullptr)
        return -EBADF;

    const auto kind = operation & (LOCK_SH | LOCK_EX | LOCK_UN);
    if (lockError != 0)
        return kind == LOCK_UN ? 0 : -lockError;

    if (rules == Rules::nfs && kind == LOCK_EX && open->access == O_RDONLY)
        return -EBADF;

    // On NFS flock() is a record lock of the whole file whose owner is the
    // open file: the same owner as the open file's own record locks.
    const auto owner = rules == Rules::nfs && fi->lock_owner != 0 ? fi->lock_owner : fi->fh;
    const Lock wanted { owner, 0, (off_t) LLONG_MAX, kind == LOCK_EX };
    if (! setLock (open->file, wanted, kind == LOCK_UN, flocksApart() ? flocks : locks))
        return -EWOULDBLOCK;
    if (kind != LOCK_UN)
        openFiles[fi->fh].lockOwners.push_back (owner);
    return 0;
}

void* shareInit (fuse_conn_info*, fuse_config* config)
{
    // Nothing is remembered between requests: the tests look at and change
    // the backing folder directly, as another computer would. Numbers are
    // the backing folder's, but for a share that numbers names: there the
    // library gives each name it sees a number of its own.
    config->use_ino = rules == Rules::numbered ? 0 : 1;
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->direct_io = 1;
    config->hard_remove = 1;
    config->kernel_cache = 0;
    return nullptr;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 4 && argc != 5)
    {
        std::fprintf (stderr, "usage: %s smb|nfs|noreplace|exchange|fixedmode|shortnames|numbered[:ERROR[:probed]] BACKING MOUNTPOINT [BADREADS]\n", argv[0]);
        return 2;
    }

    std::string name = argv[1];
    if (const auto colon = name.find (':'); colon != std::string::npos)
    {
        auto error = name.substr (colon + 1);
        if (const auto second = error.find (':'); second != std::string::npos)
        {
            testsProbe = error.substr (second + 1) == "probed";
            if (! testsProbe)
            {
                std::fprintf (stderr, "unknown way of testing locks: %s\n", error.c_str() + second + 1);
                return 2;
            }
            error.resize (second);
        }
        lockError = parseError (error);
        if (lockError == 0)
        {
            std::fprintf (stderr, "unknown lock error: %s\n", name.c_str() + colon + 1);
            return 2;
        }
        name.resize (colon);
    }

    if (name == "smb")
        rules = Rules::smb;
    else if (name == "nfs")
        rules = Rules::nfs;
    else if (name == "noreplace")
        rules = Rules::noReplace;
    else if (name == "exchange")
        rules = Rules::exchange;
    else if (name == "fixedmode")
        rules = Rules::fixedMode;
    else if (name == "shortnames")
        rules = Rules::shortNames;
    else if (name == "numbered")
        rules = Rules::numbered;
    else
    {
        std::fprintf (stderr, "unknown rules: %s\n", name.c_str());
        return 2;
    }

    char resolved[PATH_MAX];
    if (::realpath (argv[2], resolved) == nullptr)
    {
        std::perror (argv[2]);
        return 2;
    }
    backing = resolved;

    if (argc == 5)
    {
        // It needn't exist yet; the server works from its own folder either way.
        badReadsFile = argv[4];
        if (badReadsFile.empty() || (badReadsFile.front() != '/' && ::getcwd (resolved, sizeof (resolved)) == nullptr))
        {
            std::fprintf (stderr, "no file of bad stretches: %s\n", argv[4]);
            return 2;
        }
        if (badReadsFile.front() != '/')
            badReadsFile = std::string (resolved) + "/" + badReadsFile;
    }

    // Ends with the test that started it, however that ends.
    ::prctl (PR_SET_PDEATHSIG, SIGTERM);

    fuse_operations operations {};
    operations.getattr = shareGetattr;
    operations.readlink = shareReadlink;
    operations.mknod = shareMknod;
    operations.mkdir = shareMkdir;
    operations.unlink = shareUnlink;
    operations.rmdir = shareRmdir;
    operations.symlink = shareSymlink;
    operations.rename = shareRename;
    operations.link = shareLink;
    operations.chmod = shareChmod;
    operations.chown = shareChown;
    operations.truncate = shareTruncate;
    operations.open = shareOpen;
    operations.create = shareCreate;
    operations.read = shareRead;
    operations.write = shareWrite;
    operations.statfs = shareStatfs;
    operations.flush = shareFlush;
    operations.release = shareRelease;
    operations.fsync = shareFsync;
    operations.readdir = shareReaddir;
    operations.access = shareAccess;
    operations.utimens = shareUtimens;
    operations.lock = shareLock;
    operations.flock = shareFlock;
    operations.init = shareInit;

    std::string program = argv[0], mountPoint = argv[3];
    std::vector<char*> args { program.data(), mountPoint.data(), (char*) "-f", (char*) "-s" };
    return fuse_main ((int) args.size(), args.data(), &operations, nullptr);
}
