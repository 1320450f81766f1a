#include "storage/LeftoverCleanUp.h"

#include "storage/AdvisoryFileLock.h"
#include "storage/MoveWithoutReplacing.h"
#include "storage/OwnedDescriptor.h"
#include "storage/RegularFile.h"
#include "storage/SaveMoment.h"
#include "storage/TemporaryInUse.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#if ! JUCE_WINDOWS
    #include <cerrno>
    #include <dirent.h>
    #include <fcntl.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

namespace
{
/** Keeps at most `most` of the names offered one by one, each as likely
    to be kept as any other (a reservoir sample), so that leftovers a
    clean-up leaves for later are found at later saves however many other
    names of the pattern the folder holds, and holding them costs no more
    than `most` names. */
template <typename Name>
class NamesDrawn
{
public:
    explicit NamesDrawn (size_t mostKept) : most (mostKept) {}

    void offer (Name name)
    {
        ++offered;
        if (kept.size() < most)
            kept.push_back (std::move (name));
        else if (const auto slot = (size_t) (random().nextInt64() & std::numeric_limits<juce::int64>::max()) % offered;
                 slot < most)
            kept[slot] = std::move (name);
    }

    std::vector<Name> kept;

private:
    // The framework's one shared generator is not for several threads at once.
    static juce::Random& random()
    {
        thread_local juce::Random generator;
        return generator;
    }

