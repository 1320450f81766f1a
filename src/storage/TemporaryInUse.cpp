#include "storage/TemporaryInUse.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#if JUCE_WINDOWS
    #include <windows.h>
#else
    #include <fcntl.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

namespace
{
struct Identity
{
    bool numbered = false;    // the system gave a device and a file number
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    juce::File path;
};

#if ! JUCE_WINDOWS
Identity identityOf (const struct stat& info, const juce::File& path)
{
    return Identity { true, (std::uint64_t) info.st_dev, (std::uint64_t) info.st_ino, path };
}

/** Who the file named in an open folder is, following no link. */
std::optional<Identity> identityOf (int folder, const juce::String& name)
{
    struct stat info {};
    if (folder < 0 || name.isEmpty() || ::fstatat (folder, name.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return identityOf (info, {});
}
#endif

/** Who the file at a path is, following no link; nothing when nothing is there. */
std::optional<Identity> identityOf (const juce::File& file)
{
    if (file == juce::File())
        return std::nullopt;

   #if JUCE_WINDOWS
    const auto path = file.getFullPathName();
    if (GetFileAttributesW (path.toWideCharPointer()) == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;

    Identity identity { false, 0, 0, file };
    const auto handle = CreateFileW (path.toWideCharPointer(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr);
    if (handle != INVALID_HANDLE_VALUE)
    {
        BY_HANDLE_FILE_INFORMATION info {};
        if (GetFileInformationByHandle (handle, &info) != 0)
        {
            identity.numbered = true;
            identity.device = info.dwVolumeSerialNumber;
            identity.number = ((std::uint64_t) info.nFileIndexHigh << 32) | info.nFileIndexLow;
        }
        CloseHandle (handle);
    }
    return identity;
   #else
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;
    return identityOf (info, file);
   #endif
}

bool sameFile (const Identity& a, const Identity& b)
{
    // The numbers hold whatever path led to the file; a path is the last resort.
    if (a.numbered && b.numbered)
        return a.device == b.device && a.number == b.number;
    return a.path == b.path;
}

/** Only memory is touched while the mutex is held: a file-system call on a
    share that stalls would hold every save and export of the program. */
struct List
{
    std::mutex mutex;
    std::map<std::uint64_t, Identity> entries; // by key
    std::map<std::uint64_t, Identity> beingRemoved; // by key: files a clean-up is removing now
    std::uint64_t nextKey = 1;

    /** Call with the mutex held. */
    static bool holds (const std::map<std::uint64_t, Identity>& identities, const Identity& identity)
    {
        for (const auto& [key, listed] : identities)
            if (sameFile (listed, identity))
                return true;
        return false;
    }
};

List& theList()
{
    // Never destroyed, so that an entry ended late in the program's exit still finds it.
    static auto* list = new List();
    return *list;
}
} // namespace

namespace
{
/** Lists a file: the entry's key, or 0 when a clean-up is removing that
    file at this moment (it is no writer's: the writer finds its entry
    empty and draws another name). */
std::uint64_t listed (const Identity& identity)
{
    auto& list = theList();
    const std::lock_guard<std::mutex> hold (list.mutex);
    if (List::holds (list.beingRemoved, identity))
        return 0;
    const auto key = list.nextKey++;
    list.entries.emplace (key, identity);
    return key;
}
} // namespace

TemporaryInUse::TemporaryInUse (const juce::File& file)
{
    if (const auto identity = identityOf (file))
        key = listed (*identity);
}

#if ! JUCE_WINDOWS
TemporaryInUse TemporaryInUse::of (int openDescriptor)
{
    TemporaryInUse entry;
    struct stat info {};
    if (openDescriptor >= 0 && ::fstat (openDescriptor, &info) == 0)
        entry.key = listed (identityOf (info, {}));
    return entry;
}
#endif

TemporaryInUse::~TemporaryInUse()
{
    leave();
}

TemporaryInUse::TemporaryInUse (TemporaryInUse&& other) noexcept
    : key (std::exchange (other.key, 0))
{
}

TemporaryInUse& TemporaryInUse::operator= (TemporaryInUse&& other) noexcept
{
    if (this != &other)
    {
        leave();
        key = std::exchange (other.key, 0);
    }
    return *this;
}

bool TemporaryInUse::isOn (const juce::File& file) const
{
    if (! isListed())
        return false;

    const auto identity = identityOf (file);
    if (! identity)
        return false;

    auto& list = theList();
    const std::lock_guard<std::mutex> hold (list.mutex);
    const auto entry = list.entries.find (key);
    return entry != list.entries.end() && sameFile (entry->second, *identity);
}

void TemporaryInUse::leave() noexcept
{
    if (! isListed())
        return;

    auto& list = theList();
    const std::lock_guard<std::mutex> hold (list.mutex);
    list.entries.erase (std::exchange (key, 0));
}

namespace
{
bool isListed (const std::optional<Identity>& identity)
{
    if (! identity)
        return false;

    auto& list = theList();
    const std::lock_guard<std::mutex> hold (list.mutex);
    return List::holds (list.entries, *identity);
}

bool removeUnlessListed (const std::optional<Identity>& identity, const std::function<bool()>& remove)
{
    if (! identity)
        return false;

    // Marked as being removed in the same step as the look at the list, so
    // that no entry for the file can be made until the removal is over; the
    // removal itself runs with the list free, however long it takes.
    auto& list = theList();
    std::uint64_t mark = 0;
    {
        const std::lock_guard<std::mutex> hold (list.mutex);
        if (List::holds (list.entries, *identity))
            return false;
        mark = list.nextKey++;
        list.beingRemoved.emplace (mark, *identity);
    }

    const bool removed = remove();

    const std::lock_guard<std::mutex> hold (list.mutex);
    list.beingRemoved.erase (mark);
    return removed;
}
} // namespace

bool isTemporaryInUse (const juce::File& file)
{
    return isListed (identityOf (file));
}

bool removeUnlessTemporaryInUse (const juce::File& file)
{
    return removeUnlessTemporaryInUse (file, [] (const juce::File& f) { return f.deleteFile(); });
}

bool removeUnlessTemporaryInUse (const juce::File& file, const std::function<bool (const juce::File&)>& remove)
{
    return removeUnlessListed (identityOf (file), [&] { return remove (file); });
}

#if ! JUCE_WINDOWS
bool isTemporaryInUse (int folder, const juce::String& name)
{
    return isListed (identityOf (folder, name));
}

bool removeUnlessTemporaryInUse (int folder, const juce::String& name)
{
    const auto identity = identityOf (folder, name);
    return removeUnlessListed (identity, [&]
    {
        // Only the file looked at: not one put under its name meanwhile.
        const auto now = identityOf (folder, name);
        return now && sameFile (*now, *identity) && ::unlinkat (folder, name.toRawUTF8(), 0) == 0;
    });
}

bool removeUnlessTemporaryInUse (int folder, const juce::String& name, const std::function<bool()>& remove)
{
    return removeUnlessListed (identityOf (folder, name), remove);
}
#endif
