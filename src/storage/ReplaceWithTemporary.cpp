#include "storage/ReplaceWithTemporary.h"

#include "storage/KeptFileTraits.h"
#include "storage/StickyFolder.h"

#if JUCE_WINDOWS
    #include <windows.h>
#else
    #include <cerrno>
    #include <cstdio>
    #include <cstring>
    #include <fcntl.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

namespace
{
juce::String leftAsItWas (const juce::File& target)
{
    return target.getFileName() + " was left as it was.";
}

#if ! JUCE_WINDOWS
juce::String systemText (int error)
{
    return juce::String (std::strerror (error));
}

/** Errors of a move over an existing file that may mean only that the file
    system won't replace a file that way. */
bool mayRefuseReplacing (int error)
{
    return error == EEXIST || error == ENOTEMPTY || error == EPERM || error == EACCES || error == EBUSY
        || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

/** What stands at a name instead of a file, for the user. */
juce::String kindOf (mode_t mode)
{
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "a device";
    if (S_ISFIFO (mode))
        return "a named pipe";
    if (S_ISSOCK (mode))
        return "a socket";
    if (S_ISDIR (mode))
        return "a folder";
    if (S_ISLNK (mode))
        return "a link put there while it was saved";
    return "something other than a file";
}

/** Says which folder on the way to `target` this user can't enter (search),
    which is why nothing can be found or made there. */
juce::String whyFolderCantBeEntered (const juce::File& target)
{
    // The one nearest the root closes the way.
    auto closed = target.getParentDirectory();
    for (auto folder = closed;; folder = folder.getParentDirectory())
    {
        if (::access (folder.getFullPathName().toRawUTF8(), X_OK) != 0)
            closed = folder;
        if (folder.isRoot())
            break;
    }
    return "The folder " + closed.getFullPathName() + " can't be entered by this user, so "
         + target.getFileName() + " couldn't be saved there. Save into another folder.";
}

/** Answers of a file system that can't sync a folder, or of a folder opened
    only to be named: the move stands, as on any system that syncs its folders
    by itself. */
bool cantSyncFolders (int error)
{
    return error == EINVAL || error == EROFS || error == EBADF || error == ENOTSUP || error == EOPNOTSUPP
        || error == ENOSYS || error == EACCES || error == EPERM;
}

/** Syncs the folder, so that the new name of the file moved into it lasts
    through a power cut; 0 or the error that says it may not. */
int syncFolder (int folder)
{
    int result = 0;
    do
        result = ::fsync (folder);
    while (result != 0 && errno == EINTR);
    return result == 0 || cantSyncFolders (errno) ? 0 : errno;
}
#endif
} // namespace

juce::String whyTargetIsRefused (const juce::File& target)
{
   #if JUCE_WINDOWS
    if (! target.existsAsFile() || target.hasWriteAccess())
        return {};
   #else
    if (target == juce::File())
        return {};
    const auto path = target.getFullPathName();

    struct stat there {};
    if (::lstat (path.toRawUTF8(), &there) != 0)
        return errno == EACCES ? whyFolderCantBeEntered (target) : juce::String();

    if (! S_ISREG (there.st_mode))
        return target.getFileName() + " is " + kindOf (there.st_mode) + ", not a file; nothing was saved.";

    struct stat folder {};
    if (::stat (target.getParentDirectory().getFullPathName().toRawUTF8(), &folder) == 0
        && ! mayReplaceFileIn (folder, there.st_uid))
        return target.getFileName() + " belongs to " + nameOfUser (there.st_uid)
             + " and lies in a folder others may write, so it was left as it was: the new file would be theirs. "
               "Save under a new name.";

    // The system's own answer, with the user's groups, access lists and
    // root's powers counted. A read-only file system is the folder's
    // matter, found as the temporary file is made.
    if (::access (path.toRawUTF8(), W_OK) == 0 || (errno != EACCES && errno != EPERM))
        return {};
   #endif
    return target.getFileName() + " is read-only, so it was left as it was. "
           "Allow writing to it, or save under a new name.";
}

juce::String replaceWithTemporary (const ShortTemporaryFile& temporary, const juce::File& target, juce::int64 expectedBytes)
{
    if (const auto gone = whyTemporaryFolderIsGone (temporary); gone.isNotEmpty())
        return gone;

    if (target == juce::File() || ! isTemporaryStillNamed (temporary))
        return "The new file was removed or replaced by another program before it could be put in place; "
             + leftAsItWas (target);

    if (const auto refused = whyTargetIsRefused (target); refused.isNotEmpty())
        return refused;

   #if JUCE_WINDOWS
    if (temporary.file.getSize() != expectedBytes)
        return "The new file was changed by another program before it could be put in place; " + leftAsItWas (target);

    // A move over the target in one step. The new file's access comes from
    // its folder here, as every new file's does there.
    if (MoveFileExW (temporary.file.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
        return "The new file couldn't be put in place (error " + juce::String ((int) GetLastError()) + "); "
             + leftAsItWas (target);
    if (target.getSize() != expectedBytes)
        return target.getFileName() + " was changed by another program as it was saved.";
    return {};
   #else
    if (temporary.file.getParentDirectory() != target.getParentDirectory())
        return "The new file wasn't made beside " + target.getFileName() + "; " + leftAsItWas (target);

    struct stat written {};
    if (::fstat (temporary.descriptor.get(), &written) != 0 || (juce::int64) written.st_size != expectedBytes)
        return "The new file was changed by another program before it could be put in place; " + leftAsItWas (target);

    if (const auto ownersOwn = whyOwnerCantBeKept (temporary.descriptor.get(), target); ownersOwn.isNotEmpty())
        return ownersOwn;
    if (const auto failed = keepFileTraits (temporary.descriptor.get(), target); failed.isNotEmpty())
        return failed + "; " + leftAsItWas (target);

    // Both names are taken in the folder the temporary file was made in.
    const auto folder = temporary.folder.get();
    const auto from = temporary.file.getFileName();
    const auto to = target.getFileName();

    if (::renameat (folder, from.toRawUTF8(), folder, to.toRawUTF8()) != 0)
    {
        const auto moveError = errno;
        if (moveError == ENOENT)
            return "The new file was removed by another program before it could be put in place; " + leftAsItWas (target);

        // A share may refuse to move a file over another, yet exchange the
        // two files' names in one step: the old content is then under the
        // temporary name, and goes. Only a file or a link is exchanged,
        // never a folder that stands where the file should be.
        struct stat there {};
        const bool exchangeable = mayRefuseReplacing (moveError)
                               && ::fstatat (folder, to.toRawUTF8(), &there, AT_SYMLINK_NOFOLLOW) == 0
                               && (S_ISREG (there.st_mode) || S_ISLNK (there.st_mode));
        if (! exchangeable
            || ::renameat2 (folder, from.toRawUTF8(), folder, to.toRawUTF8(), RENAME_EXCHANGE) != 0)
        {
            if (exchangeable && (moveError == EEXIST || moveError == ENOTEMPTY))
                return "The folder's file system can't replace a file in one step, and removing the old file first "
                       "could lose it; "
                     + leftAsItWas (target) + " Save under a new name, or into another folder.";
            return "The new file couldn't be put in place (" + systemText (moveError) + "); " + leftAsItWas (target);
        }
        ::unlinkat (folder, from.toRawUTF8(), 0); // the old content; left for a later clean-up if this fails
    }

    if (const auto error = syncFolder (folder); error != 0)
        return target.getFileName() + " was saved, but its folder couldn't be written to disk ("
             + systemText (error) + "): after a power cut it may hold the old file.";

    struct stat placed {};
    if (::lstat (target.getFullPathName().toRawUTF8(), &placed) != 0 || ! S_ISREG (placed.st_mode)
        || placed.st_dev != written.st_dev || placed.st_ino != written.st_ino || placed.st_size != written.st_size)
        return target.getFileName() + " was changed by another program as it was saved.";
    return {};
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
