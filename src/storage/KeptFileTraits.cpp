#include "storage/KeptFileTraits.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#if ! JUCE_WINDOWS
    #include <fcntl.h>
    #include <sys/stat.h>
    #include <sys/xattr.h>
    #include <unistd.h>

    #include "storage/StickyFolder.h"
#endif

#if ! JUCE_WINDOWS
namespace
{
constexpr mode_t permissionBits = 07777;
constexpr mode_t anyNewFileMode = 0666;

// The user's own attributes, and the access list of a file shared with
// chosen users or groups. The access list a folder hands down to new files
// is a folder's only, and the system's other attributes (a security
// label) are the system's to set.
constexpr const char* accessList = "system.posix_acl_access";

bool isKeptAttribute (const char* name)
{
    return std::strncmp (name, "user.", 5) == 0 || std::strcmp (name, accessList) == 0;
}

/** Asks for a list or value of unknown size: its size first, then the bytes. */
template <typename Ask>
std::vector<char> askWhole (Ask ask)
{
    // The size may grow between the two asks: a few more tries, then nothing.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto size = ask (nullptr, 0);
        if (size <= 0)
            return {};
        std::vector<char> bytes ((size_t) size);
        const auto got = ask (bytes.data(), bytes.size());
        if (got >= 0)
        {
            bytes.resize ((size_t) got);
            return bytes;
        }
        if (errno != ERANGE)
            return {};
    }
    return {};
}

/** Gives the new file the old one's attributes; true when its access list
    was among them and went in. */
bool keepAttributes (int newFile, const char* replaced)
{
    const auto names = askWhole ([&] (char* to, size_t size) { return ::llistxattr (replaced, to, size); });
    bool accessListKept = false;

    for (size_t at = 0; at < names.size();)
    {
        const auto* name = names.data() + at;
        const auto length = ::strnlen (name, names.size() - at);
        at += length + 1;
        if (at > names.size() || ! isKeptAttribute (name)) // a name without its end is no name
            continue;

        // An empty value is a value too.
        auto value = askWhole ([&] (char* to, size_t size) { return ::lgetxattr (replaced, name, to, size); });
        if (value.empty() && ::lgetxattr (replaced, name, nullptr, 0) != 0)
            continue;
        // A file system that won't take it: left out.
        if (::fsetxattr (newFile, name, value.data(), value.size(), 0) == 0 && std::strcmp (name, accessList) == 0)
            accessListKept = true;
    }
    return accessListKept;
}

/** A new file's access list where the old file's didn't go in: none. A
    folder's default list gives every file made in it an access list of its
    own, which would open the new file to users the old one kept out.
    True when the new file has none. */
bool removeAccessList (int newFile)
{
    if (::fremovexattr (newFile, accessList) == 0)
        return true;
    return errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP;
}

mode_t currentUmask()
{
    // Linux tells it without changing it; setting it to read it back would
    // give files that other threads create meanwhile the wrong mode.
    const auto fd = ::open ("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        char text[4096] {};
        const auto got = ::read (fd, text, sizeof (text) - 1);
        ::close (fd);
        if (got > 0)
            if (const auto* line = std::strstr (text, "\nUmask:"))
                return (mode_t) std::strtoul (line + 7, nullptr, 8) & 0777;
    }

    static std::mutex asking;
    const std::lock_guard<std::mutex> hold (asking);
    const auto mask = ::umask (0);
    ::umask (mask);
    return mask;
}
} // namespace
#endif

int newFileMode()
{
   #if JUCE_WINDOWS
    return 0666;
   #else
    return (int) (anyNewFileMode & ~currentUmask());
   #endif
}

juce::String keepFileTraits (int newFile, const juce::File& replaced)
{
   #if JUCE_WINDOWS
    // A new file's access comes from its folder there, as every new file's does.
    juce::ignoreUnused (newFile, replaced);
    return {};
   #else
    const auto path = replaced.getFullPathName();
    auto wanted = (mode_t) newFileMode();

    struct stat old {}, made {};
    if (::stat (path.toRawUTF8(), &old) == 0 && S_ISREG (old.st_mode) && ::fstat (newFile, &made) == 0)
    {
        bool ownerKept = made.st_uid == old.st_uid, groupKept = made.st_gid == old.st_gid;
        if (! ownerKept || ! groupKept)
        {
            if (::fchown (newFile, old.st_uid, old.st_gid) == 0)
                ownerKept = groupKept = true; // root
            else if (! groupKept && ::fchown (newFile, (uid_t) -1, old.st_gid) == 0)
                groupKept = true; // a member of the group
        }
        if (! ownerKept)
            return replaced.getFileName() + " belongs to " + nameOfUser (old.st_uid)
                 + ", and the new file couldn't be given to them";

        // Before the mode: an access list sets the group bits as it goes in,
        // and taking one away leaves them as its mask was.
        if (! keepAttributes (newFile, path.toRawUTF8()) && ! removeAccessList (newFile))
            return "The new file couldn't be kept from the access list its folder gives every new file ("
                 + juce::String (std::strerror (errno)) + ")";

        wanted = old.st_mode & permissionBits;
        if (! groupKept)
            wanted &= ~(mode_t) (S_IRWXG | S_ISGID);
    }

    if (::fchmod (newFile, wanted) == 0)
        return {};

    // A file system that keeps no modes (some shares) may refuse: that is
    // fine as long as the new file is open to no one the old one wasn't.
    const auto error = errno;
    struct stat now {};
    if (::fstat (newFile, &now) == 0 && (now.st_mode & permissionBits & ~wanted) == 0)
        return {};
    return "The new file couldn't be given the permissions of the old one (" + juce::String (std::strerror (error)) + ")";
   #endif
}

juce::String whyOwnerCantBeKept (int newFile, const juce::File& replaced)
{
   #if JUCE_WINDOWS
    juce::ignoreUnused (newFile, replaced);
    return {};
   #else
    // Only root may give a file away; the new file's owner is the one the
    // file system gave it (on some shares every file's owner is the same).
    struct stat old {}, made {};
    if (::stat (replaced.getFullPathName().toRawUTF8(), &old) != 0 || ! S_ISREG (old.st_mode)
        || ::fstat (newFile, &made) != 0 || made.st_uid == old.st_uid || ::geteuid() == 0)
        return {};
    return replaced.getFileName() + " belongs to " + nameOfUser (old.st_uid)
         + ", and a save by another user would take it from them, so it was left as it was. "
           "Save under a new name.";
   #endif
}
