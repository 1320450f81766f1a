/*
 * Both permission checks refuse only in a sticky directory that its group or others may write, and
 * only for an owner who is neither this process's effective user nor the folder's owner; the two
 * text helpers put permissions and users into words for messages.
 */
#include "storage/StickyFolder.h"

#if ! JUCE_WINDOWS
    #include "storage/Utf8Repair.h"

    #include <cstring>
    #include <pwd.h>
    #include <unistd.h>

    #include <vector>

namespace
{
constexpr mode_t anyoneWrites = S_IWOTH;
constexpr mode_t othersWrite = S_IWOTH | S_IWGRP;
constexpr size_t userEntryBytes = 4096;

bool isSticky (const struct stat& folder)
{
    return S_ISDIR (folder.st_mode) && (folder.st_mode & S_ISVTX) != 0;
}
} // namespace

bool mayFollowLinkIn (const struct stat& folder, uid_t linkOwner)
{
    return linkOwner == ::geteuid() || linkOwner == folder.st_uid || ! isSticky (folder)
        || (folder.st_mode & othersWrite) == 0;
}

bool mayReplaceFileIn (const struct stat& folder, uid_t fileOwner)
{
    return fileOwner == ::geteuid() || fileOwner == folder.st_uid || ! isSticky (folder)
        || (folder.st_mode & othersWrite) == 0;
}

juce::String othersWhoMayWrite (const struct stat& folder)
{
    return (folder.st_mode & anyoneWrites) != 0 ? "anyone" : "its group";
}

juce::String nameOfUser (uid_t user)
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> text (userEntryBytes);
    // getpwuid_r gives 0 with found left null when the user has no entry. That, a failure (ERANGE
    // for a name too long for the 4096 bytes) and an empty name all fall back to the number. A
    // name that is found is repaired as UTF-8 before it becomes text.
    if (::getpwuid_r (user, &entry, text.data(), text.size(), &found) == 0 && found != nullptr
        && found->pw_name != nullptr && found->pw_name[0] != 0)
        return repairUtf8 (found->pw_name, std::strlen (found->pw_name)).text;
    return "user " + juce::String ((juce::int64) user);
}
#endif
