#pragma once

#include "analysis/ClickMap.h"
#include "render/BlockReader.h"
#include "render/PartReach.h"

#include <cstdint>
#include <memory>
#include <vector>

//==============================================================================
/**
    The first stage of the render chain: repairs the marked clicks by splicing
    in the replacement samples that the clean-up analysis worked out for each
    of them. It computes no repair of its own.

    Listened to, it plays only the marked clicks with 30 ms of sound on either
    side, faded in and out over 5 ms, repaired when the tool is on and as
    recorded when it is off; everything between them is silent.

    A marked click whose replacement is missing, or shorter than its stretch,
    is left as recorded: the stage never reads past what the analysis gave.

    The constructor allocates (a small index over the marks); process() never
    allocates or locks and can be asked for any position at any time. One
    thread at a time; the map and its features are shared read-only. Not
    copyable: the next stage refers to it.
*/
class ClickRepairStage
{
public:
    /** @param input       reads the stage before (the recording); must outlive this object
        @param map         the marked clicks; may be null
        @param enabled     the click tool works
        @param listen      only the marked clicks are heard
        @param sampleRate  Hz, for the 30 ms surroundings and the 5 ms fades
    */
    ClickRepairStage (BlockReader input, std::shared_ptr<const vellora::ClickMap> map, bool enabled, bool listen,
                      double sampleRate);

    /** Fills all numChannels output channels with [start, start + count) of
        the input, repaired and, while listened to, windowed around the marks.
    */
    void process (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numChannels) const;

    /** The same as process(), so that the stage can serve as the next stage's reader. */
    void operator() (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numChannels) const
    {
        process (start, count, output, numChannels);
    }

    /** True when the stage changes anything: on or listened to, with at least one mark. */
    bool isActive() const noexcept { return active; }

    /** Needs nothing read before a position (see PartReach): every sample is the input or a mark's replacement, found by position. */
    PartReach partReach() const noexcept { return 0; }

    /** Sound kept on each side of a listened click, samples. */
    std::int64_t getMargin() const noexcept { return margin; }

    /** Length of the fade in and out around a listened click, samples. */
    std::int64_t getRamp() const noexcept { return ramp; }

private:
    struct Mark
    {
        std::int64_t start = 0, end = 0;
        const vellora::ClickCandidate* candidate = nullptr; // null when it cannot be repaired
    };

    std::size_t firstEndingAfter (std::int64_t position) const noexcept;
    void applyListenWindow (std::int64_t start, std::int32_t count, float* const* output, std::int32_t n) const noexcept;
    void splice (std::int64_t start, std::int32_t count, float* const* output, std::int32_t n) const noexcept;

    BlockReader input;
    std::shared_ptr<const vellora::ClickMap> map;
    bool enabled, listen, active = false;
    std::int64_t margin, ramp;
    std::vector<Mark> marks;
    std::vector<std::int64_t> endsSoFar;   // the largest end among marks 0 .. i
    std::vector<std::int64_t> startsAfter; // the smallest start among marks i .. last

    ClickRepairStage (const ClickRepairStage&) = delete;
    ClickRepairStage& operator= (const ClickRepairStage&) = delete;
};
