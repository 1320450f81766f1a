#include "storage/SaveTarget.h"

#include "storage/Utf8Repair.h"

#include <cstring>

#if ! JUCE_WINDOWS
    #include "storage/StickyFolder.h"

    #include <algorithm>
    #include <cerrno>
    #include <climits>
    #include <deque>
    #include <fcntl.h>
    #include <string>
    #include <unistd.h>
    #include <vector>
#endif

#if ! JUCE_WINDOWS
namespace
{
// As many links as the system itself follows in one path.
constexpr int mostLinks = 40;

// A folder made for a save: narrowed by the user's umask, as every folder made is.
constexpr mode_t newFolderMode = 0777;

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

/** Opens what stands at `name` in `folder` without following it, only to
    name it: a folder, a link, a file, or anything else, which is neither
    read nor started (a device, a pipe). A name on the way is first opened
    as a folder, which mounts a folder that is mounted only when it is
    entered (a share of the network, an automounted drive); what isn't a
    folder is then opened as what it is. */
OwnedDescriptor openOnlyToName (int folder, const std::string& name, bool onTheWay)
{
    const auto open = [&] (int flags)
    {
        int fd = -1;
        do
            fd = ::openat (folder, name.c_str(), flags | O_PATH | O_NOFOLLOW | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        return fd;
    };

    if (onTheWay)
        if (const auto fd = open (O_DIRECTORY); fd >= 0 || errno != ENOTDIR)
            return OwnedDescriptor (fd);
    return OwnedDescriptor (open (0));
}

/** The folder the walk ends in, opened again through the descriptor that
    named it so that it can be listed and synced: "." of that very folder,
    wherever it is now. A folder this user may write in but not list keeps
    the descriptor that names it. */
OwnedDescriptor openToWriteIn (OwnedDescriptor named)
{
    const auto fd = ::openat (named.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 ? OwnedDescriptor (fd) : std::move (named);
}

/** The file at `path` in the folder the walk reached, where a save through
    `named` leads. A link may lead to a name whose bytes aren't UTF-8, which
    the framework's file functions misread (and may write past the room
    they make for it): nothing is saved there, as under such a name itself. */
SaveTarget fileAt (const std::string& path, const juce::File& named)
{
    SaveTarget target;
    const auto readable = repairUtf8 (path.data(), path.size());
    if (readable.replacedBytes == 0)
        target.file = juce::File::createFileWithoutCheckingPath (readable.text); // the walk's real path, as it is
    else
        target.whyNot = named.getFileName() + " leads to " + readable.text
                      + ", a name whose bytes aren't UTF-8 text, and nothing can be saved under such a name; "
                        "nothing was saved. Choose another name or folder.";
    return target;
}

SaveTarget refused (juce::String why, int systemError = 0)
{
    SaveTarget target;
    target.whyNot = std::move (why);
    target.systemError = systemError;
    return target;
}

/** The path itself, without its folder: a folder on the way is missing,
    which the save says in its own words as it fails to make its file. */
SaveTarget folderMissing (const juce::File& named)
{
    SaveTarget target;
    target.file = named;
    return target;
}

/** What stands at a name instead of a file, for the user. */
juce::String kindOf (mode_t mode)
{
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "a device";
    if (S_ISFIFO (mode))
        return "a named pipe";
    if (S_ISSOCK (mode))
        return "a socket";
    if (S_ISDIR (mode))
        return "a folder";
    return "something other than a file";
}

/** The system's answer whether this user may write the very file the save
    found at the name (0, or why not as an errno value): asked of its
    descriptor, or of the system's name for that descriptor, and only
    where neither can be asked, of the name. */
int writeAnswer (const SaveTarget& target)
{
    if (::faccessat (target.found.get(), "", W_OK, AT_EMPTY_PATH) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;

    const auto byName = "/proc/self/fd/" + std::to_string (target.found.get());
    if (::access (byName.c_str(), W_OK) == 0)
        return 0;
    if (errno != ENOENT)
        return errno;

    return ::faccessat (target.folder.get(), target.name.toRawUTF8(), W_OK, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

} // namespace
#endif

#if ! JUCE_WINDOWS
namespace
{
/** What a walk does with a folder on the way that is missing. */
enum class Missing
{
    stop, /**< Says so, for the save to fail as it makes its file. */
    make  /**< Makes it, in the folder the walk holds, and walks on into it. */
};

// How often one folder made is looked for again when it is gone at once
// (another program removing it as fast): then the walk gives up.
constexpr int mostMakesOfOneFolder = 8;

/** Walks `named` a name at a time, as the system walks it, holding the
    folder reached so far open: each name is looked up in that very folder,
    so that every link on the way (of a folder or of the file) is seen, and
    is followed only where the system's rule for shared sticky folders would
    follow it; and what the walk ends in is the folder checked, whatever
    another program renames meanwhile. With `endsInFile`, the last name is
    the file a save writes; otherwise every name is a folder, and the walk
    ends in the last one, held open as the target's folder. */
SaveTarget walk (const juce::File& named, bool endsInFile, Missing missing)
{
    // `real` is the folder reached, every link before it followed, for the
    // user: a link's ".." steps out of the real folder, as the system's does.
    const std::string path (named.getFullPathName().toRawUTF8());
    std::deque<std::string> ahead;
    for (auto& name : namesIn (path))
        ahead.push_back (std::move (name));

    OwnedDescriptor folder (::open ("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (! folder.isOpen())
        return folderMissing (named);
    std::string real;          // "" is the root
    std::string linkedTo;      // where the file's own last link led, for the user
    int linksLeft = mostLinks;
    int makesLeft = mostMakesOfOneFolder; // of the name the walk is at

    // The target found: its folder opened to be written in.
    const auto reached = [&] (const std::string& name, OwnedDescriptor there)
    {
        auto target = fileAt (real + "/" + name, named);
        if (target.whyNot.isNotEmpty())
            return target;
        target.folder = openToWriteIn (std::move (folder));
        target.name = juce::String::fromUTF8 (name.c_str(), (int) name.size());
        if (there.isOpen() && ::fstat (there.get(), &target.foundInfo) != 0)
            there.reset(); // gone as it was looked at
        target.found = std::move (there);
        return target;
    };

    while (! ahead.empty())
    {
        const auto name = ahead.front();
        ahead.pop_front();
        if (name == ".")
            continue;
        if (name == "..")
        {
            // The real folder's own parent, as the system finds it.
            if (! real.empty())
            {
                OwnedDescriptor parent (::openat (folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (! parent.isOpen())
                    return folderMissing (named);
                folder = std::move (parent);
                real.erase (real.find_last_of ('/'));
            }
            continue;
        }

        const bool last = endsInFile && ahead.empty();
        const auto here = real + "/" + name;
        if (last)
            reachSaveMoment (SaveMoment::walking);
        auto there = openOnlyToName (folder.get(), name, ! last);
        const auto error = there.isOpen() ? 0 : errno;
        struct stat info {};
        if (! there.isOpen())
        {
            // Nothing there: the new file, in the folder reached.
            if (last && error == ENOENT)
                return reached (name, {});

            // A missing folder is made where the walk is, and the name is
            // looked at again: whatever stands there by then (the folder
            // made, or what another program put there first) is walked as
            // any name is.
            if (missing == Missing::make && error == ENOENT)
            {
                if (makesLeft-- <= 0)
                    return refused ("The folder " + text (here) + " was removed as often as it was made, so nothing "
                                                                  "was saved in it.");
                if (::mkdirat (folder.get(), name.c_str(), newFolderMode) != 0 && errno != EEXIST)
                    return refused ("The folder " + text (here) + " couldn't be made ("
                                    + juce::String (std::strerror (errno)) + "), so nothing was saved in it.");
                ahead.push_front (name);
                continue;
            }

            // This user may not look into the folder reached.
            if (error == EACCES)
                return refused (linkedTo.empty()
                                    ? "The folder " + text (pathOf (real)) + " can't be entered by this user, so "
                                          + named.getFileName() + " couldn't be saved there. Save into another folder."
                                    : named.getFileName() + " is a link to " + text (linkedTo)
                                          + ", whose folder can't be entered; nothing was saved.");

            // Anything else the system says of the name (too long for its
            // file system, a failing disk), in its own words.
            if (error != ENOENT && error != ENOTDIR)
                return refused ("Nothing was saved: " + text (here) + " can't be reached ("
                                    + juce::String (std::strerror (error)) + ").",
                                error);

            // A folder on the way is missing. Where the file's own link led
            // there it is said so; otherwise the path is the file, and that
            // its folder is missing is said as the save goes on.
            if (linkedTo.empty())
                return folderMissing (named);
            return refused (named.getFileName() + " is a link to " + text (linkedTo)
                            + ", whose folder doesn't exist; nothing was saved.");
        }

        if (::fstat (there.get(), &info) != 0)
            return folderMissing (named);

        if (S_ISLNK (info.st_mode))
        {
            if (--linksLeft < 0)
                return refused (named.getFileName() + " is one of a loop of links, or of a chain too long to follow; "
                                                      "nothing was saved.");

            // In a folder others may write, a link someone else put there is
            // not followed: it may lead to what only this user may write.
            struct stat folderInfo {};
            if (::fstat (folder.get(), &folderInfo) != 0 || ! mayFollowLinkIn (folderInfo, info.st_uid))
                return refused ((last && linkedTo.empty() ? named.getFileName() + " is a link"
                                                          : named.getFileName() + " is reached through " + text (here) + ", a link")
                                + " that another user (" + nameOfUser (info.st_uid) + ") made in " + text (pathOf (real))
                                + ", a folder " + othersWhoMayWrite (folderInfo)
                                + " may write, so it wasn't followed and nothing was saved.");

            // The very link looked at is read, not whatever has its name now.
            // No longer than a path the system follows, whatever size a
            // share claims for it.
            std::vector<char> to ((size_t) PATH_MAX + 1);
            const auto length = ::readlinkat (there.get(), "", to.data(), to.size());
            if (length <= 0 || (size_t) length >= to.size())
                return refused (named.getFileName() + " is a link that can't be read; nothing was saved.");

            const std::string leadsTo (to.data(), (size_t) length);
            if (last)
                linkedTo = leadsTo.front() == '/' ? leadsTo : real + "/" + leadsTo;
            if (leadsTo.front() == '/')
            {
                OwnedDescriptor root (::open ("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (! root.isOpen())
                    return folderMissing (named);
                folder = std::move (root);
                real.clear();
            }
            const auto names = namesIn (leadsTo);
            ahead.insert (ahead.begin(), names.begin(), names.end());
            continue;
        }

        // The file (whatever it is: only a regular file is replaced, which
        // the save checks), or a folder on the way.
        if (last)
            return reached (name, std::move (there));
        if (! S_ISDIR (info.st_mode))
            return missing == Missing::make ? refused (text (here) + " is not a folder, so nothing could be saved in it.")
                                            : folderMissing (named);

        // A folder the program keeps its own files in is entered only where
        // no other user could have put it in its way: in a sticky folder
        // others may write, it is the user's own or the sticky folder's
        // owner's. Another user's folder there is theirs to fill with links.
        if (! endsInFile)
        {
            struct stat folderInfo {};
            if (::fstat (folder.get(), &folderInfo) != 0 || ! mayReplaceFileIn (folderInfo, info.st_uid))
                return refused (text (here) + " is a folder that another user (" + nameOfUser (info.st_uid) + ") made in "
                                + text (pathOf (real)) + ", a folder " + othersWhoMayWrite (folderInfo)
                                + " may write, so nothing was saved in it.");
        }
        folder = std::move (there);
        makesLeft = mostMakesOfOneFolder;
        real = here;
    }

    // The path ends at a folder: the one a walk that makes folders was
    // after, and one no save replaces (a link to "..", say).
    if (! endsInFile)
    {
        SaveTarget made;
        made.file = named;
        made.folder = openToWriteIn (std::move (folder));
        return made;
    }
    const auto end = pathOf (real);
    return refused (text (end.substr (end.find_last_of ('/') + 1)) + " is a folder, not a file; nothing was saved.");
}
} // namespace
#endif

SaveTarget findSaveTarget (const juce::File& named)
{
   #if JUCE_WINDOWS
    SaveTarget target;
    target.file = named;
    target.name = named.getFileName();
    return target;
   #else
    if (named == juce::File())
        return {};
    return walk (named, true, Missing::stop);
   #endif
}

SaveTarget findSaveFolder (const juce::File& folder)
{
   #if JUCE_WINDOWS
    SaveTarget target;
    target.file = folder;
    return target;
   #else
    if (folder == juce::File())
        return {};
    return walk (folder, false, Missing::stop);
   #endif
}

juce::String makeFolderForSaves (const juce::File& folder)
{
    if (folder == juce::File())
        return "No folder was named.";
    if (auto notText = whyPathCantBeSavedUnder (folder); notText.isNotEmpty())
        return notText;
   #if JUCE_WINDOWS
    const auto made = folder.createDirectory();
    return made.wasOk() ? juce::String() : made.getErrorMessage();
   #else
    const auto walked = walk (folder, false, Missing::make);
    if (walked.whyNot.isNotEmpty())
        return walked.whyNot;
    return walked.folder.isOpen() ? juce::String()
                                  : "The folder " + text (folder.getFullPathName().toStdString()) + " couldn't be made.";
   #endif
}

juce::String whyPathCantBeSavedUnder (const juce::File& named)
{
    if (isWellFormedUtf8 (named.getFullPathName()))
        return {};

    return "Its name or its folder's holds bytes that aren't UTF-8 text, as Latin-1 names from older systems do, "
           "and nothing can be saved under such a name; nothing was saved. Choose another name or folder.";
}

juce::String leftAsItWas (const SaveTarget& target)
{
    return target.file.getFileName() + " was left as it was.";
}

juce::String whyTargetIsRefused (const SaveTarget& target)
{
    const auto name = target.file.getFileName();
   #if JUCE_WINDOWS
    if (! target.file.existsAsFile() || target.file.hasWriteAccess())
        return {};
   #else
    // Nothing there: a new file, which the folder itself allows or not.
    if (! target.folder.isOpen() || ! target.found.isOpen())
        return {};

    const auto& there = target.foundInfo;
    if (! S_ISREG (there.st_mode))
        return name + " is " + kindOf (there.st_mode) + ", not a file; nothing was saved.";

    struct stat folder {};
    if (::fstat (target.folder.get(), &folder) == 0 && ! mayReplaceFileIn (folder, there.st_uid))
        return name + " belongs to " + nameOfUser (there.st_uid)
             + " and lies in a folder others may write, so it was left as it was: the new file would be theirs. "
               "Save under a new name.";

    // The system's own answer, with the user's groups, access lists and
    // root's powers counted. A read-only file system is the folder's
    // matter, found as the temporary file is made.
    if (const auto answer = writeAnswer (target); answer == 0 || (answer != EACCES && answer != EPERM))
        return {};
   #endif
    return name + " is read-only, so it was left as it was. "
                  "Allow writing to it, or save under a new name.";
}
