#pragma once

#include "analysis/BleedMap.h"
#include "render/BlockReader.h"
#include "render/PartReach.h"

#include <cstdint>
#include <memory>

//==============================================================================
/**
    The render chain's stage that silences the other speaker's bleed: every
    stretch of the bleed map is muted, falling to silence over its first 8 ms
    and rising again over its last 8 ms (raised-cosine fades inside the
    stretch, shorter for a stretch under 16 ms), so the cut is not heard as a
    click. The sound outside the stretches is untouched.

    While the bleed tool is listened to, the stage plays only the marked
    stretches with 100 ms of sound either side, faded in and out over 10 ms:
    muted in the middle when the tool is on, as recorded when it is off; and
    nothing at all when nothing is marked.

    The gain at a sample depends only on its position, so blocks may be cut
    anywhere. Real-time safe: process() allocates nothing and takes no lock.
    Not copyable: the next stage refers to it.
*/
class BleedMuteStage
{
public:
    /** @param input       reads the stage before; must outlive this object
        @param sampleRate  the recording's rate in Hz
        @param map         the stretches to mute, shared read-only; may be null
        @param on          the bleed tool's switch as the chain passes it
        @param listen      the bleed tool is the one listened to
    */
    BleedMuteStage (BlockReader input, double sampleRate, std::shared_ptr<const vellora::BleedMap> map, bool on,
                    bool listen);

    /** Fills the output channels with [start, start + count) of the input,
        muted or limited to the marks as the switches say. */
    void process (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numChannels) const;

    /** The same as process(), so that the stage can serve as the next stage's reader. */
    void operator() (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numChannels) const
    {
        process (start, count, output, numChannels);
    }

    /** The stage changes something: on or listened to, with at least one stretch. */
    bool isActive() const noexcept { return active; }

    /** Needs nothing read before a position (see PartReach): every gain follows from the marked stretches by position. */
    PartReach partReach() const noexcept { return 0; }

    /** Length of the fade inside each end of a stretch, s. */
    static constexpr double fadeSeconds = 0.008;

    /** Sound heard either side of a stretch while listening, s. */
    static constexpr double listenMarginSeconds = 0.1;

    /** Fade in and out of what is heard while listening, s. */
    static constexpr double listenRampSeconds = 0.01;

private:
    void keepOnlyTheMarks (std::int64_t start, std::int32_t count, float* const* output, std::int32_t n) const noexcept;
    void muteTheMarks (std::int64_t start, std::int32_t count, float* const* output, std::int32_t n) const noexcept;

    BlockReader input;
    std::shared_ptr<const vellora::BleedMap> map;
    bool on, listen, active;
    std::int64_t fade, listenMargin, listenRamp;

    BleedMuteStage (const BleedMuteStage&) = delete;
    BleedMuteStage& operator= (const BleedMuteStage&) = delete;
};
