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
    #include <string>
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
    return "something other than a file";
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

/** The system's answer whether this user may write the very file the save
    found at the name (0, or why not as an errno value): asked of its
    descriptor, or of the system's name for that descriptor, and only
    where neither can be asked, of the name. */
int writeAnswer (const SaveTarget& target)
{
    if (::faccessat (target.found.get(), "", W_OK, AT_EMPTY_PATH) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;

    const auto byName = "/proc/self/fd/" + std::to_string (target.found.get());
    if (::access (byName.c_str(), W_OK) == 0)
        return 0;
    if (errno != ENOENT)
        return errno;

    return ::faccessat (target.folder.get(), target.name.toRawUTF8(), W_OK, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

/** Errors of a move that keeps what is at the new name that say only that
    the file system has no such move. */
bool cantMoveWithoutReplacing (int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

bool sameFile (const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/** True when two open folders are one. */
bool sameFolder (int a, int b)
{
    struct stat first {}, second {};
    return ::fstat (a, &first) == 0 && ::fstat (b, &second) == 0 && sameFile (first, second);
}

/** True when nothing stands at the target's name now. */
bool isNameFree (const SaveTarget& target)
{
    struct stat now {};
    return ::fstatat (target.folder.get(), target.name.toRawUTF8(), &now, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

/** Says that the target's name no longer holds what the save found there:
    another file, a link, another owner's file, or something where nothing
    was. Empty while it holds the very file found, or nothing: a file
    removed meanwhile (the user cleared it away during a long export) leaves
    the name to the new file, made as at a new name. */
juce::String whyNameChanged (const SaveTarget& target)
{
    const auto name = target.file.getFileName();
    struct stat now {};
    if (::fstatat (target.folder.get(), target.name.toRawUTF8(), &now, AT_SYMLINK_NOFOLLOW) != 0)
    {
        if (errno == ENOENT)
            return {};
        return name + " can't be looked at (" + systemText (errno) + "); " + leftAsItWas (target.file);
    }

    if (! target.found.isOpen())
        return "Another program put something at " + name + " while it was saved, so it was left as it was "
               "and nothing was saved. Save again, or under a new name.";

    if (! sameFile (now, target.foundInfo) || (now.st_mode & S_IFMT) != (target.foundInfo.st_mode & S_IFMT)
        || now.st_uid != target.foundInfo.st_uid)
        return name + " was replaced by another program while it was saved, so it was left as it was "
                      "and nothing was saved. Save again, or under a new name.";
    return {};
}

/** Once the new file has taken the name: the folder synced to disk, and
    the name holding that very file. */
juce::String afterMove (int folder, const SaveTarget& target, const struct stat& written)
{
    if (const auto error = syncFolder (folder); error != 0)
        return target.file.getFileName() + " was saved, but its folder couldn't be written to disk ("
             + systemText (error) + "): after a power cut it may hold the old file.";

    struct stat placed {};
    if (::fstatat (folder, target.name.toRawUTF8(), &placed, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (placed.st_mode)
        || ! sameFile (placed, written) || placed.st_size != written.st_size)
        return target.file.getFileName() + " was changed by another program as it was saved.";
    return {};
}
#endif
} // namespace

juce::String whyTargetIsRefused (const SaveTarget& target)
{
    const auto name = target.file.getFileName();
   #if JUCE_WINDOWS
    if (! target.file.existsAsFile() || target.file.hasWriteAccess())
        return {};
   #else
    // Nothing there: a new file, which the folder itself allows or not.
    if (! target.folder.isOpen() || ! target.found.isOpen())
        return {};

    const auto& there = target.foundInfo;
    if (! S_ISREG (there.st_mode))
        return name + " is " + kindOf (there.st_mode) + ", not a file; nothing was saved.";

    struct stat folder {};
    if (::fstat (target.folder.get(), &folder) == 0 && ! mayReplaceFileIn (folder, there.st_uid))
        return name + " belongs to " + nameOfUser (there.st_uid)
             + " and lies in a folder others may write, so it was left as it was: the new file would be theirs. "
               "Save under a new name.";

    // The system's own answer, with the user's groups, access lists and
    // root's powers counted. A read-only file system is the folder's
    // matter, found as the temporary file is made.
    if (const auto answer = writeAnswer (target); answer == 0 || (answer != EACCES && answer != EPERM))
        return {};
   #endif
    return name + " is read-only, so it was left as it was. "
                  "Allow writing to it, or save under a new name.";
}

juce::String replaceWithTemporary (const ShortTemporaryFile& temporary, const SaveTarget& target, juce::int64 expectedBytes,
                                   int* moveRefusal)
{
    reachSaveMoment (SaveMoment::written);

    if (const auto gone = whyTemporaryFolderIsGone (temporary); gone.isNotEmpty())
        return gone;

    if (target.file == juce::File() || ! isTemporaryStillNamed (temporary))
        return "The new file was removed or replaced by another program before it could be put in place; "
             + leftAsItWas (target.file);

   #if JUCE_WINDOWS
    juce::ignoreUnused (moveRefusal);
    if (const auto refused = whyTargetIsRefused (target); refused.isNotEmpty())
        return refused;
    if (temporary.file.getSize() != expectedBytes)
        return "The new file was changed by another program before it could be put in place; " + leftAsItWas (target.file);

    // A move over the target in one step. The new file's access comes from
    // its folder here, as every new file's does there.
    if (MoveFileExW (temporary.file.getFullPathName().toWideCharPointer(), target.file.getFullPathName().toWideCharPointer(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
        return "The new file couldn't be put in place (error " + juce::String ((int) GetLastError()) + "); "
             + leftAsItWas (target.file);
    if (target.file.getSize() != expectedBytes)
        return target.file.getFileName() + " was changed by another program as it was saved.";
    return {};
   #else
    // Both names are taken in the folder the save checked, which the
    // temporary file was made in.
    if (! target.folder.isOpen() || ! sameFolder (temporary.folder.get(), target.folder.get()))
        return "The new file wasn't made beside " + target.file.getFileName() + "; " + leftAsItWas (target.file);

    struct stat written {};
    if (::fstat (temporary.descriptor.get(), &written) != 0 || (juce::int64) written.st_size != expectedBytes)
        return "The new file was changed by another program before it could be put in place; " + leftAsItWas (target.file);

    if (const auto changed = whyNameChanged (target); changed.isNotEmpty())
        return changed;
    reachSaveMoment (SaveMoment::checked);
    if (const auto refused = whyTargetIsRefused (target); refused.isNotEmpty())
        return refused;
    if (const auto ownersOwn = whyOwnerCantBeKept (temporary.descriptor.get(), target); ownersOwn.isNotEmpty())
        return ownersOwn;
    if (const auto failed = keepFileTraits (temporary.descriptor.get(), target); failed.isNotEmpty())
        return failed + "; " + leftAsItWas (target.file);

    reachSaveMoment (SaveMoment::moving);

    const auto folder = temporary.folder.get();
    const auto from = temporary.file.getFileName();
    const auto to = target.name;

    // A name free when it was looked at stays free for the new file alone:
    // what another program puts there meanwhile is never replaced.
    if (! target.found.isOpen() || isNameFree (target))
    {
        if (::renameat2 (folder, from.toRawUTF8(), folder, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
            return afterMove (folder, target, written);
        const auto moveError = errno;
        if (moveRefusal != nullptr)
            *moveRefusal = moveError;
        if (moveError == EEXIST)
        {
            const auto changed = whyNameChanged (target);
            return changed.isNotEmpty() ? changed
                                        : "The new file couldn't be put in place (" + systemText (moveError) + "); "
                                              + leftAsItWas (target.file);
        }
        if (! cantMoveWithoutReplacing (moveError))
            return "The new file couldn't be put in place (" + systemText (moveError) + "); " + leftAsItWas (target.file);
        if (const auto changed = whyNameChanged (target); changed.isNotEmpty())
            return changed;
    }

    if (::renameat (folder, from.toRawUTF8(), folder, to.toRawUTF8()) != 0)
    {
        const auto moveError = errno;
        if (moveRefusal != nullptr)
            *moveRefusal = moveError;
        if (moveError == ENOENT)
            return "The new file was removed by another program before it could be put in place; " + leftAsItWas (target.file);

        // A share may refuse to move a file over another, yet exchange the
        // two files' names in one step: the old content is then under the
        // temporary name, and goes. Only a file is exchanged, never a folder
        // that stands where the file should be.
        struct stat there {};
        const bool exchangeable = mayRefuseReplacing (moveError)
                               && ::fstatat (folder, to.toRawUTF8(), &there, AT_SYMLINK_NOFOLLOW) == 0
                               && S_ISREG (there.st_mode);
        if (! exchangeable
            || ::renameat2 (folder, from.toRawUTF8(), folder, to.toRawUTF8(), RENAME_EXCHANGE) != 0)
        {
            if (exchangeable && (moveError == EEXIST || moveError == ENOTEMPTY))
                return "The folder's file system can't replace a file in one step, and removing the old file first "
                       "could lose it; "
                     + leftAsItWas (target.file) + " Save under a new name, or into another folder.";
            return "The new file couldn't be put in place (" + systemText (moveError) + "); " + leftAsItWas (target.file);
        }
        ::unlinkat (folder, from.toRawUTF8(), 0); // the old content; left for a later clean-up if this fails
    }

    return afterMove (folder, target, written);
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
