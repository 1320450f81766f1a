#pragma once

#include "model/LoudnessTargets.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace vellora
{
//==============================================================================
/**
    The loudness tool's whole plan for the result: one gain per 10 ms level
    block. It evens out the voice (quiet passages up, loud ones down, beyond a
    tolerance), turns down stray peaks that stand out above the voice's usual
    peaks, then moves everything by one offset until the predicted integrated
    loudness meets the target, never letting a block's true peak pass the
    true-peak target and, when asked, holding the short-term or momentary
    loudness under its maximum.

    Made once by computeLoudnessCurve and shared read-only: the loudness gain
    stage applies it, the waveform and the loudness panel show it.
*/
struct LoudnessCurve
{
    std::int32_t samplesPerBlock = 480;  /**< Samples per level block. */
    std::vector<float> gainDb;           /**< Gain of each block, dB. */
    std::vector<float> gain;             /**< The same as linear factors, 10^(gainDb / 20). */
    std::vector<std::pair<std::int32_t, std::int32_t>> strays; /**< Runs [first, end) of blocks whose
                                                                     stray-peak cut is 1 dB or more, ascending. */
};

/** Largest gain any block may get, dB. */
inline constexpr float maxCurveGainDb = 40.0f;
/** Largest change of the gain from one block to the next near a peak, dB. */
inline constexpr float peakSlopeDb = 1.5f;
/** Most rounds of the loop that moves the curve onto the target. */
inline constexpr int maxTargetRounds = 8;

//==============================================================================
/** Computes the leveler curve.

    The inputs are one value per level block; n, the smallest of the counts of
    loudness, true peaks and speech flags, is the number of blocks (none: a
    curve without blocks). A block counts when the mask is empty or its entry
    is 1.

    @param blockLoudness   LUFS per block
    @param blockTruePeaks  dBTP per block
    @param speech          per block: set where the block holds speech (at or above the threshold)
    @param mask            per block: 0 left out (its pause is cut), 1 plays, 2 silence; empty = all play
    @param samplesPerBlock the level-block size, samples
    @param targets         the loudness targets
    @param correction      dB added to the integrated target (the main window's correction after a check)
    @param roundsTaken     when not null, receives how many rounds the target loop took

    Pure and linear in the number of blocks; callable from any thread.
*/
LoudnessCurve computeLoudnessCurve (std::span<const float> blockLoudness,
                                    std::span<const float> blockTruePeaks,
                                    std::span<const std::uint8_t> speech,
                                    std::span<const std::uint8_t> mask,
                                    std::int32_t samplesPerBlock,
                                    const LoudnessTargets& targets,
                                    float correction,
                                    int* roundsTaken = nullptr);

/** Lowers gains where a block's true peak, or that of one of its two
    neighbours on either side, would pass the true-peak target (and never
    above 40 dB), then limits the change between neighbouring blocks to
    1.5 dB in both directions, so a cut is reached ahead of the peak.

    @returns one gain per input gain, dB
*/
std::vector<float> applyPeakCeiling (std::span<const float> gainsDb,
                                     std::span<const float> blockTruePeaks,
                                     const LoudnessTargets& targets);

/** The extra cut each block needs so that no short-term (3 s) or momentary
    (400 ms) window of the result is louder than the targets' maximum; all
    zeros when that maximum is off. Blocks the mask leaves out keep the cut of
    the block before them, and every cut fades out at 0.05 dB per block on
    both sides.

    @returns one cut in dB (0 or more) per gain
*/
std::vector<float> shortTermCuts (std::span<const float> gainsDb,
                                  std::span<const float> blockLoudness,
                                  std::span<const std::uint8_t> mask,
                                  const LoudnessTargets& targets);
} // namespace vellora
