#include "storage/ShortTemporaryFile.h"

#include "storage/RegularFile.h"

#include <cerrno>
#include <fcntl.h>

#if JUCE_WINDOWS
    #include <io.h>
    #include <sys/stat.h>
#else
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
int createNew (const OwnedDescriptor&, const juce::File& file)
{
    return _wopen (file.getFullPathName().toWideCharPointer(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
}

OwnedDescriptor openFolder (const juce::File&)
{
    return {};
}

bool isStillAt (const OwnedDescriptor&, const OwnedDescriptor&, const juce::File& file)
{
    return file.existsAsFile();
}
#else
/** Creates an empty file where nothing is, following no link, readable and
    writable by its owner alone; -1 with errno EEXIST when the name is taken. */
int createNew (const OwnedDescriptor& folder, const juce::File& file)
{
    return ::openat (folder.get(), file.getFileName().toRawUTF8(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (mode_t) temporaryFileMode);
}

/** The folder, open so that it can be synced, or at least named, wherever it goes. */
OwnedDescriptor openFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fd = ::open (path.toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC); // a folder we may write but not list
    return OwnedDescriptor (fd);
}

/** True while the file's name in the folder leads to the open file. */
bool isStillAt (const OwnedDescriptor& descriptor, const OwnedDescriptor& folder, const juce::File& file)
{
    struct stat open {}, named {};
    return ::fstat (descriptor.get(), &open) == 0
        && ::fstatat (folder.get(), file.getFileName().toRawUTF8(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}
#endif
} // namespace

ShortTemporaryFile createShortTemporaryFileBeside (const juce::File& target, const juce::String& prefix)
{
    // The framework's one shared generator is not for several threads at once.
    thread_local juce::Random random;
    return createShortTemporaryFileBeside (target, prefix, [] { return (juce::uint32) random.nextInt(); });
}

ShortTemporaryFile createShortTemporaryFileBeside (const juce::File& target, const juce::String& prefix,
                                                   const std::function<juce::uint32()>& nextNumber)
{
    if (target == juce::File())
        return {};

    const auto failed = [] (int error)
    {
        ShortTemporaryFile none;
        none.error = error;
        return none;
    };

    auto folder = openFolder (target.getParentDirectory());
   #if ! JUCE_WINDOWS
    if (! folder.isOpen())
        return failed (errno);
   #endif

    for (int draw = 0; draw < mostDraws; ++draw)
    {
        const auto digits = juce::String::toHexString ((int) nextNumber()).paddedLeft ('0', hexDigits);
        const auto file = target.getSiblingFile (namePrefix (prefix) + digits + suffix);

        OwnedDescriptor descriptor (createNew (folder, file));
        if (! descriptor.isOpen())
        {
            if (errno == EEXIST)
                continue;
            return failed (errno);
        }

        // Listed and locked at once. In the moment between, a clean-up
        // that misjudges the new file's age (a share whose clock runs
        // behind) may have taken it: then it is gone, or another file has
        // its name, and another name is drawn; there is nothing of ours
        // left to remove.
        TemporaryInUse inUse (file);
        if (! inUse.isOn (file) || ! isStillAt (descriptor, folder, file))
            continue;

       #if JUCE_WINDOWS
        AdvisoryFileLock lock (file);
       #else
        // No one else can hold a lock on a file this very call created, so a
        // refusal (EACCES, EAGAIN, ENOLCK, EOPNOTSUPP, EINVAL) means only
        // that the file system gives none: the file is used without, its
        // entry on the list keeping this program's clean-ups away.
        auto lock = AdvisoryFileLock::through (descriptor.get());
       #endif
        if (! isStillAt (descriptor, folder, file))
            continue;
        const bool refused = ! lock.isHeld();
        return { file, std::move (descriptor), std::move (folder), std::move (lock), std::move (inUse), refused };
    }

    return failed (EEXIST);
}

bool isShortTemporaryName (const juce::String& fileName, const juce::String& prefix)
{
    const auto start = namePrefix (prefix);

    if (fileName.length() != start.length() + hexDigits + juce::String (suffix).length()
        || ! fileName.startsWith (start) || ! fileName.endsWith (suffix))
        return false;

    return fileName.substring (start.length(), start.length() + hexDigits).containsOnly ("0123456789abcdef");
}

void removeStaleTemporaries (const juce::File& folder, const juce::String& prefix, juce::RelativeTime unchangedFor,
                             juce::RelativeTime unchangedWhereNoLocks, bool locksRefusedHere)
{
    const auto now = juce::Time::getCurrentTime();
    const auto before = now - unchangedFor, beforeWhereNoLocks = now - unchangedWhereNoLocks;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false,
                                                   namePrefix (prefix) + "*" + suffix))
        if (isShortTemporaryName (file.getFileName(), prefix) && isRegularFile (file)
            && file.getLastModificationTime() < juce::jmax (before, beforeWhereNoLocks))
        {
            // A writer of this program is known without opening the file: a
            // share that can't tell one open of a file from another would
            // grant its lock here too.
            if (isTemporaryInUse (file))
                continue;

            // Removed only while locked here, so never while a writer of
            // another program holds it, nor one of an earlier version of
            // this program (which locked the whole file in another way);
            // the removal holds no one else up, however long a share takes
            // over it.
            AdvisoryFileLock lock (file);
            const auto modified = file.getLastModificationTime();
            const bool noLocks = lock.getOutcome() == AdvisoryFileLock::Outcome::noLocks
                              || (locksRefusedHere && lock.getOutcome() == AdvisoryFileLock::Outcome::heldElsewhere);
            if (lock.isHeldOn (file) ? (modified < before && lock.holdsWholeFileToo())
                                     : (noLocks && modified < beforeWhereNoLocks))
                removeUnlessTemporaryInUse (file);
        }
}

bool isTemporaryStillNamed (const ShortTemporaryFile& temporary)
{
    if (temporary.file == juce::File())
        return false;
   #if ! JUCE_WINDOWS
    if (temporary.descriptor.isOpen() && temporary.folder.isOpen())
        return isStillAt (temporary.descriptor, temporary.folder, temporary.file);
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

    const auto folder = temporary.file.getParentDirectory();
    if (::stat (folder.getFullPathName().toRawUTF8(), &named) == 0 && named.st_dev == made.st_dev
        && named.st_ino == made.st_ino)
        return {};

    // A folder removed has no name left anywhere.
    return "The folder " + folder.getFullPathName()
         + (made.st_nlink == 0 ? " was removed" : " was renamed or moved")
         + " while the file was being written, so nothing was saved there.";
   #endif
}
