#include "storage/ShortTemporaryFile.h"

#include "storage/FileNameBytes.h"
#include "storage/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if JUCE_WINDOWS
    #include <io.h>
    #include <sys/stat.h>
#else
    #include <dirent.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

namespace
{
constexpr int hexDigits = 8;
constexpr const char* suffix = ".tmp";

juce::String namePrefix (const juce::String& prefix)
{
    return "." + prefix + "-";
}

// Names are drawn from 2^32: more than a few taken in a row means that
// something other than chance answers, and drawing on would never end.
constexpr int mostDraws = 64;

#if JUCE_WINDOWS
/** Creates an empty file where nothing is, following no link; -1 with
    errno EEXIST when the name is taken. */
int createNew (int, const juce::File& file)
{
    return _wopen (file.getFullPathName().toWideCharPointer(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
}

OwnedDescriptor openFolder (const juce::File&)
{
    return {};
}

OwnedDescriptor duplicate (int)
{
    return {};
}

bool isStillAt (const OwnedDescriptor&, int, const juce::File& file)
{
    return file.existsAsFile();
}

void removeIfStillAt (OwnedDescriptor& descriptor, int, const juce::File& file)
{
    descriptor.reset(); // an open file can't be removed there
    file.deleteFile();
}
#else
/** Creates an empty file where nothing is, in the open folder, following
    no link, readable and writable by its owner alone; -1 with errno EEXIST
    when the name is taken. */
int createNew (int folder, const juce::File& file)
{
    return ::openat (folder, file.getFileName().toRawUTF8(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (mode_t) temporaryFileMode);
}

/** A folder known by its path, open so that it can be synced, or at least named, wherever it goes. */
OwnedDescriptor openFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fd = ::open (path.toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC); // a folder we may write but not list
    return OwnedDescriptor (fd);
}

OwnedDescriptor duplicate (int descriptor)
{
    return OwnedDescriptor (descriptor >= 0 ? ::fcntl (descriptor, F_DUPFD_CLOEXEC, 0) : -1);
}

/** True while the file's name in the folder leads to the open file. */
bool isStillAt (const OwnedDescriptor& descriptor, int folder, const juce::File& file)
{
    struct stat open {}, named {};
    return ::fstat (descriptor.get(), &open) == 0
        && ::fstatat (folder, file.getFileName().toRawUTF8(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

/** Removes the file made, through its folder, while its name still leads to it. */
void removeIfStillAt (OwnedDescriptor& descriptor, int folder, const juce::File& file)
{
    if (isStillAt (descriptor, folder, file))
        ::unlinkat (folder, file.getFileName().toRawUTF8(), 0);
}

#endif

juce::uint32 drawnByThisThread()
{
    // The framework's one shared generator is not for several threads at once.
    thread_local juce::Random random;
    return (juce::uint32) random.nextInt();
}
} // namespace

ShortTemporaryFile createShortTemporaryFileIn (int folder, const juce::File& beside, const juce::String& prefix)
{
    return createShortTemporaryFileIn (folder, beside, prefix, drawnByThisThread);
}

ShortTemporaryFile createShortTemporaryFileIn (int folder, const juce::File& beside, const juce::String& prefix,
                                               const std::function<juce::uint32()>& nextNumber)
{
    if (beside == juce::File())
        return {};

    const auto failed = [] (int error)
    {
        ShortTemporaryFile none;
        none.error = error;
        return none;
    };

    // The temporary file keeps the folder open for itself, to be moved and
    // synced in, or removed from, whatever happens to the caller's.
    auto own = duplicate (folder);
   #if ! JUCE_WINDOWS
    if (! own.isOpen())
        return failed (folder < 0 ? ENOENT : errno);
   #endif

    for (int draw = 0; draw < mostDraws; ++draw)
    {
        const auto digits = juce::String::toHexString ((int) nextNumber()).paddedLeft ('0', hexDigits);
        const auto file = fileBeside (beside, namePrefix (prefix) + digits + suffix);

        OwnedDescriptor descriptor (createNew (own.get(), file));
        if (! descriptor.isOpen())
        {
            if (errno == EEXIST)
                continue;
            return failed (errno);
        }

        // Listed and locked at once. In the moment between, a clean-up
        // that misjudges the new file's age (a share whose clock runs
        // behind) may have taken it: then it is gone, or another file has
        // its name, and another name is drawn, once what is left of ours
        // there is removed.
       #if JUCE_WINDOWS
        TemporaryInUse inUse (file);
       #else
        auto inUse = TemporaryInUse::of (descriptor.get());
       #endif
        if (! inUse.isListed() || ! isStillAt (descriptor, own.get(), file))
        {
            removeIfStillAt (descriptor, own.get(), file);
            continue;
        }

       #if JUCE_WINDOWS
        AdvisoryFileLock lock (file);
       #else
        // No one else can hold a lock on a file this very call created, so a
        // refusal (EACCES, EAGAIN, ENOLCK, EOPNOTSUPP, EINVAL) means only
        // that the file system gives none: the file is used without one, its
        // entry on the list keeping this program's clean-ups away.
        auto lock = AdvisoryFileLock::through (descriptor.get());
       #endif
        if (! isStillAt (descriptor, own.get(), file))
        {
            removeIfStillAt (descriptor, own.get(), file);
            continue;
        }
        const bool refused = ! lock.isHeld();
        return { file, std::move (descriptor), std::move (own), std::move (lock), std::move (inUse), refused };
    }

    return failed (EEXIST);
}

ShortTemporaryFile createShortTemporaryFileBeside (const juce::File& target, const juce::String& prefix)
{
    return createShortTemporaryFileBeside (target, prefix, drawnByThisThread);
}

ShortTemporaryFile createShortTemporaryFileBeside (const juce::File& target, const juce::String& prefix,
                                                   const std::function<juce::uint32()>& nextNumber)
{
    if (target == juce::File())
        return {};
    const auto folder = openFolder (target.getParentDirectory());
   #if ! JUCE_WINDOWS
    if (! folder.isOpen())
    {
        ShortTemporaryFile none;
        none.error = errno;
        return none;
    }
   #endif
    return createShortTemporaryFileIn (folder.get(), target, prefix, nextNumber);
}

std::string withFreshNumber (std::string_view temporaryName)
{
    const auto numberAt = temporaryName.size() - (size_t) hexDigits - std::string_view (suffix).size();
    const auto digits = juce::String::toHexString ((int) drawnByThisThread()).paddedLeft ('0', hexDigits);
    return std::string (temporaryName.substr (0, numberAt)) + digits.toRawUTF8() + suffix;
}

bool isShortTemporaryName (const juce::String& fileName, const juce::String& prefix)
{
    return isShortTemporaryName (std::string_view (fileName.toRawUTF8()), std::string_view (prefix.toRawUTF8()));
}

bool isShortTemporaryName (std::string_view fileName, std::string_view prefix)
{
    // "." + prefix + "-" + digits + suffix, compared among the bytes.
    const std::string_view end (suffix);
    const auto digitsAt = prefix.size() + 2;
    if (fileName.size() != digitsAt + hexDigits + end.size() || fileName[0] != '.'
        || fileName.substr (1, prefix.size()) != prefix || fileName[digitsAt - 1] != '-'
        || fileName.substr (digitsAt + hexDigits) != end)
        return false;

    const auto digits = fileName.substr (digitsAt, hexDigits);
    return std::all_of (digits.begin(), digits.end(), [] (char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isTemporaryStillNamed (const ShortTemporaryFile& temporary)
{
    if (temporary.file == juce::File())
        return false;
   #if ! JUCE_WINDOWS
    if (temporary.descriptor.isOpen() && temporary.folder.isOpen())
        return isStillAt (temporary.descriptor, temporary.folder.get(), temporary.file);
   #endif
    return temporary.lock.isHeld() ? temporary.lock.isHeldOn (temporary.file) : temporary.inUse.isOn (temporary.file);
}

juce::String whyTemporaryFolderIsGone (const ShortTemporaryFile& temporary)
{
   #if JUCE_WINDOWS
    return {};
   #else
    struct stat made {}, named {};
    if (! temporary.folder.isOpen() || ::fstat (temporary.folder.get(), &made) != 0)
        return {};

    // The path is looked at only to tell the user where the folder went:
    // everything is written through the folder itself. A path the system
    // can't look at for another reason (too long to name, a share that
    // stalls) says nothing of the folder.
    const auto folder = temporary.file.getParentDirectory();
    if (::stat (folder.getFullPathName().toRawUTF8(), &named) == 0)
    {
        if (named.st_dev == made.st_dev && named.st_ino == made.st_ino)
            return {};
    }
    else if (errno != ENOENT && errno != ENOTDIR && made.st_nlink != 0)
    {
        return {};
    }

    // A folder removed has no name left anywhere.
    return "The folder " + folder.getFullPathName()
         + (made.st_nlink == 0 ? " was removed" : " was renamed or moved")
         + " while the file was being written, so nothing was saved there.";
   #endif
}

void discardTemporary (const ShortTemporaryFile& temporary)
{
    if (! isTemporaryStillNamed (temporary))
        return;

   #if ! JUCE_WINDOWS
    if (temporary.folder.isOpen())
    {
        ::unlinkat (temporary.folder.get(), temporary.file.getFileName().toRawUTF8(), 0);
        return;
    }
   #endif
    temporary.file.deleteFile();
}
