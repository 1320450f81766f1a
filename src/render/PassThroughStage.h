#pragma once

#include "render/BlockReader.h"

#include <cstdint>

//==============================================================================
/**
    Holds the place of a processing stage in the render chain while that
    stage has nothing to work with: it hands its input on exactly as a stage
    that is switched off does, straight into the caller's buffers, so it
    costs one call and no copy.

    Real-time safe: no allocation, no lock. Not copyable: the next stage
    refers to it.
*/
class PassThroughStage
{
public:
    /** @param input  reads the stage before; must outlive this object */
    explicit PassThroughStage (BlockReader input) noexcept : input (input) {}

    /** Fills the output channels with the input for [start, start + count). */
    void process (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numChannels) const
    {
        input (start, count, output, numChannels);
    }

    /** The same as process(), so that the stage can serve as the next stage's reader. */
    void operator() (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numChannels) const
    {
        process (start, count, output, numChannels);
    }

private:
    BlockReader input;

    PassThroughStage (const PassThroughStage&) = delete;
    PassThroughStage& operator= (const PassThroughStage&) = delete;
};
