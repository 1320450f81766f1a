#pragma once

#include "model/SibilanceSettings.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace vellora
{
//==============================================================================
/**
    Where the harsh "s" sounds (sibilants) of a recording are, and how far the
    de-esser turns the band above the Above frequency down in each level
    block.

    Made once from the block levels and the de-esser's settings, then shared
    read-only: the de-essing stage, the waveform's sibilant marks and the
    sibilance panel's count and stepping all read the same record.
*/
struct SibilanceMap
{
    /** Samples per level block (that of the level analysis). */
    std::int32_t blockSize = 0;

    /** Per level block, the reduction in dB (0 = none) of the band above Above. */
    std::vector<float> values;

    /** The marked sibilants as [start, end) sample pairs, in increasing order and disjoint. */
    std::vector<std::pair<std::int64_t, std::int64_t>> stretches;

    /** The same block size, the very same values and the same stretches. */
    bool operator== (const SibilanceMap& other) const noexcept
    {
        return blockSize == other.blockSize && values == other.values && stretches == other.stretches;
    }
};

/** Decides which stretches are sibilants and how much to turn each down.

    A sibilant is a run of at least four level blocks near speech whose level
    above Above stands 10 dB over the quiet blocks and within 3 dB of the
    whole block's level. It is turned down when its loudest block above Above
    exceeds a threshold that the sensitivity lowers: the mean level of the
    speech around it, and, with eight or more sibilants, a limit over their
    median. Just over its threshold it gets half the reduction, 6 dB or more
    over it all of it. The values are smoothed a block or two to each side.

    Linear in the number of blocks apart from two partial sorts; reads no
    audio, so it can follow a slider on the message thread. Pure; any thread.

    @param highDb       per block, the level above Above in dB (the sibilance features, or the level analysis' band above 4.5 kHz)
    @param rmsDb        per block, the high-passed RMS in dB (the level analysis' `rms`)
    @param peakDb       per block, the high-passed peak in dB (the level analysis' `levels`)
    @param thresholdDb  the pause threshold: blocks peaking at or above it are speech
    @param blockSize    samples per level block
    @param length       the recording's length in samples; the last stretch ends there at the latest
    @param settings     of which the sensitivity (0..100) and the reduction (0..20 dB) are read, each limited to its range
    @returns a map with one value per block of the shortest of the three level lists
*/
SibilanceMap computeSibilanceMap (std::span<const float> highDb, std::span<const float> rmsDb,
                                  std::span<const float> peakDb, float thresholdDb, std::int32_t blockSize,
                                  std::int64_t length, const SibilanceSettings& settings);

} // namespace vellora
