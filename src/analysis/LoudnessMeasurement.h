#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vellora
{
//==============================================================================
/**
    How loud a result will be, worked out from the level analysis's 10 ms
    blocks without rendering anything: integrated loudness with the absolute
    and relative gates of ITU-R BS.1770, the loudest short-term (3 s) and
    momentary (400 ms) windows, the loudness range and the largest true peak.

    A plain value; the defaults are those of a measurement that found nothing
    to measure.
*/
struct LoudnessMeasurement
{
    bool measured = false;             /**< At least one block took part. */
    float integratedLufs = -100.0f;    /**< Integrated loudness, LUFS; -100 when nothing passed the gates. */
    float shortTermMaxLufs = -100.0f;  /**< The loudest 3 s window, LUFS. */
    float momentaryMaxLufs = -100.0f;  /**< The loudest 400 ms window, LUFS. */
    float loudnessRangeLu = 0.0f;      /**< Loudness range, LU. */
    float truePeakMaxDb = -100.0f;     /**< The largest true peak, dBTP. */
};

/** Blocks per momentary window and per gating window (400 ms). */
inline constexpr int momentaryBlocks = 40;
/** Blocks per short-term window (3 s). */
inline constexpr int shortTermBlocks = 300;
/** Blocks between the starts of two gating or short-term windows (100 ms). */
inline constexpr int windowStepBlocks = 10;
/** The absolute gate as a mean power: -70 LUFS. */
inline constexpr double absoluteGatePower = 1.1724653045822963e-7; // 10^-6.9309

/** A block that the mask leaves out, counts as playing, or counts as silence. */
inline constexpr std::uint8_t maskLeftOut = 0, maskPlays = 1, maskSilent = 2;

//==============================================================================
/** A mean power as loudness: 10 log10(power) - 0.691 LUFS, or -100 for a power of 0 or below. */
float powerToLufs (double power) noexcept;

/** The power of each block that the mask lets in, in block order.

    @param blockLoudness  LUFS per level block; -100 or below counts as nothing
    @param mask           per block: 0 left out (skipped), 1 plays, 2 silence
                          (power 0); an empty mask lets every block play, a
                          block past the mask's end is left out
    @param offsetsDb      gain added to each block's loudness, dB; empty or too
                          short means 0 for the blocks it does not reach
    @param indexes        when not null, the index of each block taken is appended
    @returns one power per block let in: 10^((loudness + offset + 0.691) / 10),
             or 0 for a silent or unmeasured block. Blocks left out are
             skipped, so the blocks around a cut pause become neighbours.
*/
std::vector<double> blockPowers (std::span<const float> blockLoudness,
                                 std::span<const std::uint8_t> mask,
                                 std::span<const float> offsetsDb = {},
                                 std::vector<std::int32_t>* indexes = nullptr);

/** The same as blockPowers, into a list that keeps its room from call to call. */
void blockPowersInto (std::vector<double>& powers,
                      std::span<const float> blockLoudness,
                      std::span<const std::uint8_t> mask,
                      std::span<const float> offsetsDb = {},
                      std::vector<std::int32_t>* indexes = nullptr);

/** The mean power of each window of `length` powers that lies wholly inside
    the list, one every `step` powers from the first; a single mean of all
    when the list is shorter than one window; nothing for an empty list.
    Linear in the number of powers however long the windows are.
*/
std::vector<double> windowMeans (std::span<const double> powers, int length, int step);

/** The loudness of the gated windows of a list of block powers (400 ms
    windows every 100 ms, absolute gate -70 LUFS, relative gate -10 LU), or
    the plain mean when `gate` is false. -100 when nothing passes.
*/
float integratedLoudness (std::span<const double> powers, bool gate);

/** Measures a result from its level blocks.

    @param blockLoudness  LUFS per level block
    @param blockTruePeaks dBTP per level block
    @param mask           as for blockPowers; for the true peak only blocks
                          that play count (mask empty, or entry 1)
    @param gate           true for the gated integrated loudness, false for a plain mean
    @param offsetsDb      a gain per block in dB added to its loudness and true peak
    @returns the figures; `measured` false (every figure at its default) when
             the mask lets no block in

    Pure; callable from any thread.
*/
LoudnessMeasurement measureLoudness (std::span<const float> blockLoudness,
                                     std::span<const float> blockTruePeaks,
                                     std::span<const std::uint8_t> mask,
                                     bool gate,
                                     std::span<const float> offsetsDb = {});
} // namespace vellora
