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

juce::String syncMovedFile (const ShortTemporaryFile& newFile, const SaveTarget& target, const FileNumber& placed,
                           juce::int64 expectedBytes)
{
    const auto name = target.file.getFileName();
   #if JUCE_WINDOWS
    // The move itself was written through to disk there.
    juce::ignoreUnused (newFile, placed);
    if (target.file.getSize() != expectedBytes)
        return name + " was changed by another program as it was saved.";
    return {};
   #else
    const auto folder = newFile.folder.get();
    if (const auto error = syncFolder (folder); error != 0)
        return name + " was saved, but its folder couldn't be written to disk (" + juce::String (std::strerror (error))
             + "): after a power cut it may hold the old file.";

    // The new file may no longer be known by its descriptor on a share once
    // its temporary name is gone: it is known by what the name showed of it
    // once moved there.
    struct stat now {};
    if (::fstatat (folder, target.name.toRawUTF8(), &now, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (now.st_mode)
        || (std::uint64_t) now.st_dev != placed.device || (std::uint64_t) now.st_ino != placed.number
        || (juce::int64) now.st_size != expectedBytes)
        return name + " was changed by another program as it was saved.";
    return {};
   #endif
}
