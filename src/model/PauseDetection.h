#pragma once

#include "model/IntervalSet.h"
#include "model/PauseParams.h"

#include <cstdint>
#include <vector>

//==============================================================================
/**
    What pause detection found: the stretches cut (or muted in the saved file),
    the pauses kept by the user, the stretches that play, and the user's removed
    stretches as they were applied. All positions are samples on the
    recording's own timeline; stretches are half-open [start, end).
*/
struct PauseDetection
{
    std::vector<Interval> cuts;             /**< Cut stretches, increasing and disjoint. */
    std::vector<Interval> keptPauses;       /**< Pauses (or pieces) kept by a kept point or range, in the order found. */
    std::vector<Interval> keptSections;     /**< The complement of the cuts within [0, length). */
    std::vector<Interval> removedStretches; /**< Each removed range as applied, clamped to the recording. */
    bool hasSound = false;                  /**< At least one run of sound was found. */
};

/** The fade length in ms that the cuts use: the fade setting limited to
    [1, max(1, K - pad)], where K is twice the padding or, when part of each
    pause is kept, the larger of that and the kept length.
*/
float effectiveFadeMs (const PauseParams& params);

/** Finds the pauses of a recording from its block levels.

    @param levels        one level in dB per block of blockSize samples (NaN counts as quiet)
    @param blockSize     samples per block, at least 1
    @param length        the recording's length in samples
    @param sampleRate    the recording's rate in Hz
    @param params        the pause parameters
    @param keptPoints    positions at which the user kept the pause
    @param keptRanges    stretches the user kept
    @param removedRanges stretches the user removed
    @returns the cuts, kept pauses, kept sections and removed stretches.

    Pure: reads only its arguments.
*/
PauseDetection findPauses (const std::vector<float>& levels,
                           std::int32_t blockSize,
                           std::int64_t length,
                           double sampleRate,
                           const PauseParams& params,
                           const std::vector<std::int64_t>& keptPoints,
                           const IntervalSet& keptRanges,
                           const IntervalSet& removedRanges);

/** Converts a duration in ms to samples: round(max(ms, 0) x 0.001 x rate), halves
    away from zero; a NaN duration counts as 0.
*/
std::int64_t msToSamples (float ms, double sampleRate);
