#include "app/FileSha256.h"

#include <gnutls/crypto.h>

#include <array>
#include <vector>

namespace vellora
{
namespace
{
    // Large enough that the reads cost little next to the hashing, small
    // enough that a stop request is seen within a millisecond or so.
    constexpr int blockBytes = 1 << 20;
    constexpr int digestBytes = 32;
} // namespace

juce::String fileSha256 (const juce::File& file, const std::function<bool()>& shouldStop)
{
    // The system's TLS library hashes several times faster than a plain
    // portable implementation, which matters for an installer of hundreds of MB.
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    gnutls_hash_hd_t hash = nullptr;
    if (gnutls_hash_init (&hash, GNUTLS_DIG_SHA256) != 0)
        return {};

    std::vector<char> block ((size_t) blockBytes);
    bool ok = true;
    while (! in.isExhausted())
    {
        const auto numRead = in.read (block.data(), blockBytes);
        if (numRead < 0 || (shouldStop != nullptr && shouldStop()))
        {
            ok = false;
            break;
        }
        if (numRead == 0)
            break;
        gnutls_hash (hash, block.data(), (size_t) numRead);
    }

    std::array<unsigned char, digestBytes> digest {};
    gnutls_hash_deinit (hash, digest.data());

    if (! ok || in.getPosition() != in.getTotalLength())
        return {};

    return juce::String::toHexString (digest.data(), digestBytes, 0);
}
} // namespace vellora
