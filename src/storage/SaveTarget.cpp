#include "storage/SaveTarget.h"

#include "storage/DescriptorOutputStream.h"
#include "storage/KeptFileTraits.h"
#include "storage/ReplaceWithTemporary.h"
#include "storage/Utf8Repair.h"

#include <cstring>

#if ! JUCE_WINDOWS
    #include "storage/StickyFolder.h"

    #include <algorithm>
    #include <cerrno>
    #include <climits>
    #include <deque>
    #include <string>
    #include <sys/stat.h>
    #include <unistd.h>
    #include <vector>
#endif

#if ! JUCE_WINDOWS
namespace
{
// As many links as the system itself follows in one path.
constexpr int mostLinks = 40;

/** The names of a path, in order; empty names (of "//" or a trailing "/") left out. */
std::vector<std::string> namesIn (const std::string& path)
{
    std::vector<std::string> names;
    for (size_t at = 0; at <= path.size();)
    {
        const auto slash = std::min (path.find ('/', at), path.size());
        if (slash > at)
            names.push_back (path.substr (at, slash - at));
        at = slash + 1;
    }
    return names;
}

/** A folder the walk has reached ("" is the root) as a path. */
std::string pathOf (const std::string& folder)
{
    return folder.empty() ? std::string ("/") : folder;
}

/** A path as the user reads it: each byte that isn't UTF-8 shown as U+FFFD. */
juce::String text (const std::string& path)
{
    return repairUtf8 (path.data(), path.size()).text;
}

/** The file at `path`, where a save through `named` leads. A link may lead
    to a name whose bytes aren't UTF-8, which the framework's file functions
    misread (and may write past the room they make for it): nothing is
    saved there, as under such a name itself. */
SaveTarget fileAt (const std::string& path, const juce::File& named)
{
    const auto readable = repairUtf8 (path.data(), path.size());
    if (readable.replacedBytes == 0)
        return { juce::File (readable.text), {} };
    return { {}, named.getFileName() + " leads to " + readable.text
                   + ", a name whose bytes aren't UTF-8 text, and nothing can be saved under such a name; "
                     "nothing was saved. Choose another name or folder." };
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

    // The path is walked a name at a time, as the system walks it, so that
    // every link on the way (of a folder or of the file) is seen, and is
    // followed only where the system's rule for shared sticky folders would
    // follow it. `real` is the folder reached so far, every link before it
    // followed: a link's ".." steps out of that real folder.
    const std::string path (named.getFullPathName().toRawUTF8());
    std::deque<std::string> ahead;
    for (auto& name : namesIn (path))
        ahead.push_back (std::move (name));
    std::string real;          // "" is the root
    std::string linkedTo;      // where the file's own last link led, for the user
    int linksLeft = mostLinks;

    while (! ahead.empty())
    {
        const auto name = ahead.front();
        ahead.pop_front();
        if (name == ".")
            continue;
        if (name == "..")
        {
            if (! real.empty())
                real.erase (real.find_last_of ('/'));
            continue;
        }

        const bool last = ahead.empty();
        const auto here = real + "/" + name;
        struct stat info {};
        if (::lstat (here.c_str(), &info) != 0)
        {
            // Nothing there: the new file, in the folder reached.
            if (last && errno == ENOENT)
                return fileAt (here, named);

            // A folder on the way is missing, or can't be entered. Where the
            // file's own link led there it is said so; otherwise the path
            // is the file, and that its folder can't be reached is said as
            // the save goes on.
            if (linkedTo.empty())
                return { named, {} };
            return { {}, named.getFileName() + " is a link to " + text (linkedTo) + ", whose folder "
                           + (errno == EACCES ? "can't be entered" : "doesn't exist") + "; nothing was saved." };
        }

        if (S_ISLNK (info.st_mode))
        {
            if (--linksLeft < 0)
                return { {}, named.getFileName() + " is one of a loop of links, or of a chain too long to follow; "
                               "nothing was saved." };

            // In a folder anyone may write, a link someone else put there is
            // not followed: it may lead to what only this user may write.
            const auto folder = pathOf (real);
            struct stat folderInfo {};
            if (::stat (folder.c_str(), &folderInfo) != 0 || ! mayFollowLinkIn (folderInfo, info.st_uid))
                return { {}, (last && linkedTo.empty() ? named.getFileName() + " is a link"
                                           : named.getFileName() + " is reached through " + text (here) + ", a link")
                               + " that another user (" + nameOfUser (info.st_uid) + ") made in " + text (folder)
                               + ", a folder anyone may write, so it wasn't followed and nothing was saved." };

            std::vector<char> to (std::max ((size_t) info.st_size + 2, (size_t) PATH_MAX));
            const auto length = ::readlink (here.c_str(), to.data(), to.size());
            if (length <= 0 || (size_t) length >= to.size())
                return { {}, named.getFileName() + " is a link that can't be read; nothing was saved." };

            const std::string leadsTo (to.data(), (size_t) length);
            if (last)
                linkedTo = leadsTo.front() == '/' ? leadsTo : real + "/" + leadsTo;
            if (leadsTo.front() == '/')
                real.clear();
            const auto names = namesIn (leadsTo);
            ahead.insert (ahead.begin(), names.begin(), names.end());
            continue;
        }

        // The file (whatever it is: only a regular file is replaced, which
        // the save checks), or a folder on the way.
        if (last)
            return fileAt (here, named);
        if (! S_ISDIR (info.st_mode))
            return { named, {} };
        real = here;
    }

    // The path ends at a folder (a link to "..", say), which no save replaces.
    return fileAt (pathOf (real), named);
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
    if (auto refused = whyTargetIsRefused (found.file); refused.isNotEmpty())
        return { {}, {}, refused };

    StartedSave save { found.file, createShortTemporaryFileBeside (found.file, prefix), {} };
    if (save.temporary.file == juce::File())
    {
        // A file system out of room (or out of the entries it keeps for
        // files, whatever room is left) is said as such.
        if (isOutOfRoom (save.temporary.error))
            save.whyNot = "There is no room for a new file beside " + found.file.getFileName() + " ("
                        + juce::String (std::strerror (save.temporary.error)) + "), so nothing was saved.";
        return save;
    }

    // Known before anything is written: where the new file can't be given
    // the old one's owner, nothing is.
    if (auto ownersOwn = whyOwnerCantBeKept (save.temporary.descriptor.get(), save.target); ownersOwn.isNotEmpty())
    {
        discardTemporary (save.temporary);
        return { {}, {}, ownersOwn };
    }

    for (const auto& leftovers : leftoverPrefixes)
        removeStaleTemporaries (save.target.getParentDirectory(), leftovers, abandonedTemporaryAge,
                                unlockableTemporaryAge, save.temporary.locksRefused);
    return save;
}
