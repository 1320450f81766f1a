#pragma once

#include <cstdint>
#include <cstring>
#include <sys/types.h>
#include <vector>

namespace vellora::test
{
/** The attribute a file's access list is kept in, and a folder's default one. */
inline constexpr const char* accessListAttribute = "system.posix_acl_access";
inline constexpr const char* defaultAccessListAttribute = "system.posix_acl_default";

/** An access list as the system keeps it in either attribute: a version,
    then entries of a tag, permissions and an id. This one lets the owner,
    the group and `sharedWith` read and write, and anyone else read. */
inline std::vector<char> accessListSharedWith (uid_t sharedWith)
{
    enum : std::uint16_t { userObj = 0x01, user = 0x02, groupObj = 0x04, mask = 0x10, other = 0x20 };
    constexpr std::uint32_t version = 2, noId = (std::uint32_t) -1;
    struct Entry
    {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    };
    const Entry entries[] = { { userObj, 6, noId }, { user, 6, (std::uint32_t) sharedWith }, { groupObj, 6, noId },
                              { mask, 6, noId }, { other, 4, noId } };

    std::vector<char> bytes (sizeof (version) + sizeof (entries));
    std::memcpy (bytes.data(), &version, sizeof (version));
    std::memcpy (bytes.data() + sizeof (version), entries, sizeof (entries));
    return bytes;
}
} // namespace vellora::test
