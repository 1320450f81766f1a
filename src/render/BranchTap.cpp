/*
 * Caches its input per channel as one contiguous stretch [bufferStart, bufferEnd). The stretch
 * grows at its end on demand and is trimmed at its front, so reads that repeat or step forward
 * pull only the frames not yet held.
 */
#include "render/BranchTap.h"

#include <algorithm>
#include <cstring>

BranchTap::BranchTap (BlockReader reader, std::int32_t channels)
    : input (reader),
      numChannels (std::max<std::int32_t> (channels, 1)),
      buffers ((size_t) numChannels),
      readerPointers ((size_t) numChannels)
{
}

void BranchTap::prepare (std::int32_t maxBlockFrames)
{
    for (auto& buffer : buffers)
        buffer.reserve ((size_t) (2 * keptSamples + std::max<std::int32_t> (maxBlockFrames, 0)));
}

void BranchTap::restartAt (std::int64_t position)
{
    for (auto& buffer : buffers)
        buffer.clear();
    bufferStart = bufferEnd = position;
}

void BranchTap::process (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numOutputChannels)
{
    if (count <= 0)
        return;

    if (passThrough)
    {
        // Output channels past numChannels are left untouched, here as in the buffered path below.
        input (start, count, output, std::min (numChannels, numOutputChannels));
        return;
    }

    // A read before the stretch, one past its end (which would leave a gap), or one into an empty
    // tap drops what is held and starts again at start.
    if (start < bufferStart || start > bufferEnd || bufferStart == bufferEnd)
        restartAt (start);

    const auto end = start + count;
    if (bufferEnd < end)
    {
        const auto added = (std::int32_t) (end - bufferEnd);
        for (size_t c = 0; c < buffers.size(); ++c)
        {
            const auto held = buffers[c].size();
            buffers[c].resize (held + (size_t) added, 0.0f);
            // Taken after the resize, because the resize may move the storage; each pointer
            // addresses the new tail.
            readerPointers[c] = buffers[c].data() + held;
        }
        input (bufferEnd, added, readerPointers.data(), numChannels);
        bufferEnd = end;
    }

    const auto offset = (size_t) (start - bufferStart);
    for (std::int32_t c = 0; c < std::min (numChannels, numOutputChannels); ++c)
        std::memcpy (output[c], buffers[(size_t) c].data() + offset, sizeof (float) * (size_t) count);

    // Trim to the last keptSamples once more than twice that is held, but
    // never into the stretch just read: reads longer than keptSamples would
    // otherwise never trim, and the tap would grow with the recording.
    if (bufferEnd - bufferStart > 2 * keptSamples)
    {
        // Example: held [0, 400000) with start 399000 gives cut min(208000, 399000) = 208000,
        // which leaves 192000 samples. A read of 500000 from 0 gives cut 0, so nothing is trimmed.
        const auto cut = std::min (bufferEnd - keptSamples, start);
        if (cut > bufferStart)
        {
            for (auto& buffer : buffers)
                buffer.erase (buffer.begin(), buffer.begin() + (std::ptrdiff_t) (cut - bufferStart));
            bufferStart = cut;
        }
    }
}
