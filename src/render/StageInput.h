#pragma once

#include "render/BlockReader.h"

#include <cstdint>
#include <vector>

//==============================================================================
/**
    The buffered input of a chain stage that needs samples around the block it
    produces (filter context, whole analysis frames, look-ahead).

    It keeps the overlap between consecutive requests, so that while the reads
    move forward the stage before it is asked for every sample once, in order,
    whatever context the stage after it needs. Positions before 0 and at or
    after the source length read as silence and are never asked for. A jump
    backwards, or past the end of what it holds, starts the buffer afresh.

    Used by one thread at a time; read() allocates only when a request is
    longer than any before it or than prepare() made room for. Not copyable.
*/
class StageInput
{
public:
    /** @param input         reads the stage before; must outlive this object
        @param numChannels   channels to read, at least 1 (smaller values count as 1)
        @param sourceLength  length of the recording in samples
    */
    StageInput (BlockReader input, std::int32_t numChannels, std::int64_t sourceLength);

    /** Reserves room for requests whose span, together with what the buffer
        still holds of the previous one, is up to maxFrames frames, so that
        read() does not allocate. Call before pulling starts.
    */
    void prepare (std::int64_t maxFrames);

    /** Makes [from, to) available and returns one pointer per channel to the
        sample at `from`. The pointers stay valid until the next call.

        @param from  first position wanted, on the recording's timeline (may be negative)
        @param to    one past the last position wanted; at least from
    */
    const float* const* read (std::int64_t from, std::int64_t to);

    /** The number of channels read. */
    std::int32_t getNumChannels() const noexcept { return numChannels; }

private:
    void restartAt (std::int64_t position);

    BlockReader input;
    std::int32_t numChannels;
    std::int64_t sourceLength;
    std::vector<std::vector<float>> buffers;  // buffers[c] holds [bufferStart, bufferEnd)
    std::int64_t bufferStart = 0, bufferEnd = 0;
    std::vector<float*> readerPointers, resultPointers;

    StageInput (const StageInput&) = delete;
    StageInput& operator= (const StageInput&) = delete;
};
