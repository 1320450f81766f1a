#pragma once

#include <cstdint>

//==============================================================================
/**
    The inner loops of the export's resampler. Frame by frame: four output
    frames at a time, each the dot product of its own row of filter taps with
    the input at its own position, for one channel or for two channels at
    once (which reads each tap once for both). Across cycles (`acrossLanes`):
    the same outputs of successive cycles of the rate ratio in the lanes of
    a vector, each tap broadcast over a row of inputs.

    Four frames share the last step, the adding up of the vector lanes, and
    the call. Each frame is added up in the same order whatever its place
    among the four, so a frame computed alone (its row and position repeated
    four times) has the same bits as in company.

    The fastest version this processor runs is picked once: 16 lanes at a
    time with AVX-512, 8 with AVX2 and FMA, else plain code. Each version
    adds in one fixed order on every call, so the same input gives the same
    bits every time on the same machine; versions may differ from one
    another in the last bit.

    Rows are a whole number of `granule` taps (padded with zeros), and the
    input must be readable that far. Real-time safe, no state.
*/
struct TapDotProduct
{
    /** Taps per row come in whole multiples of this. */
    static constexpr std::int32_t granule = 16;

    /** Frames computed by one call. */
    static constexpr int batch = 4;

    /** One channel: sums[j] = sum over k < n of taps[j][k] x input[j][k]. */
    using One = void (*) (const float* const* taps, const float* const* input, std::int32_t n, float* sums) noexcept;

    /** Two channels with the same taps and positions: both channels' sums. */
    using Two = void (*) (const float* const* taps, const float* const* input0, const float* const* input1,
                          std::int32_t n, float* sums0, float* sums1) noexcept;

    /** Outputs sitting side by side in `lanes` (cycles of the rate ratio),
        `across` outputs of each: for every output a < across and lane l,
        sums0[a x lanes + l] = the sum over r < rows of taps[r x across + a]
        x input0[r x lanes + l], added in the order of r, one multiply-add at
        a time; the same for input1 into sums1 when input1 is not null. Each
        lane is summed alone, in the same order in every version that fuses
        the multiply-add, so an output has the same bits whatever lane it
        sits in and whatever its neighbours are.
    */
    using Across = void (*) (const float* taps, std::int32_t rows, const float* input0, const float* input1,
                             float* sums0, float* sums1) noexcept;

    /** Outputs of one cycle taken together by `across`. */
    static constexpr int across = 4;

    One one = nullptr;
    Two two = nullptr;
    Across acrossLanes = nullptr;
    int lanes = 8; /**< Cycles `acrossLanes` takes side by side: 16 with AVX-512, else 8. */

    /** The versions for the processor this runs on. */
    static TapDotProduct forThisProcessor() noexcept;
};
