#include "storage/ReplaceWithTemporary.h"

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
/** True while the temporary's name still leads to the file its writer created. */
bool isStillOurs (const ShortTemporaryFile& temporary)
{
    if (temporary.file == juce::File())
        return false;
    return temporary.lock.isHeld() ? temporary.lock.isHeldOn (temporary.file) : temporary.inUse.isOn (temporary.file);
}

juce::String leftAsItWas (const juce::File& target)
{
    return target.getFileName() + " was left as it was.";
}

#if ! JUCE_WINDOWS
juce::String systemText (int error)
{
    return juce::String (std::strerror (error));
}

struct Identity
{
    dev_t device = 0;
    ino_t number = 0;
    off_t size = -1;
};

bool identify (const juce::File& file, Identity& identity)
{
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;
    identity = { info.st_dev, info.st_ino, info.st_size };
    return true;
}

/** Gives the temporary the target's permission bits, where a target is. A
    file system that keeps no modes (some shares) may refuse: that is
    fine as long as the new file is open to no one the old one wasn't. */
juce::String keepPermissions (const juce::File& temporary, const juce::File& target)
{
    struct stat old {};
    if (::stat (target.getFullPathName().toRawUTF8(), &old) != 0 || ! S_ISREG (old.st_mode))
        return {};

    constexpr mode_t permissionBits = 07777;
    const auto wanted = old.st_mode & permissionBits;
    if (::chmod (temporary.getFullPathName().toRawUTF8(), wanted) == 0)
        return {};

    const auto error = errno;
    struct stat made {};
    if (::stat (temporary.getFullPathName().toRawUTF8(), &made) == 0 && (made.st_mode & permissionBits & ~wanted) == 0)
        return {};
    return "The new file couldn't be given the permissions of the old one (" + systemText (error) + "); "
         + leftAsItWas (target);
}

/** Errors of a move over an existing file that may mean only that the file
    system won't replace a file that way. */
bool mayRefuseReplacing (int error)
{
    return error == EEXIST || error == ENOTEMPTY || error == EPERM || error == EACCES || error == EBUSY
        || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}
#endif
} // namespace

juce::String replaceWithTemporary (const ShortTemporaryFile& temporary, const juce::File& target, juce::int64 expectedBytes)
{
    if (target == juce::File() || ! isStillOurs (temporary))
        return "The new file was removed or replaced by another program before it could be put in place; "
             + leftAsItWas (target);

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
    Identity written;
    if (! identify (temporary.file, written) || (juce::int64) written.size != expectedBytes)
        return "The new file was changed by another program before it could be put in place; " + leftAsItWas (target);

    if (const auto failed = keepPermissions (temporary.file, target); failed.isNotEmpty())
        return failed;

    const auto from = temporary.file.getFullPathName();
    const auto to = target.getFullPathName();

    if (::rename (from.toRawUTF8(), to.toRawUTF8()) != 0)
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
                               && ::lstat (to.toRawUTF8(), &there) == 0
                               && (S_ISREG (there.st_mode) || S_ISLNK (there.st_mode));
       #if JUCE_LINUX
        if (! exchangeable
            || ::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_EXCHANGE) != 0)
       #endif
        {
            if (exchangeable && (moveError == EEXIST || moveError == ENOTEMPTY))
                return "The folder's file system can't replace a file in one step, and removing the old file first "
                       "could lose it; "
                     + leftAsItWas (target) + " Save under a new name, or into another folder.";
            return "The new file couldn't be put in place (" + systemText (moveError) + "); " + leftAsItWas (target);
        }
       #if JUCE_LINUX
        ::unlink (from.toRawUTF8()); // the old content; left for a later clean-up if this fails
       #endif
    }

    Identity placed;
    if (! identify (target, placed) || placed.device != written.device || placed.number != written.number
        || placed.size != written.size)
        return target.getFileName() + " was changed by another program as it was saved.";
    return {};
   #endif
}

void discardTemporary (const ShortTemporaryFile& temporary)
{
    if (isStillOurs (temporary))
        temporary.file.deleteFile();
}
