/*
 * Checks, just before a save's move, that the new file, its folder and the target's name are still
 * as the save left them. The order is: the temporary's folder still there, the temporary still
 * under its name, both names in one folder, the written size intact, the target's name unchanged,
 * and last the target's refusal and owner checks. The first failure stops the check and its
 * sentence goes into the returned SaveCheck; on success the check carries the new file's device
 * and inode and whether the name was free.
 */
#include "storage/SaveCheck.h"

#include "storage/KeptFileTraits.h"

#if ! JUCE_WINDOWS
    #include <cerrno>
    #include <cstring>
    #include <fcntl.h>
    #include <sys/stat.h>
#endif

#if ! JUCE_WINDOWS
namespace
{
// Two stats are one file when device and inode match, whatever names they were reached by.
bool sameFile (const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/** True when two open folders are one. */
bool sameFolder (int a, int b)
{
    struct stat first {}, second {};
    return ::fstat (a, &first) == 0 && ::fstat (b, &second) == 0 && sameFile (first, second);
}
} // namespace

juce::String whyNameChanged (const SaveTarget& target, bool& nameIsFree)
{
    const auto name = target.file.getFileName();
    // Cleared first, so every return except the ENOENT one leaves the name counted as taken.
    nameIsFree = false;
    struct stat now {};
    if (::fstatat (target.folder.get(), target.name.toRawUTF8(), &now, AT_SYMLINK_NOFOLLOW) != 0)
    {
        // A file removed meanwhile (the user cleared it away during a long
        // export) leaves the name to the new file, made as at a new name.
        if (errno == ENOENT)
        {
            nameIsFree = true;
            return {};
        }
        return name + " can't be looked at (" + juce::String (std::strerror (errno)) + "); " + leftAsItWas (target);
    }

    // Nothing stood at the name when the save looked, so whatever stands there now came from
    // another program.
    if (! target.found.isOpen())
        return "Another program put something at " + name + " while it was saved, so it was left as it was "
               "and nothing was saved. Save again, or under a new name.";

    // The very file found must still stand there, of the same kind and with the same owner; a
    // change of owner alone stops the save.
    if (! sameFile (now, target.foundInfo) || (now.st_mode & S_IFMT) != (target.foundInfo.st_mode & S_IFMT)
        || now.st_uid != target.foundInfo.st_uid)
        return name + " was replaced by another program while it was saved, so it was left as it was "
                      "and nothing was saved. Save again, or under a new name.";
    return {};
}
#endif

SaveCheck checkBeforeMove (const ShortTemporaryFile& newFile, const SaveTarget& target, juce::int64 expectedBytes)
{
    SaveCheck check;
    // Copies the check with its reason set, so each early return is one line.
    const auto stop = [&check] (juce::String why)
    {
        check.whyNot = std::move (why);
        return check;
    };

    if (const auto gone = whyTemporaryFolderIsGone (newFile); gone.isNotEmpty())
        return stop (gone);

    if (target.file == juce::File() || ! isTemporaryStillNamed (newFile))
        return stop ("The new file was removed or replaced by another program before it could be put in place; "
                     + leftAsItWas (target));

   #if JUCE_WINDOWS
    if (newFile.file.getSize() != expectedBytes)
        return stop ("The new file was changed by another program before it could be put in place; " + leftAsItWas (target));
    // On Windows the name counts as free when nothing exists at the target's path.
    check.nameWasFree = ! target.file.exists();
   #else
    // Both names are taken in the folder the save checked, which the new
    // file was made in.
    if (! target.folder.isOpen() || ! sameFolder (newFile.folder.get(), target.folder.get()))
        return stop ("The new file wasn't made beside " + target.file.getFileName() + "; " + leftAsItWas (target));

    struct stat written {};
    // Compared by descriptor, so a temporary truncated or grown by another program is caught: 4096
    // bytes written but 0 found stops the save.
    if (::fstat (newFile.descriptor.get(), &written) != 0 || (juce::int64) written.st_size != expectedBytes)
        return stop ("The new file was changed by another program before it could be put in place; " + leftAsItWas (target));
    // Kept so that the name can be checked after the move to hold this very file.
    check.newFile = { (std::uint64_t) written.st_dev, (std::uint64_t) written.st_ino };

    if (auto changed = whyNameChanged (target, check.nameWasFree); changed.isNotEmpty())
        return stop (changed);
   #endif

    // Asked again right before the move, since the file's write access may have changed since the
    // walk.
    if (auto refused = whyTargetIsRefused (target); refused.isNotEmpty())
        return stop (refused);
    if (auto ownersOwn = whyOwnerCantBeKept (newFile.descriptor.get(), target); ownersOwn.isNotEmpty())
        return stop (ownersOwn);
    return check;
}
