/*
 * Moves a file to a new name only while nothing is there, chosen per platform: MoveFileExW without
 * the replace flag on Windows, renameat2 with RENAME_NOREPLACE on Linux, and elsewhere a second
 * name made by linking and then the old one removed. Linux falls back to linking when
 * isUnknownMoveFlag judges its errno to mean the flag itself is unknown. Each path gives nameTaken
 * for an existing name and failed for any other error.
 */
#include "storage/MoveWithoutReplacing.h"

#if JUCE_WINDOWS
    #include <windows.h>
#else
    #include <cerrno>
    #include <cstdio>
    #include <fcntl.h>
    #include <unistd.h>
#endif

namespace
{
#if JUCE_WINDOWS
// Reads the thread's last error, so it must run straight after the failing call, before anything
// else can reset it.
MoveOutcome fromLastError()
{
    const auto error = GetLastError();
    return (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) ? MoveOutcome::nameTaken
                                                                       : MoveOutcome::failed;
}
#endif
} // namespace

MoveOutcome moveWithoutReplacing (const juce::File& source, const juce::File& target)
{
    // An empty File gives the system no path, so it is refused before any call.
    if (source == juce::File() || target == juce::File())
        return MoveOutcome::failed;

   #if JUCE_WINDOWS
    // Without MOVEFILE_REPLACE_EXISTING, anything at the target stops the move.
    if (MoveFileExW (source.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(), 0) != 0)
        return MoveOutcome::moved;
    return fromLastError();
   #elif JUCE_LINUX
    if (::renameat2 (AT_FDCWD, source.getFullPathName().toRawUTF8(),
                     AT_FDCWD, target.getFullPathName().toRawUTF8(), RENAME_NOREPLACE) == 0)
        return MoveOutcome::moved;

    // Read straight after renameat2, before any other call can overwrite errno.
    if (errno == EEXIST)
        return MoveOutcome::nameTaken;
    // The kernel or the file system (NFS, some shares) doesn't know the flag.
    return isUnknownMoveFlag (errno) ? moveByLinking (source, target) : MoveOutcome::failed;
   #else
    return moveByLinking (source, target);
   #endif
}

MoveOutcome moveByLinking (const juce::File& source, const juce::File& target)
{
    if (source == juce::File() || target == juce::File())
        return MoveOutcome::failed;

   #if JUCE_WINDOWS
    if (CreateHardLinkW (target.getFullPathName().toWideCharPointer(), source.getFullPathName().toWideCharPointer(), nullptr) == 0)
        return fromLastError();
    return DeleteFileW (source.getFullPathName().toWideCharPointer()) != 0 ? MoveOutcome::moved : MoveOutcome::failed;
   #else
    // link() gives a link itself the new name, not the file it leads to.
    if (::link (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return errno == EEXIST ? MoveOutcome::nameTaken : MoveOutcome::failed;
    // The new name already exists here; if unlinking fails, the file keeps both names and failed
    // is returned.
    return ::unlink (source.getFullPathName().toRawUTF8()) == 0 ? MoveOutcome::moved : MoveOutcome::failed;
   #endif
}

bool isUnknownMoveFlag (int error)
{
   #if JUCE_WINDOWS
    juce::ignoreUnused (error);
    // Windows never reaches a flagged move that could fall back, so no error counts.
    return false;
   #else
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
   #endif
}
