#include "storage/FileIdentity.h"

#include "storage/StoredPath.h"

#if JUCE_WINDOWS
    #include <windows.h>
#else
    #include <sys/stat.h>
#endif

namespace
{
#if JUCE_WINDOWS
bool sameIdentity (const juce::File& a, const juce::File& b)
{
    const auto identify = [] (const juce::File& f, BY_HANDLE_FILE_INFORMATION& info)
    {
        auto handle = CreateFileW (f.getFullPathName().toWideCharPointer(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        const bool ok = GetFileInformationByHandle (handle, &info) != 0;
        CloseHandle (handle);
        return ok;
    };

    BY_HANDLE_FILE_INFORMATION ia {}, ib {};
    return identify (a, ia) && identify (b, ib)
        && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber
        && ia.nFileIndexHigh == ib.nFileIndexHigh
        && ia.nFileIndexLow == ib.nFileIndexLow;
}
#else
bool sameIdentity (const juce::File& a, const juce::File& b)
{
    // stat follows links, so a link and the file it leads to compare equal.
    struct stat sa {}, sb {};
    return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0
        && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
        && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}
#endif
} // namespace

bool refersToSameFile (const juce::File& a, const juce::File& b)
{
    if (a == juce::File() || b == juce::File())
        return false;

    // Where file names tell letter case apart, "Speech.WAV" beside
    // "speech.wav" is another file; where they don't, it is the same one,
    // even before it exists. A folder that ignores case where names usually
    // tell it apart still finds the same file by identity.
    if (samePath (a.getFullPathName(), b.getFullPathName()))
        return true;

    return sameIdentity (a, b);
}
