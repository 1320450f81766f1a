#include "storage/RegularFile.h"

#include <algorithm>
#include <limits>

#if JUCE_WINDOWS
    #include <windows.h>
#else
    #include <sys/stat.h>
#endif

bool isRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return false;

   #if JUCE_WINDOWS
    // Devices and pipes live in the device namespace; everything else with
    // neither the folder nor the device attribute is a file on a disk.
    const auto path = file.getFullPathName();
    if (path.startsWith ("\\\\.\\") || path.startsWith ("\\\\?\\GLOBALROOT"))
        return false;

    const auto attributes = GetFileAttributesW (path.toWideCharPointer());
    return attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
   #else
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
   #endif
}

std::optional<juce::MemoryBlock> readBoundedFile (const juce::File& file, juce::int64 maxBytes)
{
    if (maxBytes < 0 || ! isRegularFile (file))
        return std::nullopt;

    juce::FileInputStream in (file);
    const auto size = in.getTotalLength();

    if (! in.openedOk() || size < 0 || size > maxBytes)
        return std::nullopt;

    // Read straight into a block of the file's size; a file that changed
    // size meanwhile is refused.
    juce::MemoryBlock bytes ((size_t) size);
    auto* data = static_cast<char*> (bytes.getData());

    for (juce::int64 done = 0; done < size;)
    {
        const auto chunk = (int) std::min<juce::int64> (size - done, std::numeric_limits<int>::max());
        const auto got = in.read (data + done, chunk);

        if (got <= 0)
            return std::nullopt;

        done += got;
    }

    char beyond = 0;
    if (in.read (&beyond, 1) != 0 || in.getStatus().failed())
        return std::nullopt;

    return bytes;
}
