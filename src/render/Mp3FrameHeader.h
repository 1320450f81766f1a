#pragma once

#include <cstdint>

//==============================================================================
/**
    The four bytes that start a frame of an MPEG audio stream (layers I, II
    and III of MPEG-1, 2 and 2.5), and what they say about the frame.
*/
struct Mp3FrameHeader
{
    std::uint32_t bits = 0; /**< The four bytes, the first in the highest. */

    /** Bytes of the header, and of the check word that follows it in a frame that has one. */
    static constexpr int headerBytes = 4, checkWordBytes = 2;

    /** The header whose four bytes start at `bytes`. */
    static Mp3FrameHeader from (const unsigned char* bytes) noexcept;

    /** True when the bytes can start a frame: the sync word, and a version,
        layer, bit rate and sample rate that exist. */
    bool isValid() const noexcept;

    /** True when both are frames of one stream: the same version, layer,
        sample rate and channel count, and both in free format or neither. */
    bool sameStreamAs (Mp3FrameHeader other) const noexcept;

    /** The layer, 1 to 3. */
    int layer() const noexcept { return 4 - (int) ((bits >> 17) & 3); }

    /** True for MPEG-1, false for MPEG-2 and 2.5 (half and a quarter of its rates). */
    bool isMpeg1() const noexcept { return ((bits >> 19) & 3) == 3; }

    /** True for one channel, false for two. */
    bool isMono() const noexcept { return ((bits >> 6) & 3) == 3; }

    /** True when a check word (CRC-16) follows the header. */
    bool hasCheckWord() const noexcept { return ((bits >> 16) & 1) == 0; }

    /** The bit rate's index, 0 (free format) to 14; 15 is none. */
    int bitRateIndex() const noexcept { return (int) ((bits >> 12) & 15); }

    /** True when the frame's bit rate is the stream's own, not one of the list. */
    bool isFreeFormat() const noexcept { return bitRateIndex() == 0; }

    /** True when the frame has a slot of padding. */
    bool isPadded() const noexcept { return ((bits >> 9) & 1) != 0; }

    /** The samples per second. */
    int sampleRate() const noexcept;

    /** The frame's length in bytes, header included: for a frame in free
        format, from `freeFormatBytes`, the stream's length of a frame
        without padding. */
    int frameBytes (int freeFormatBytes) const noexcept;

    /** Bytes of a layer III frame's side information, which follows the
        header and check word and says where each granule's data lies: 17
        or 32 in MPEG-1, 9 or 17 in MPEG-2 and 2.5, for one channel or two. */
    int sideInfoBytes() const noexcept;

    /** Bytes one unit of padding adds: 4 in layer I, 1 in the others. */
    int slotBytes() const noexcept { return layer() == 1 ? 4 : 1; }

    /** This header with another bit-rate index and padding. */
    Mp3FrameHeader withRate (int bitRateIndex, bool padded) const noexcept;
};
