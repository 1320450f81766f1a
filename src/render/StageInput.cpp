/*
 * Buffers a stage's input per channel so that overlapping reads reuse samples already pulled.
 * read() trims what lies before the new start, extends the end by asking the BlockReader only for
 * the new tail, and leaves positions outside [0, sourceLength) as zeros. restartAt empties the
 * buffers when a request cannot reuse them.
 */
#include "render/StageInput.h"

#include <algorithm>

// Channel counts under 1 become 1, and every per-channel vector is sized from the clamped count.
StageInput::StageInput (BlockReader reader, std::int32_t channels, std::int64_t length)
    : input (reader),
      numChannels (std::max<std::int32_t> (channels, 1)),
      sourceLength (length),
      buffers ((size_t) numChannels),
      readerPointers ((size_t) numChannels),
      resultPointers ((size_t) numChannels)
{
}

void StageInput::prepare (std::int64_t maxFrames)
{
    for (auto& buffer : buffers)
        buffer.reserve ((size_t) std::max<std::int64_t> (maxFrames, 0));
}

void StageInput::restartAt (std::int64_t position)
{
    for (auto& buffer : buffers)
        buffer.clear();
    bufferStart = bufferEnd = position;
}

const float* const* StageInput::read (std::int64_t from, std::int64_t to)
{
    // A reversed span becomes empty, so to - bufferStart below cannot go negative.
    to = std::max (to, from);

    // Keep what overlaps: drop what lies before `from`, or start afresh.
    if (from > bufferStart && from <= bufferEnd)
    {
        // Holding [100, 300) and asked for [200, 400): the first 100 samples go, [200, 300) moves
        // to index 0, and the read below fetches only [300, 400).
        for (auto& buffer : buffers)
            buffer.erase (buffer.begin(), buffer.begin() + (std::ptrdiff_t) std::min<std::int64_t> (from - bufferStart, (std::int64_t) buffer.size()));
        bufferStart = from;
    }
    else if (from != bufferStart)
    {
        restartAt (from);
    }

    if (bufferEnd < from)
        restartAt (from);

    if (bufferEnd < to)
    {
        // resize zero-fills only the new elements and keeps the overlap; it allocates only past
        // the reserved capacity.
        for (auto& buffer : buffers)
            buffer.resize ((size_t) (to - bufferStart), 0.0f);

        // Only the part inside the recording is asked for; the rest stays 0.
        const auto f = std::max<std::int64_t> (bufferEnd, 0);
        const auto g = std::min (sourceLength, to);
        // From -64 to 448 with length 1000: f is 0 and g is 448, so 448 frames land at index 64
        // and the first 64 stay zero.
        if (f < g)
        {
            for (size_t c = 0; c < buffers.size(); ++c)
                readerPointers[c] = buffers[c].data() + (f - bufferStart);
            input (f, (std::int32_t) (g - f), readerPointers.data(), numChannels);
        }
        // The zero tail past the source end counts as held, so it is not asked for again.
        bufferEnd = to;
    }

    // Pointers are rebuilt on every call because resize may have moved the storage.
    for (size_t c = 0; c < buffers.size(); ++c)
        resultPointers[c] = buffers[c].data() + (from - bufferStart);
    return resultPointers.data();
}
