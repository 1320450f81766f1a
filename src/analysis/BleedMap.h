#pragma once

#include "analysis/BleedProfile.h"
#include "model/BleedSettings.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vellora
{
//==============================================================================
/**
    The stretches of this recording where only the other speaker's leak is
    heard: the other speaker talks loudly enough to leak, and this speaker is
    silent.

    Made once from a bleed profile and the bleed tool's sensitivity, then
    shared read-only: the bleed mute stage silences the stretches, the
    waveform shows them, the bleed panel counts them and the pause detection
    treats them as silence.
*/
struct BleedMap
{
    /** Samples per level block the map was made with. */
    std::int32_t samplesPerFrame = 0;

    /** [start, end) sample pairs on the recording's timeline, ascending, disjoint,
        each inside [0, recording length]. */
    std::vector<std::pair<std::int64_t, std::int64_t>> stretches;

    /** The same block size and the same stretches. */
    bool operator== (const BleedMap& other) const noexcept
    {
        return samplesPerFrame == other.samplesPerFrame && stretches == other.stretches;
    }
};

/** Marks where only the other speaker's leak is heard.

    A block is this speaker's own when it stands far enough above the
    predicted leak (4 dB at sensitivity 0, 10 dB at 50, 16 dB at 100: a
    higher sensitivity asks more of this speaker, so more is marked). Runs of
    own blocks become speech, widened 100 ms before and 200 ms after; blocks
    where the leak stands 6 dB over the floor, widened 30 ms before and
    250 ms after, are the other speaker. Runs of at least 60 ms of the other
    speaker without speech are marked, and marks less than 1 s apart with no
    speech between them are joined.

    Reads no audio and takes time linear in the blocks, so it can follow a
    slider on the message thread. Pure; any thread.

    @param profile          the measured leak; one that is not valid gives no stretches
    @param samplesPerFrame  samples per level block, at least 1
    @param length           the recording's length in samples; no stretch reaches beyond it
    @param sampleRate       the recording's rate in Hz, above 0
    @param settings         of which the sensitivity (percent) is read, limited to 0 .. 100;
                            a sensitivity that is not a number counts as 50
    @returns the map, with samplesPerFrame set in any case
*/
BleedMap computeBleedMap (const BleedProfile& profile, std::int32_t samplesPerFrame, std::int64_t length,
                          double sampleRate, const BleedSettings& settings);

} // namespace vellora
