#pragma once

#include <cstdint>
#include <vector>

//==============================================================================
/**
    Rounds an export's samples to the steps of its bit depth, with triangular
    dither at 16 bits, and counts the samples it had to clip.

    At 16 bits each sample gets dither between -1 and +1 step, the sum of two
    uniform draws (triangular, TPDF), before it is rounded: the rounding error
    then no longer follows the signal, and the noise it leaves is a steady
    half step RMS. 24-bit samples are rounded without dither; 32-bit float
    samples are left as they are.

    Two kinds of samples get no dither and draw nothing from the generator:
    samples of exactly 0.0, so digital silence (the muted pauses) stays
    digital silence, and samples that already lie exactly on a 16-bit step,
    so a 16-bit recording exported at 16 bits keeps every untouched sample
    bit for bit instead of gaining noise it never had.

    Samples that are not finite (NaN, infinities) become 0.0 at every depth,
    so they never reach the rounding, whose result would be undefined.

    Each channel has its own generator, seeded from the channel's index, that
    runs on through the whole export: two quantisers made alike and fed the
    same blocks give the same samples, bit for bit.

    The constructor allocates; `process` does not. One thread at a time.
*/
class ExportQuantiser
{
public:
    /** @param bitDepth     16, 24 or 32 (32-bit float); any other value counts as 24
        @param numChannels  channels to keep a generator for; values below 1 count as 1
    */
    ExportQuantiser (std::int32_t bitDepth, std::int32_t numChannels);

    /** Quantises numFrames samples of each channel in place; after it every
        sample of an integer depth is a multiple of 1 / stepsPerUnit() between
        -largestCode() and +largestCode() steps.

        @param channels     numChannels buffers
        @param numChannels  at most the count given at construction
    */
    void process (float* const* channels, std::int32_t numChannels, std::int32_t numFrames) noexcept;

    /** Samples clamped to full scale so far. 32-bit exports never count any. */
    std::uint64_t getClippedSamples() const noexcept { return clipped; }

    /** Steps per unit of full scale: 32,768 at 16 bits, 8,388,608 at 24 bits, 0 for float. */
    double stepsPerUnit() const noexcept { return scale; }

    /** The largest code, one below stepsPerUnit(); the most negative code is never produced. */
    double largestCode() const noexcept { return scale - 1.0; }

    /** The first generator state of a channel (computed in wrapping 32-bit arithmetic). */
    static constexpr std::uint32_t seedOf (std::int32_t channel) noexcept
    {
        return firstSeed + seedStep * (std::uint32_t) channel;
    }

    static constexpr std::uint32_t firstSeed = 0x9E3779B9u; /**< Generator state of channel 0. */
    static constexpr std::uint32_t seedStep = 7919u;        /**< Added for each further channel. */

private:
    void quantiseChannel (float* samples, std::int32_t numFrames, std::uint32_t& state) noexcept;

    bool isFloat = false;
    bool dithered = false;
    double scale = 0.0;
    std::vector<std::uint32_t> ditherStates;
    std::uint64_t clipped = 0;
};
