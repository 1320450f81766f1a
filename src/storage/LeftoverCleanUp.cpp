#include "storage/LeftoverCleanUp.h"

#include "storage/AdvisoryFileLock.h"
#include "storage/OwnedDescriptor.h"
#include "storage/RegularFile.h"
#include "storage/TemporaryInUse.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#if ! JUCE_WINDOWS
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
/** When a file was last written, as the framework tells it. */
juce::Time modifiedAt (const struct stat& info)
{
    return juce::Time ((juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) info.st_mtim.tv_nsec / 1000000);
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
        || info.st_uid != owner || modifiedAt (info) >= juce::jmax (before, beforeWhereNoLocks))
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

    const auto lastModified = modifiedAt (now);
    const bool noLocks = lock.getOutcome() == AdvisoryFileLock::Outcome::noLocks
                      || (search.locksRefusedHere && lock.getOutcome() == AdvisoryFileLock::Outcome::heldElsewhere);
    if (lock.isHeldOn (folder, text) ? (lastModified < before && lock.holdsWholeFileToo())
                                     : (noLocks && lastModified < beforeWhereNoLocks))
        removeUnlessTemporaryInUse (folder, text);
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
#endif
