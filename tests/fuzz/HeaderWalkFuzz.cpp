// The walks over a file's headers, fed any bytes as a whole file: the walk
// over a WAV, RF64 or AIFF file's chunk headers, and the walk over an MPEG
// audio stream's frame headers from the first frame header in the file's
// first kilobytes (timing the frames of other formats it leaves out, for
// half the inputs, and asking for three frames in a row, as for a file not
// named as MPEG audio, for half), with the stream its decoders are given
// read through from end to end. Each must end, and never read or compute
// out of bounds; the frames must lie in order within the decoders' stream,
// and the stream within the file.

#include "render/HeaderSizeCheck.h"
#include "render/Mp3FrameWalk.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
/** Bytes searched for a first frame header, and read at a time from the stream. */
constexpr size_t searchedBytes = 4096, readBytes = 1000;

void check (bool holds)
{
    if (! holds)
        __builtin_trap();
}

void walkMp3Frames (const uint8_t* data, size_t size)
{
    size_t first = 0;
    while (first + 4 <= std::min (size, searchedBytes) && ! Mp3FrameHeader::from (data + first).isValid())
        ++first;
    if (first + 4 > std::min (size, searchedBytes))
        return;

    // A free-format stream's frame length comes from the decoder; any will do.
    const auto header = Mp3FrameHeader::from (data + first);
    const auto freeFormatBytes = header.isFreeFormat() ? 24 + (int) (size % 2000) : 0;

    juce::MemoryInputStream input (data, size, false);
    const Mp3FrameWalk walk (input, (juce::int64) first, freeFormatBytes, (size / 2) % 2 == 0, (size / 4) % 2 == 0 ? 1 : 3);

    // A longer stream in another format starts at a frame header further on.
    if (const auto other = walk.getLongerStreamAt(); other >= 0)
    {
        check (other > (juce::int64) first && other + 4 <= (juce::int64) size && walk.getNumFrames() == 0);
        check (Mp3FrameHeader::from (data + other).isValid());
        return;
    }

    const auto& starts = walk.getFrameStarts();
    const auto length = walk.getStreamLength();
    for (size_t i = 0; i < starts.size(); ++i)
        check (starts[i] >= 0 && starts[i] < length && (i == 0 || starts[i] > starts[i - 1]));

    std::array<unsigned char, readBytes> block {};
    for (juce::int64 at = 0; at < length;)
    {
        const auto place = walk.placeOf (at);
        const auto count = std::min<juce::int64> ({ (juce::int64) readBytes, place.bytesInARow, length - at });
        check (count > 0 && place.fileOffset >= 0 && place.fileOffset + count <= (juce::int64) size);
        std::memcpy (block.data(), data + place.fileOffset, (size_t) count);
        walk.putLostFrames (at, block.data(), count);
        at += count;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream input (data, size, false);
    headerSizesCanBeTrue (input, (std::int64_t) size);
    walkMp3Frames (data, size);
    return 0;
}