    size_t most;
    size_t offered = 0;
};

LeftoverSearch searchFor (const juce::String& prefix, juce::RelativeTime unchangedFor,
                          juce::RelativeTime unchangedWhereNoLocks, bool locksRefusedHere)
{
    LeftoverSearch search;
    search.prefixes = { prefix };
    search.unchangedFor = unchangedFor;
    search.unchangedWhereNoLocks = unchangedWhereNoLocks;
    search.locksRefusedHere = locksRefusedHere;
    return search;
}

#if ! JUCE_WINDOWS
std::atomic<juce::int64> lastChangesEarlierByMs { 0 };

juce::Time timeOf (const struct timespec& at)
{
    return juce::Time ((juce::int64) at.tv_sec * 1000 + (juce::int64) at.tv_nsec / 1000000);
}

/** When a file was last changed at all: written, or moved, renamed or
    given another status (which a move, and the exchange of two names,
    renews). A file only just moved under a leftover's name (the old file a
    save exchanged out, or what another program had put at the saved name,
    however long ago it was written) is as young as that move. */
juce::Time changedAt (const struct stat& info)
{
    const auto statusChanged = timeOf (info.st_ctim) - juce::RelativeTime::milliseconds (lastChangesEarlierByMs.load());
    return juce::jmax (timeOf (info.st_mtim), statusChanged);
}

/** True when the file named `name` in the folder (no link followed) is the file `judged`. */
bool isJudgedFile (int folder, const std::string& name, const struct stat& judged)
{
    struct stat now {};
    return ::fstatat (folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == judged.st_dev
        && now.st_ino == judged.st_ino;
}

/** Takes away the leftover named `name` only as the very file judged: it
    is moved to a fresh name of the same pattern first, never over anything,
    and removed there once seen to be that file. Whatever else took its name
    meanwhile (as root, in a folder others write, another user's file) is
    moved back, or left under the fresh name where its own was taken again,
    never removed. Where the file system has no move that keeps what is at
    the new name (most shares), the file is removed by its name once seen
    to be the one judged. */
bool removeJudgedFile (int folder, const std::string& name, const struct stat& judged)
{
    constexpr int mostDraws = 8;
    for (int draw = 0; draw < mostDraws; ++draw)
    {
        const auto aside = withFreshNumber (name);
        if (::renameat2 (folder, name.c_str(), folder, aside.c_str(), RENAME_NOREPLACE) != 0)
        {
            if (errno == EEXIST)
                continue;
            return isUnknownMoveFlag (errno) && isJudgedFile (folder, name, judged) && ::unlinkat (folder, name.c_str(), 0) == 0;
        }
        if (isJudgedFile (folder, aside, judged))
            return ::unlinkat (folder, aside.c_str(), 0) == 0;
        ::renameat2 (folder, aside.c_str(), folder, name.c_str(), RENAME_NOREPLACE);
        return false;
    }
    return false;
}

/** At most mostLeftoversLookedAt of the names in the open folder that have
    one of the prefixes' patterns, drawn at random, read among the bytes: the
    listing is closed before any file is looked at. */
std::vector<std::string> leftoverNamesIn (int folder, const juce::StringArray& prefixes)
{
    std::vector<std::string> patterns;
    for (const auto& prefix : prefixes)
        patterns.emplace_back (prefix.toRawUTF8());

    NamesDrawn<std::string> names ((size_t) mostLeftoversLookedAt);
    const auto listing = ::openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto* const entries = listing >= 0 ? ::fdopendir (listing) : nullptr;
    if (entries == nullptr)
    {
        if (listing >= 0)
            ::close (listing);
        return {}; // a folder this user may write in but not list keeps its leftovers
    }

    while (const auto* entry = ::readdir (entries))
    {
        const std::string_view name (entry->d_name);
        if (std::any_of (patterns.begin(), patterns.end(),
                         [&] (const std::string& prefix) { return isShortTemporaryName (name, prefix); }))
            names.offer (std::string (name));
    }
    ::closedir (entries);
    return std::move (names.kept);
}

/** Removes the leftover `name` in the open folder when it is one (see the
    header), looking at it first without opening it: a file of another
    owner than `owner`, or not a regular file, is left alone unopened. */
void removeIfLeftover (int folder, const std::string& name, uid_t owner, const LeftoverSearch& search,
                       juce::Time before, juce::Time beforeWhereNoLocks)
{
    struct stat info {};
    if (::fstatat (folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (info.st_mode)
        || info.st_uid != owner || changedAt (info) >= juce::jmax (before, beforeWhereNoLocks))
        return;

    // A writer of this program is known without opening the file: a share
    // that can't tell one open of a file from another would grant its lock
    // here too.
    const auto text = juce::String (name.c_str());
    if (isTemporaryInUse (folder, text))
        return;

    // Opened for its lock only as the very file looked at: named first,
    // then opened through the system's name for that descriptor, never as
    // whatever another program put under its name meanwhile. Removed only
    // while locked here, so never while a writer of another program holds
    // it, nor one of an earlier version of this program (which locked the
    // whole file in another way); the removal holds no one else up, however
    // long a share takes over it.
    const OwnedDescriptor named (::openat (folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat now {};
    if (! named.isOpen() || ::fstat (named.get(), &now) != 0 || now.st_ino != info.st_ino || now.st_dev != info.st_dev)
        return;
    const auto byName = "/proc/self/fd/" + std::to_string (named.get());
    const OwnedDescriptor opened (::open (byName.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (! opened.isOpen())
        return;
    auto lock = AdvisoryFileLock::through (opened.get());
    if (::fstat (opened.get(), &now) != 0 || now.st_ino != info.st_ino || now.st_dev != info.st_dev)
        return;

    const auto lastChanged = changedAt (now);
    const bool noLocks = lock.getOutcome() == AdvisoryFileLock::Outcome::noLocks
                      || (search.locksRefusedHere && lock.getOutcome() == AdvisoryFileLock::Outcome::heldElsewhere);
    if (lock.isHeldOn (folder, text) ? (lastChanged < before && lock.holdsWholeFileToo())
                                     : (noLocks && lastChanged < beforeWhereNoLocks))
    {
        reachSaveMoment (SaveMoment::clearing);
        removeUnlessTemporaryInUse (folder, text, [&] { return removeJudgedFile (folder, name, now); });
    }
}
#endif
} // namespace

void removeStaleTemporaries (const juce::File& folder, const LeftoverSearch& search)
{
   #if JUCE_WINDOWS
    const auto now = juce::Time::getCurrentTime();
    const auto before = now - search.unchangedFor, beforeWhereNoLocks = now - search.unchangedWhereNoLocks;

    NamesDrawn<juce::File> found ((size_t) mostLeftoversLookedAt);
    for (const auto& prefix : search.prefixes)
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "." + prefix + "-*.tmp"))
            if (isShortTemporaryName (file.getFileName(), prefix))
                found.offer (file);

    for (const auto& file : found.kept)
        if (isRegularFile (file) && file.getLastModificationTime() < juce::jmax (before, beforeWhereNoLocks))
        {
            if (isTemporaryInUse (file))
                continue;

            AdvisoryFileLock lock (file);
            const auto modified = file.getLastModificationTime();
            const bool noLocks = lock.getOutcome() == AdvisoryFileLock::Outcome::noLocks
                              || (search.locksRefusedHere && lock.getOutcome() == AdvisoryFileLock::Outcome::heldElsewhere);
            if (lock.isHeldOn (file) ? (modified < before && lock.holdsWholeFileToo())
                                     : (noLocks && modified < beforeWhereNoLocks))
                removeUnlessTemporaryInUse (file);
        }
   #else
    const OwnedDescriptor open (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (open.isOpen())
        removeStaleTemporaries (open.get(), search);
   #endif
}

void removeStaleTemporaries (const juce::File& folder, const juce::String& prefix, juce::RelativeTime unchangedFor,
                             juce::RelativeTime unchangedWhereNoLocks, bool locksRefusedHere)
{
    removeStaleTemporaries (folder, searchFor (prefix, unchangedFor, unchangedWhereNoLocks, locksRefusedHere));
}

#if ! JUCE_WINDOWS
void removeStaleTemporaries (int folder, const LeftoverSearch& search)
{
    const auto now = juce::Time::getCurrentTime();
    const auto before = now - search.unchangedFor, beforeWhereNoLocks = now - search.unchangedWhereNoLocks;
    const auto owner = search.ownedBy == (uid_t) -1 ? ::geteuid() : search.ownedBy;

    for (const auto& name : leftoverNamesIn (folder, search.prefixes))
        removeIfLeftover (folder, name, owner, search, before, beforeWhereNoLocks);
}

void removeStaleTemporaries (int folder, const juce::String& prefix, juce::RelativeTime unchangedFor,
                             juce::RelativeTime unchangedWhereNoLocks, bool locksRefusedHere)
{
    removeStaleTemporaries (folder, searchFor (prefix, unchangedFor, unchangedWhereNoLocks, locksRefusedHere));
}

void takeLastChangesAsEarlierBy (juce::RelativeTime earlier)
{
    lastChangesEarlierByMs = earlier.inMilliseconds();
}
#endif
