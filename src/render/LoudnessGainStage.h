#pragma once

#include "analysis/LoudnessCurve.h"
#include "render/BlockReader.h"
#include "render/PartReach.h"

#include <cstdint>
#include <memory>

//==============================================================================
/**
    The last stage of the render chain: applies the leveler's loudness curve
    to the sound, one gain per level block, moving linearly from one block's
    centre to the next so that the gain changes smoothly from sample to
    sample. Before the first block's centre it holds the first gain, after
    the last block's centre (also past the curve's end) the last.

    It is the only place where loudness control changes the audio. The chain
    makes it work only when loudness control is on and no tool is listened
    to; a curve that is missing, holds no blocks or has fewer than one sample
    per block leaves it passing its input on unchanged.

    Real-time safe: it holds no buffers and never allocates; the curve is
    shared read-only. One thread at a time. Not copyable: the chain refers to it.
*/
class LoudnessGainStage
{
public:
    /** @param input   reads the stage before (the output mixer); must outlive this object
        @param curve   the leveler's curve; may be null
        @param on      loudness control works in this chain
    */
    LoudnessGainStage (BlockReader input, std::shared_ptr<const vellora::LoudnessCurve> curve, bool on) noexcept;

    /** True when the stage changes the sound. */
    bool isActive() const noexcept { return active; }

    /** Needs nothing read before a position (see PartReach): every gain follows from the curve by position. */
    PartReach partReach() const noexcept { return 0; }

    /** Fills the channels with the input for [start, start + count), scaled by the curve. */
    void process (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t numChannels) const;

    /** The same as process(), so that the stage can serve as a block reader. */
    void operator() (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t numChannels) const
    {
        process (start, count, channels, numChannels);
    }

    /** The gain the stage applies at a sample position of the recording's timeline (1 when not active). */
    float gainAt (std::int64_t position) const noexcept;

private:
    BlockReader input;
    std::shared_ptr<const vellora::LoudnessCurve> curve;
    bool active = false;

    LoudnessGainStage (const LoudnessGainStage&) = delete;
    LoudnessGainStage& operator= (const LoudnessGainStage&) = delete;
};
