#include "storage/WriteNewFile.h"

#include "storage/FileNameBytes.h"
#include "storage/SaveTarget.h"

#include <cerrno>

#if ! JUCE_WINDOWS
    #include <fcntl.h>
    #include <unistd.h>
#endif

int writeNewFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
   #if JUCE_WINDOWS
    // A share or drive there may ignore case: the name is asked for first.
    if (file.exists())
        return EEXIST;
    return file.replaceWithData (bytes.getData(), bytes.getSize()) ? 0 : EIO;
   #else
    constexpr mode_t newFileMode = 0666; // narrowed by the user's umask, as every file made is

    // Its folder walked to as a save walks, and the file made in the very
    // folder reached, under the name's bytes: never through a link a save
    // wouldn't follow.
    const auto walked = findSaveFolder (folderOf (file));
    if (! walked.folder.isOpen())
        return walked.whyNot.isNotEmpty() ? EACCES : ENOENT;

    const auto nameBytes = lastPathComponent (file.getFullPathName());
    const auto* name = nameBytes.toRawUTF8();
    const auto descriptor = ::openat (walked.folder.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                      newFileMode);

    if (descriptor < 0)
        return errno;

    const auto* data = static_cast<const char*> (bytes.getData());
    size_t written = 0;
    int error = 0;

    while (written < bytes.getSize() && error == 0)
    {
        const auto step = ::write (descriptor, data + written, bytes.getSize() - written);

        if (step > 0)
            written += (size_t) step;
        else if (step < 0 && errno != EINTR)
            error = errno;
        else if (step == 0)
            error = EIO;
    }

    if (error == 0 && ::fsync (descriptor) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;

    if (::close (descriptor) != 0 && error == 0 && errno != EINTR)
        error = errno;

    if (error != 0)
        ::unlinkat (walked.folder.get(), name, 0);

    return error;
   #endif
}
