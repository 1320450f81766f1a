#include "render/Mp3FrameHeader.h"

#include <algorithm>
#include <cstdint>

namespace
{
/** Bit rates in kbit/s by bit-rate index, for MPEG-1 and for MPEG-2 and 2.5,
    by layer. */
constexpr int bitRatesKbps[2][3][16] = {
    { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0 },
      { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0 },
      { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 } },
    { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0 },
      { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 },
      { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 } },
};
constexpr int mpeg1SampleRates[] = { 44100, 48000, 32000 };

/** Layer III side information, in MPEG-1 and in MPEG-2 and 2.5, mono and stereo. */
constexpr int layerThreeSideInfoBytes[2][2] = { { 17, 32 }, { 9, 17 } };

/** The shortest bit allocation of layers I and II, in bytes (see
    shortestFrameBytes): layer I's, of 4 bits for each of 32 subbands, for
    one channel, for joint stereo (two channels in the lowest 4 subbands
    at least) and for two channels; layer II's, of 8 subbands at the lowest
    rates (26 bits). */
constexpr int layerOneAllocationBytes[] = { 16, 18, 32 };
constexpr int layerTwoAllocationBytes = 4;
} // namespace

Mp3FrameHeader Mp3FrameHeader::from (const unsigned char* bytes) noexcept
{
    return { ((std::uint32_t) bytes[0] << 24) | ((std::uint32_t) bytes[1] << 16) | ((std::uint32_t) bytes[2] << 8) | bytes[3] };
}

bool Mp3FrameHeader::isValid() const noexcept
{
    return (bits >> 21) == 0x7ff                // the sync word
        && ((bits >> 19) & 3) != 1              // a version
        && ((bits >> 17) & 3) != 0              // a layer
        && bitRateIndex() != 15 && ((bits >> 10) & 3) != 3;
}

bool Mp3FrameHeader::sameStreamAs (Mp3FrameHeader other) const noexcept
{
    constexpr std::uint32_t versionLayerAndRate = (3u << 19) | (3u << 17) | (3u << 10);
    return (bits & versionLayerAndRate) == (other.bits & versionLayerAndRate) && isMono() == other.isMono()
        && isFreeFormat() == other.isFreeFormat();
}

int Mp3FrameHeader::sampleRate() const noexcept
{
    const auto version = (bits >> 19) & 3;
    const auto rate = mpeg1SampleRates[std::min<std::uint32_t> ((bits >> 10) & 3, 2)];
    return version == 3 ? rate : version == 2 ? rate / 2 : rate / 4;
}

int Mp3FrameHeader::samplesPerFrame() const noexcept
{
    return layer() == 1 ? 384 : layer() == 3 && ! isMpeg1() ? 576 : 1152;
}

double Mp3FrameHeader::meanFrameBytes() const noexcept
{
    if (! isValid() || isFreeFormat())
        return 0.0;
    const auto bitRate = (double) bitRatesKbps[isMpeg1() ? 0 : 1][layer() - 1][bitRateIndex()] * 1000.0;
    return bitRate / 8.0 * samplesPerFrame() / sampleRate();
}

int Mp3FrameHeader::shortestFrameBytes() const noexcept
{
    const auto lead = headerBytes + (hasCheckWord() ? checkWordBytes : 0);
    if (layer() == 1)
        return lead + layerOneAllocationBytes[isMono() ? 0 : isJointStereo() ? 1 : 2];
    return lead + (layer() == 2 ? layerTwoAllocationBytes : sideInfoBytes());
}

int Mp3FrameHeader::frameBytes (int freeFormatBytes) const noexcept
{
    if (! isValid())
        return 0;

    const auto padding = isPadded() ? slotBytes() : 0;
    if (isFreeFormat())
        return freeFormatBytes > 0 ? freeFormatBytes + padding : 0;

    const auto bitRate = (std::int64_t) bitRatesKbps[isMpeg1() ? 0 : 1][layer() - 1][bitRateIndex()] * 1000;
    const auto rate = (std::int64_t) sampleRate();
    if (layer() == 1)
        return (int) (12 * bitRate / rate) * 4 + padding;
    const auto perFrame = layer() == 3 && ! isMpeg1() ? 72 : 144;
    return (int) (perFrame * bitRate / rate) + padding;
}

int Mp3FrameHeader::sideInfoBytes() const noexcept
{
    return layerThreeSideInfoBytes[isMpeg1() ? 0 : 1][isMono() ? 0 : 1];
}

Mp3FrameHeader Mp3FrameHeader::withRate (int index, bool padded) const noexcept
{
    auto result = bits & ~((15u << 12) | (1u << 9));
    result |= ((std::uint32_t) index & 15) << 12;
    if (padded)
        result |= 1u << 9;
    return { result };
}
