#include "model/RegularFile.h"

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
    if (maxBytes < 0 || ! isRegularFile (file) || file.getSize() > maxBytes)
        return std::nullopt;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return std::nullopt;

    // One byte more than the limit tells a file that grew past it.
    juce::MemoryBlock bytes;
    if (in.readIntoMemoryBlock (bytes, (juce::pointer_sized_int) maxBytes + 1) > (size_t) maxBytes || in.getStatus().failed())
        return std::nullopt;

    return bytes;
}
