#include "storage/KeptFileTraits.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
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

/** The extended attributes of the file a save checked, read from that very
    file: through the system's own name of its descriptor, which leads to the
    file however it was opened, or, where the system shows no such names,
    through a descriptor opened by its name and used only when it is the
    same file. */
class CheckedAttributes
{
public:
    explicit CheckedAttributes (const SaveTarget& checked)
    {
        const auto byName = "/proc/self/fd/" + std::to_string (checked.found.get());
        if (const auto size = ::listxattr (byName.c_str(), nullptr, 0); size >= 0 || errno != ENOENT)
        {
            path = byName;
            if (size >= 0)
                listSize = size;
            return;
        }

        struct stat opened {};
        readable = OwnedDescriptor (::openat (checked.folder.get(), checked.name.toRawUTF8(),
                                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (readable.isOpen()
            && (::fstat (readable.get(), &opened) != 0 || opened.st_dev != checked.foundInfo.st_dev
                || opened.st_ino != checked.foundInfo.st_ino))
            readable.reset();
    }

    /** False when the file's attributes can't be read at all. */
    bool canRead() const { return ! path.empty() || readable.isOpen(); }

    ssize_t list (char* to, size_t size)
    {
        // The size the first look was told, asked for once more: told again.
        if (to == nullptr && listSize)
            return *std::exchange (listSize, std::nullopt);
        return path.empty() ? ::flistxattr (readable.get(), to, size) : ::listxattr (path.c_str(), to, size);
    }

    ssize_t get (const char* name, char* to, size_t size) const
    {
        return path.empty() ? ::fgetxattr (readable.get(), name, to, size) : ::getxattr (path.c_str(), name, to, size);
    }

private:
    std::string path;
    OwnedDescriptor readable;
    std::optional<ssize_t> listSize; // the size of the list as the first look was told it
};

/** Gives the new file the old one's attributes; true when its access list
    was among them and went in. */
bool keepAttributes (int newFile, CheckedAttributes& replaced)
{
    const auto names = askWhole ([&] (char* to, size_t size) { return replaced.list (to, size); });
    bool accessListKept = false;

    for (size_t at = 0; at < names.size();)
    {
        const auto* name = names.data() + at;
        const auto length = ::strnlen (name, names.size() - at);
        at += length + 1;
        if (at > names.size() || ! isKeptAttribute (name)) // a name without its end is no name
            continue;

        // An empty value is a value too.
        auto value = askWhole ([&] (char* to, size_t size) { return replaced.get (name, to, size); });
        if (value.empty() && replaced.get (name, nullptr, 0) != 0)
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
    True when the new file has none. A file system without access lists
    (FAT, many shares) may refuse even to be asked to remove one: the new
    file has none to remove. */
bool removeAccessList (int newFile)
{
    if (::fgetxattr (newFile, accessList, nullptr, 0) < 0)
        return true;
    if (::fremovexattr (newFile, accessList) == 0)
        return true;
    return errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP;
}

/** chmod's answers on a file system that keeps no modes (FAT, exFAT): it
    has no such call, or its driver gives every file the mount's owner. */
bool keepsNoModes (int error)
{
    return error == ENOSYS || error == EPERM || error == EOPNOTSUPP || error == ENOTSUP;
}

/** The bits that open a file to anyone but its owner. */
constexpr mode_t openingBits = S_IRWXG | S_IRWXO | S_ISUID | S_ISGID;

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

juce::String keepFileTraits (int newFile, const SaveTarget& replaced)
{
   #if JUCE_WINDOWS
    // A new file's access comes from its folder there, as every new file's does.
    juce::ignoreUnused (newFile, replaced);
    return {};
   #else
    const auto name = replaced.file.getFileName();

    struct stat old {}, made {};
    const bool replacing = replaced.found.isOpen() && ::fstat (replaced.found.get(), &old) == 0 && S_ISREG (old.st_mode);
    if (::fstat (newFile, &made) != 0)
        return "The new file can't be looked at (" + juce::String (std::strerror (errno)) + ")";

    // A file replaced gives its own mode; only a new name asks for the
    // umask, which costs a read of the process's status.
    auto wanted = replacing ? (mode_t) 0 : (mode_t) newFileMode();

    if (replacing)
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
            return name + " belongs to " + nameOfUser (old.st_uid) + ", and the new file couldn't be given to them";

        // Before the mode: an access list sets the group bits as it goes in,
        // and taking one away leaves them as its mask was.
        CheckedAttributes attributes (replaced);
        if (! attributes.canRead())
            return "The attributes of " + name + " couldn't be read, so the new file couldn't be given them";
        if (! keepAttributes (newFile, attributes) && ! removeAccessList (newFile))
            return "The new file couldn't be kept from the access list its folder gives every new file ("
                 + juce::String (std::strerror (errno)) + ")";

        wanted = old.st_mode & permissionBits;
        if (! groupKept)
            wanted &= ~(mode_t) (S_IRWXG | S_ISGID);
    }

    if (::fchmod (newFile, wanted) == 0)
        return {};

    // A file system that keeps no modes (some shares, FAT and exFAT drives)
    // may refuse: that is fine as long as the new file is open to no one
    // the old one wasn't. Where it shows every file with the one mode of
    // the drive, the new file is as open as the old one, or as any file
    // written there.
    const auto error = errno;
    struct stat now {};
    if (::fstat (newFile, &now) == 0)
    {
        const auto more = now.st_mode & openingBits & ~wanted;
        if (more == 0)
            return {};
        if (keepsNoModes (error) && (! replacing || (now.st_mode & openingBits & ~old.st_mode) == 0))
            return {};
    }
    return (replacing ? "The new file couldn't be given the permissions of the old one ("
                      : "The new file couldn't be given the permissions every new file gets here (")
         + juce::String (std::strerror (error)) + ")";
   #endif
}

juce::String keepNewFilePrivate (int newFile, const SaveTarget& replaced)
{
   #if JUCE_WINDOWS
    juce::ignoreUnused (newFile, replaced);
    return {};
   #else
    struct stat made {};
    if (::fstat (newFile, &made) != 0)
        return "The new file can't be looked at (" + juce::String (std::strerror (errno)) + "), so nothing was saved.";
    if ((made.st_mode & openingBits) == 0)
        return {};

    // A file system that gives new files a mode of its own (a share's
    // server, a FAT drive) may let it be narrowed, or may not.
    const auto error = ::fchmod (newFile, made.st_mode & S_IRWXU) == 0 ? 0 : errno;
    struct stat now {}, old {};
    if (::fstat (newFile, &now) != 0 || (now.st_mode & openingBits) == 0)
        return {};

    // A new name gets the mode every file written there gets; a file
    // replaced must not have been open to fewer users than its new text.
    if (! replaced.found.isOpen() || ::fstat (replaced.found.get(), &old) != 0 || ! S_ISREG (old.st_mode)
        || (now.st_mode & openingBits & ~old.st_mode) == 0)
        return {};

    const auto name = replaced.file.getFileName();
    char mode[8] {};
    std::snprintf (mode, sizeof (mode), "%04o", (unsigned int) (now.st_mode & permissionBits));
    const auto why = error != 0 ? juce::String (std::strerror (error)) : juce::String ("its file system keeps its mode");
    return name + " is kept from users that every new file in its folder is open to (its mode there is "
         + juce::String (mode) + "), and the new file couldn't be kept from them (" + why + "), so nothing was written; "
         + name + " was left as it was. Save into another folder.";
   #endif
}

juce::String whyOwnerCantBeKept (int newFile, const SaveTarget& replaced)
{
   #if JUCE_WINDOWS
    juce::ignoreUnused (newFile, replaced);
    return {};
   #else
    // Only root may give a file away; the new file's owner is the one the
    // file system gave it (on some shares every file's owner is the same).
    struct stat old {}, made {};
    if (! replaced.found.isOpen() || ::fstat (replaced.found.get(), &old) != 0 || ! S_ISREG (old.st_mode)
        || ::fstat (newFile, &made) != 0 || made.st_uid == old.st_uid || ::geteuid() == 0)
        return {};
    return replaced.file.getFileName() + " belongs to " + nameOfUser (old.st_uid)
         + ", and a save by another user would take it from them, so it was left as it was. "
           "Save under a new name.";
   #endif
}
