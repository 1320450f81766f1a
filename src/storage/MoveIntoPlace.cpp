#include "storage/MoveIntoPlace.h"

#include "storage/MoveWithoutReplacing.h"
#include "storage/SaveCheck.h"
#include "storage/SaveMoment.h"

#include <optional>

#if JUCE_WINDOWS
    #include <windows.h>
#else
    #include <cerrno>
    #include <cstdio>
    #include <cstring>
    #include <fcntl.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

namespace
{
/** Says that the system refused the move with `error`, which `refusal` keeps. */
juce::String couldntMove (int error, const SaveTarget& target, int& refusal)
{
    refusal = error;
   #if JUCE_WINDOWS
    return "The new file couldn't be put in place (error " + juce::String (error) + "); " + leftAsItWas (target);
   #else
    return "The new file couldn't be put in place (" + juce::String (std::strerror (error)) + "); " + leftAsItWas (target);
   #endif
}

juce::String somethingPutThere (const SaveTarget& target)
{
    return "Another program put something at " + target.file.getFileName()
         + " while it was saved, so it was left as it was and nothing was saved. Save again, or under a new name.";
}

juce::String replacedMeanwhile (const SaveTarget& target)
{
    return target.file.getFileName() + " was replaced by another program while it was saved, so it was left as it was "
                                       "and nothing was saved. Save again, or under a new name.";
}

#if ! JUCE_WINDOWS
/** Errors of a plain move over an existing file that may mean only that
    the file system won't replace a file that way. */
bool mayRefuseReplacing (int error)
{
    return error == EEXIST || error == ENOTEMPTY || error == EPERM || error == EACCES || error == EBUSY
        || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

/** Errors of a second name for a file that say only that the file system
    gives none (FAT drives, some shares). */
bool hasNoSecondNames (int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS || error == EXDEV
        || error == EMLINK || error == EINVAL;
}

/** True when anything stands at `name` in the folder (a link, too). */
bool nameIsTaken (int folder, const char* name)
{
    struct stat now {};
    return ::fstatat (folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

/** True when what stands at `name` in the folder (no link followed) is the
    very file the save checked. */
bool isCheckedFile (int folder, const char* name, const SaveTarget& target)
{
    struct stat now {};
    return ::fstatat (folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == target.foundInfo.st_dev
        && now.st_ino == target.foundInfo.st_ino;
}

/** True when `name` in the folder (no link followed) holds the new file. */
bool holdsNewFile (int folder, const char* name, const ShortTemporaryFile& newFile)
{
    struct stat now {}, made {};
    return ::fstatat (folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat (newFile.descriptor.get(), &made) == 0
        && now.st_dev == made.st_dev && now.st_ino == made.st_ino;
}

bool sameTime (const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

/** Once the new file is given the name `to` as a second name: the file the
    name shows, when it is the new file. Most file systems show it under the
    new file's own number; a share that numbers each name of a file apart
    shows it under one of the name's own, and the new file there is told by
    everything else the system shows of it, while its own name still holds
    it. Nothing when another file took the name meanwhile. */
std::optional<FileNumber> newFileAsNamed (int folder, const char* to, const char* from, const ShortTemporaryFile& newFile)
{
    struct stat named {}, made {};
    if (::fstatat (folder, to, &named, AT_SYMLINK_NOFOLLOW) != 0 || ::fstat (newFile.descriptor.get(), &made) != 0)
        return std::nullopt;
    const FileNumber asNamed { (std::uint64_t) named.st_dev, (std::uint64_t) named.st_ino };
    if (named.st_dev == made.st_dev && named.st_ino == made.st_ino)
        return asNamed;

    const bool alike = S_ISREG (named.st_mode) && named.st_mode == made.st_mode && named.st_uid == made.st_uid
                    && named.st_gid == made.st_gid && named.st_size == made.st_size && named.st_dev == made.st_dev
                    && sameTime (named.st_mtim, made.st_mtim);
    if (alike && holdsNewFile (folder, from, newFile))
        return asNamed;
    return std::nullopt;
}

juce::String changedAsSaved (const SaveTarget& target)
{
    return target.file.getFileName() + " was changed by another program as it was saved.";
}

/** The new file moved to the name only while nothing is there. */
juce::String moveToFreeName (const ShortTemporaryFile& newFile, const char* from, const SaveTarget& target,
                             FileNumber& placed, int& refusal)
{
    const auto folder = newFile.folder.get();
    const auto to = target.name.toRawUTF8();
    if (::renameat2 (folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return {};
    auto error = errno;
    if (error == EEXIST)
        return somethingPutThere (target);
    if (! isUnknownMoveFlag (error))
        return couldntMove (error, target, refusal);

    // A second name never replaces what is there; the temporary name then
    // goes, once the name is seen to hold the new file.
    if (::linkat (folder, from, folder, to, 0) == 0)
    {
        const auto asNamed = newFileAsNamed (folder, to, from, newFile);
        if (! asNamed)
            return changedAsSaved (target);
        placed = *asNamed;
        ::unlinkat (folder, from, 0); // left for the save's discard if this fails
        return {};
    }
    error = errno;
    if (error == EEXIST)
        return somethingPutThere (target);
    if (! hasNoSecondNames (error))
        return couldntMove (error, target, refusal);

    // Neither: the name is looked at once more, just before the move.
    bool free = false;
    if (const auto changed = whyNameChanged (target, free); changed.isNotEmpty() || ! free)
        return changed.isNotEmpty() ? changed : somethingPutThere (target);
    return ::renameat (folder, from, folder, to) == 0 ? juce::String() : couldntMove (errno, target, refusal);
}

/** Where what another program put at the name lies once it came out from
    under it: under the new file's short name, said only while it is there. */
juce::String whereTheirsLies (int folder, const char* from, const ShortTemporaryFile& newFile)
{
    if (nameIsTaken (folder, from) && ! holdsNewFile (folder, from, newFile))
        return "what the other program put there is now named " + juce::String (from) + " beside it.";
    return "what the other program put there was taken away by another program meanwhile.";
}

/** An exchange brought out something other than the file checked: another
    program replaced the old file after the last look. What came out goes
    back, and the new file out again, only while the name still holds the
    new file: a refused save moves nothing but its own. */
juce::String putBackWhatCameOut (const ShortTemporaryFile& newFile, const char* from, const SaveTarget& target)
{
    const auto folder = newFile.folder.get();
    const auto to = target.name.toRawUTF8();
    const auto name = target.file.getFileName();

    if (! holdsNewFile (folder, to, newFile))
        return name + " was replaced by another program while it was saved, and changed again before the new file "
                      "could be taken back out of its place; "
             + whereTheirsLies (folder, from, newFile);

    reachSaveMoment (SaveMoment::puttingBack);
    if (::renameat2 (folder, from, folder, to, RENAME_EXCHANGE) == 0)
    {
        // Changed again in the moment between: what took the new file's
        // place came out instead, and the answer says where it lies.
        if (holdsNewFile (folder, from, newFile))
            return replacedMeanwhile (target);
        return name + " was replaced by another program while it was saved, and changed again as the new file was "
                      "taken back out of its place; "
             + whereTheirsLies (folder, from, newFile);
    }

    // What came out was taken away before it could go back: the name holds
    // the new file, and nothing else is left to keep there.
    const auto error = errno;
    if (error == ENOENT && ! nameIsTaken (folder, from) && holdsNewFile (folder, to, newFile))
        return {};
    return name + " was replaced by another program while it was saved, and the new file couldn't be taken back "
                  "out of its place ("
         + juce::String (std::strerror (error)) + "): " + whereTheirsLies (folder, from, newFile);
}

/** The new file moved over the file the save checked, and over no other. */
juce::String replaceCheckedFile (const ShortTemporaryFile& newFile, const char* from, const SaveTarget& target,
                                 FileNumber& placed, int& refusal)
{
    const auto folder = newFile.folder.get();
    const auto to = target.name.toRawUTF8();

    // Once exchanged, the old file lies for a moment under the new file's
    // short name, last written long ago: the save's turn holds its lock
    // meanwhile, and its last change is now, so that no clean-up takes it
    // for a leftover. (Where it can't be locked, its age alone holds a
    // clean-up off.)
    if (::renameat2 (folder, from, folder, to, RENAME_EXCHANGE) == 0)
    {
        reachSaveMoment (SaveMoment::exchanged);

        // What came out from under the name now has the new file's own; the
        // name holds the new file, whoever took the old one meanwhile.
        if (isCheckedFile (folder, from, target) || (! nameIsTaken (folder, from) && holdsNewFile (folder, to, newFile)))
        {
            ::unlinkat (folder, from, 0); // the old content; a later clean-up takes it if this fails
            return {};
        }
        return putBackWhatCameOut (newFile, from, target);
    }

    const auto error = errno;
    if (error == ENOENT)
    {
        // The old file went after the last look: its name is free for the
        // new file as a new name is.
        bool free = false;
        if (const auto changed = whyNameChanged (target, free); changed.isNotEmpty())
            return changed;
        return free ? moveToFreeName (newFile, from, target, placed, refusal)
                    : "The new file was removed by another program before it could be put in place; " + leftAsItWas (target);
    }
    if (! isUnknownMoveFlag (error))
        return couldntMove (error, target, refusal);

    // No exchange here (most shares): the name is looked at once more, just
    // before the move over it.
    bool free = false;
    if (const auto changed = whyNameChanged (target, free); changed.isNotEmpty())
        return changed;
    if (free)
        return moveToFreeName (newFile, from, target, placed, refusal);
    if (::renameat (folder, from, folder, to) == 0)
        return {};

    const auto moveError = errno;
    if (moveError == ENOENT)
        return "The new file was removed by another program before it could be put in place; " + leftAsItWas (target);
    if (mayRefuseReplacing (moveError))
        return "The folder's file system can't replace a file in one step, and removing the old file first could lose it; "
             + leftAsItWas (target) + " Save under a new name, or into another folder.";
    return couldntMove (moveError, target, refusal);
}
#endif
} // namespace

juce::String moveIntoPlace (const ShortTemporaryFile& newFile, const SaveTarget& target, bool nameWasFree,
                            FileNumber& placed, int& refusal)
{
   #if JUCE_WINDOWS
    // A move in one step: over the target, or to a free name only while it
    // is free. The new file's access comes from its folder here, as every
    // new file's does there.
    juce::ignoreUnused (placed);
    const DWORD flags = nameWasFree ? MOVEFILE_WRITE_THROUGH : (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (MoveFileExW (newFile.file.getFullPathName().toWideCharPointer(), target.file.getFullPathName().toWideCharPointer(),
                     flags) != 0)
        return {};
    const auto error = (int) GetLastError();
    if (nameWasFree && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
        return somethingPutThere (target);
    return couldntMove (error, target, refusal);
   #else
    const auto from = newFile.file.getFileName();
    return nameWasFree ? moveToFreeName (newFile, from.toRawUTF8(), target, placed, refusal)
                       : replaceCheckedFile (newFile, from.toRawUTF8(), target, placed, refusal);
   #endif
}
