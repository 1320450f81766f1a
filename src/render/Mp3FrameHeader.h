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

    /** True for joint stereo. */
    bool isJointStereo() const noexcept { return ((bits >> 6) & 3) == 1; }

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

    /** The samples each frame gives, per channel: 384 in layer I, 1152 in
        layer II and in MPEG-1 layer III, 576 in MPEG-2 and 2.5 layer III. */
    int samplesPerFrame() const noexcept;

    /** The length a frame of this bit rate has on average in a stream of
        them, in bytes: what the rate and sample rate give, before the
        rounding down to whole slots that the frames' padding makes up for.
        0 in free format, whose bit rate the header does not give. */
    double meanFrameBytes() const noexcept;

    /** The shortest a frame of this layer can be and still say how to make
        its samples: the header and check word, and after them layer I's bit
        allocation of 32 subbands (16 bytes for one channel, 18 in joint
        stereo, 32 for two), the shortest bit allocation of layer II (4
        bytes), or layer III's side information. Only a frame in free format can be given a length
        below it, and no encoder makes one. */
    int shortestFrameBytes() const noexcept;

    /** Bytes one unit of padding adds: 4 in layer I, 1 in the others. */
    int slotBytes() const noexcept { return layer() == 1 ? 4 : 1; }

    /** This header with another bit-rate index and padding. */
    Mp3FrameHeader withRate (int bitRateIndex, bool padded) const noexcept;
};
