#pragma once

#include "render/BlockReader.h"
#include "render/PartReach.h"

#include <cstdint>
#include <vector>

//==============================================================================
/**
    A branch point of the render chain: passes its input on and remembers what
    passed, so that the output mixer can read the same stretch a second time
    without running the stages before it again.

    It keeps at least the last 192,000 samples per channel and trims only
    once it holds more than twice that, so its memory stays bounded however
    long the recording. A read before what it holds, or beyond its end,
    starts it afresh and pulls the stage before from there.

    Used by one thread at a time. process() does not allocate once prepare()
    has reserved room for the largest block. Not copyable.
*/
class BranchTap
{
public:
    /** @param input        reads the stage before; must outlive this object
        @param numChannels  channels it pulls and keeps, at least 1 (smaller values count as 1)
    */
    BranchTap (BlockReader input, std::int32_t numChannels);

    /** Reserves room for reads of up to maxBlockFrames frames, so that
        process() does not allocate. Call before pulling starts.
    */
    void prepare (std::int32_t maxBlockFrames);

    /** Fills the first min(its channels, numOutputChannels) output channels
        with [start, start + count), pulling the stage before only for what it
        does not hold. Nothing happens when count is 0 or less.
    */
    void process (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numOutputChannels);

    /** The same as process(), so that the tap can serve as the next stage's reader. */
    void operator() (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numOutputChannels)
    {
        process (start, count, output, numOutputChannels);
    }

    /** When nothing reads the tap a second time (the output mix is neutral),
        it can hand its input straight on without keeping it, which saves a
        copy of every block. Call before pulling starts.
    */
    void setPassThrough (bool shouldPassThrough) noexcept { passThrough = shouldPassThrough; }

    /** Samples kept at least after a trim, per channel. */
    static constexpr std::int64_t keptSamples = 192000;

    /** The first position held (for tests and diagnostics). */
    std::int64_t getBufferStart() const noexcept { return bufferStart; }

    /** One past the last position held. */
    std::int64_t getBufferEnd() const noexcept { return bufferEnd; }

    /** Needs nothing read before a position (see PartReach): what it keeps is the input as it passed, and a read outside it pulls the stage before afresh. */
    PartReach partReach() const noexcept { return 0; }

private:
    void restartAt (std::int64_t position);

    BlockReader input;
    std::int32_t numChannels;
    std::vector<std::vector<float>> buffers;  // buffers[c] holds [bufferStart, bufferEnd)
    std::int64_t bufferStart = 0, bufferEnd = 0;
    std::vector<float*> readerPointers;
    bool passThrough = false;

    BranchTap (const BranchTap&) = delete;
    BranchTap& operator= (const BranchTap&) = delete;
};
