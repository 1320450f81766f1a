#include "storage/FolderSync.h"

#if ! JUCE_WINDOWS
    #include <cerrno>
    #include <cstring>
    #include <fcntl.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

#if ! JUCE_WINDOWS
namespace
{
/** Answers of a file system that can't sync a folder, or of a folder opened
    only to be named: the move stands, as on any system that syncs its folders
    by itself. */
bool cantSyncFolders (int error)
{
    return error == EINVAL || error == EROFS || error == EBADF || error == ENOTSUP || error == EOPNOTSUPP
        || error == ENOSYS || error == EACCES || error == EPERM;
}

/** Syncs the folder; 0 or the error that says it may not have reached the disk. */
int syncFolder (int folder)
{
    int result = 0;
    do
        result = ::fsync (folder);
    while (result != 0 && errno == EINTR);
    return result == 0 || cantSyncFolders (errno) ? 0 : errno;
}
} // namespace
#endif

juce::String syncMovedFile (const ShortTemporaryFile& newFile, const SaveTarget& target, const SaveCheck& checked,
                           juce::int64 expectedBytes)
{
    const auto name = target.file.getFileName();
   #if JUCE_WINDOWS
    // The move itself was written through to disk there.
    juce::ignoreUnused (newFile, checked);
    if (target.file.getSize() != expectedBytes)
        return name + " was changed by another program as it was saved.";
    return {};
   #else
    const auto folder = newFile.folder.get();
    if (const auto error = syncFolder (folder); error != 0)
        return name + " was saved, but its folder couldn't be written to disk (" + juce::String (std::strerror (error))
             + "): after a power cut it may hold the old file.";

    // The new file may no longer be known by its descriptor on a share once
    // its temporary name is gone: it is known by what the check saw of it.
    struct stat placed {};
    if (::fstatat (folder, target.name.toRawUTF8(), &placed, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (placed.st_mode)
        || (std::uint64_t) placed.st_dev != checked.newFileDevice || (std::uint64_t) placed.st_ino != checked.newFileNumber
        || (juce::int64) placed.st_size != expectedBytes)
        return name + " was changed by another program as it was saved.";
    return {};
   #endif
}
