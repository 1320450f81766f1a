#include "storage/SaveTarget.h"

#include "storage/ReplaceWithTemporary.h"
#include "storage/Utf8Repair.h"

#if ! JUCE_WINDOWS
    #include <cerrno>
    #include <climits>
    #include <cstdlib>
    #include <string>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

#if ! JUCE_WINDOWS
namespace
{
// As many links as the system itself follows in one path.
constexpr int mostLinks = 40;

/** The real path of a folder, every link in it followed; empty when it isn't there. */
std::string realFolder (const std::string& folder)
{
    char resolved[PATH_MAX];
    if (::realpath (folder.c_str(), resolved) == nullptr)
        return {};

    struct stat info {};
    return ::stat (resolved, &info) == 0 && S_ISDIR (info.st_mode) ? std::string (resolved) : std::string();
}

std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? std::string (".") : slash == 0 ? std::string ("/") : path.substr (0, slash);
}

std::string nameOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}
} // namespace
#endif

SaveTarget findSaveTarget (const juce::File& named)
{
   #if JUCE_WINDOWS
    return { named, {} };
   #else
    if (named == juce::File())
        return { named, {} };

    std::string path (named.getFullPathName().toRawUTF8());
    for (int followed = 0; followed <= mostLinks; ++followed)
    {
        struct stat info {};
        if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
        {
            // Nothing there, or no link: this is the file. One named by a
            // link is created only where its folder is.
            if (followed > 0 && realFolder (folderOf (path)).empty())
                return { {}, named.getFileName() + " is a link to " + juce::String::fromUTF8 (path.c_str())
                               + ", whose folder doesn't exist; nothing was saved." };
            return { juce::File (juce::String::fromUTF8 (path.c_str())), {} };
        }

        char to[PATH_MAX];
        const auto length = ::readlink (path.c_str(), to, sizeof (to));
        if (length <= 0 || (size_t) length >= sizeof (to))
            return { {}, named.getFileName() + " is a link that can't be read; nothing was saved." };

        // A link leads on from the folder it is in, as the system reads it:
        // every link of that folder's path first, then the link's own text,
        // whose ".." steps out of the real folder, not the path's.
        const std::string text (to, (size_t) length);
        const auto joined = text.front() == '/' ? text : realFolder (folderOf (path)) + "/" + text;
        const auto name = nameOf (joined);
        const auto folder = realFolder (name.empty() || name == "." || name == ".." ? joined : folderOf (joined));
        if (folder.empty())
            return { {}, named.getFileName() + " is a link to " + juce::String::fromUTF8 (joined.c_str())
                           + ", whose folder doesn't exist; nothing was saved." };

        // A link to a folder leads to that folder, which no save replaces.
        if (name.empty() || name == "." || name == "..")
            path = folder;
        else
            path = (folder == "/" ? folder : folder + "/") + name;
    }

    return { {}, named.getFileName() + " is one of a loop of links, or of a chain too long to follow; nothing was saved." };
   #endif
}

juce::String whyPathCantBeSavedUnder (const juce::File& named)
{
    if (isWellFormedUtf8 (named.getFullPathName()))
        return {};

    return "Its name or its folder's holds bytes that aren't UTF-8 text, as Latin-1 names from older systems do, "
           "and nothing can be saved under such a name; nothing was saved. Choose another name or folder.";
}

StartedSave startSave (const juce::File& named, const juce::String& prefix, const juce::StringArray& leftoverPrefixes)
{
    if (auto notText = whyPathCantBeSavedUnder (named); notText.isNotEmpty())
        return { {}, {}, notText };

    auto found = findSaveTarget (named);
    if (found.whyNot.isNotEmpty())
        return { {}, {}, found.whyNot };
    if (auto readOnly = whyTargetIsReadOnly (found.file); readOnly.isNotEmpty())
        return { {}, {}, readOnly };

    StartedSave save { found.file, createShortTemporaryFileBeside (found.file, prefix), {} };
    if (save.temporary.file == juce::File())
        return save;

    for (const auto& leftovers : leftoverPrefixes)
        removeStaleTemporaries (save.target.getParentDirectory(), leftovers, abandonedTemporaryAge,
                                unlockableTemporaryAge, save.temporary.locksRefused);
    return save;
}
