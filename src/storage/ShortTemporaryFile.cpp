#include "storage/ShortTemporaryFile.h"

#include "storage/RegularFile.h"

#if JUCE_WINDOWS
    #include <windows.h>
#else
    #include <cerrno>
    #include <fcntl.h>
    #include <unistd.h>
#endif

namespace
{
constexpr int hexDigits = 8;
constexpr const char* suffix = ".tmp";

juce::String namePrefix (const juce::String& prefix)
{
    return "." + prefix + "-";
}

// Names are drawn from 2^32: more than a few taken in a row means that
// something other than chance answers, and drawing on would never end.
constexpr int mostDraws = 64;

enum class Creation
{
    created,
    nameTaken,
    failed
};

/** Creates an empty file where nothing is, following no link. */
Creation createNew (const juce::File& file)
{
   #if JUCE_WINDOWS
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
    {
        CloseHandle (handle);
        return Creation::created;
    }
    const auto error = GetLastError();
    return (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) ? Creation::nameTaken : Creation::failed;
   #else
    // The mode the framework's file streams create files with.
    constexpr mode_t mode = 0644;
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0)
    {
        ::close (fd);
        return Creation::created;
    }
    return errno == EEXIST ? Creation::nameTaken : Creation::failed;
   #endif
}
} // namespace

ShortTemporaryFile createShortTemporaryFileBeside (const juce::File& target, const juce::String& prefix)
{
    // The framework's one shared generator is not for several threads at once.
    thread_local juce::Random random;
    return createShortTemporaryFileBeside (target, prefix, [] { return (juce::uint32) random.nextInt(); });
}

ShortTemporaryFile createShortTemporaryFileBeside (const juce::File& target, const juce::String& prefix,
                                                   const std::function<juce::uint32()>& nextNumber)
{
    if (target == juce::File())
        return {};

    for (int draw = 0; draw < mostDraws; ++draw)
    {
        const auto digits = juce::String::toHexString ((int) nextNumber()).paddedLeft ('0', hexDigits);
        const auto file = target.getSiblingFile (namePrefix (prefix) + digits + suffix);

        switch (createNew (file))
        {
            case Creation::created:
            {
                // Listed and locked at once. In the moment between, a
                // clean-up that misjudges the new file's age (a share whose
                // clock runs behind) may have taken it: then it is gone,
                // another file or locked by that clean-up, and another name
                // is drawn.
                TemporaryInUse inUse (file);
                AdvisoryFileLock lock (file);
                if (! inUse.isOn (file))
                    break;
                if (lock.isHeldOn (file))
                    return { file, std::move (lock), std::move (inUse) };
                if (lock.getOutcome() == AdvisoryFileLock::Outcome::unavailable && isRegularFile (file))
                    return { file, {}, std::move (inUse) }; // a file system without locks, where no clean-up removes anything
                break;
            }
            case Creation::nameTaken: break;
            case Creation::failed: return {};
        }
    }

    return {};
}

bool isShortTemporaryName (const juce::String& fileName, const juce::String& prefix)
{
    const auto start = namePrefix (prefix);

    if (fileName.length() != start.length() + hexDigits + juce::String (suffix).length()
        || ! fileName.startsWith (start) || ! fileName.endsWith (suffix))
        return false;

    return fileName.substring (start.length(), start.length() + hexDigits).containsOnly ("0123456789abcdef");
}

void removeStaleTemporaries (const juce::File& folder, const juce::String& prefix, juce::RelativeTime unchangedFor)
{
    const auto before = juce::Time::getCurrentTime() - unchangedFor;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false,
                                                   namePrefix (prefix) + "*" + suffix))
        if (isShortTemporaryName (file.getFileName(), prefix) && isRegularFile (file)
            && file.getLastModificationTime() < before)
        {
            // A writer of this program is known without opening the file: a
            // share that can't tell one open of a file from another would
            // grant its lock here too.
            if (isTemporaryInUse (file))
                continue;

            // Removed only while locked here, so never while a writer of
            // another program holds it, nor one of an earlier version of
            // this program (which locked the whole file in another way);
            // the removal holds no one else up, however long a share takes
            // over it.
            AdvisoryFileLock lock (file);
            if (lock.isHeldOn (file) && lock.holdsWholeFileToo())
                removeUnlessTemporaryInUse (file);
        }
}
