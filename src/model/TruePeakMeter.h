#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vellora
{
class LevelAnalyzer;
}

//==============================================================================
/**
    Finds the peaks between samples by 8-times oversampling with a windowed-sinc
    interpolator, but only where a peak can be: each sample is examined once, 16
    samples after it arrived, and interpolated around only when it is a local
    maximum close to the loudest peak around it.

    Feeding it: for every frame, `write` one sample into each channel's ring,
    `advance`, then call `stepPerBlock` or `stepRunningMax`. At the end, flush 16
    times (`writeFlushZeros`, then the same step) so that the last 16 samples are
    examined too; the flushed zeros themselves are never examined.

    `prepare` allocates; nothing else does. One thread at a time.
*/
class TruePeakMeter
{
public:
    static constexpr int ringSize = 64;          /**< Samples of history per channel. */
    static constexpr int lookAhead = 16;         /**< A sample is examined this many samples after it arrived. */
    static constexpr int numTaps = 32;           /**< Taps of each interpolation filter. */
    static constexpr int oversampling = 8;       /**< Interpolated positions per sample period. */
    static constexpr float quietestPeak = 1e-4f; /**< Samples below this magnitude are never examined. */

    /** Builds the interpolation table; the meter holds no rings until `prepare`. */
    TruePeakMeter();

    /** Makes one ring of zeros for each of max(1, channels) channels and sets both counters to 0. */
    void prepare (int channels);

    /** Number of channel rings made by `prepare` (0 before it). */
    int getNumRings() const noexcept { return numRings; }

    /** Puts the next sample of one channel at the write position.
        @param channel  0 .. getNumRings() - 1
    */
    void write (int channel, float sample) noexcept
    {
        rings[static_cast<std::size_t> (channel) * ringSize + slotOf (writePosition)] = sample;
    }

    /** Moves on to the next frame after every channel was written. */
    void advance() noexcept
    {
        ++writePosition;
        ++count;
    }

    /** Writes a zero into every ring and moves the write position on, but not the
        count of real samples: one step of the flush at the end of a signal.
    */
    void writeFlushZeros() noexcept;

    /** Examines the sample 17 frames back in the first `channels` rings and reports
        what it finds to the owner's per-block true peaks, comparing each candidate
        with the peak already noted for its level block.
        Defined with the analyser (LevelAnalyzer.h), which it needs whole.
    */
    inline void stepPerBlock (int channels, vellora::LevelAnalyzer& owner);

    /** Examines the sample 17 frames back in the first `channels` rings and raises
        `runningMax` (linear) with the sample and inter-sample peaks found there.
    */
    void stepRunningMax (int channels, float& runningMax) noexcept
    {
        struct RunningMax
        {
            float& peak;
            float get (std::int64_t) const noexcept { return peak; }
            void note (std::int64_t, float e) noexcept { peak = std::max (peak, e); }
        };
        RunningMax reference { runningMax };
        step (channels, reference);
    }

    /** Frames written so far, flushed zeros included. */
    std::int64_t getWritePosition() const noexcept { return writePosition; }

    /** Real frames written so far (flushed zeros not counted). */
    std::int64_t getCount() const noexcept { return count; }

private:
    static constexpr int windowLength = 2 * lookAhead + 1; // the 33 samples around a candidate
    static constexpr int coarseLanes = 8;

    static std::size_t slotOf (std::int64_t position) noexcept
    {
        // A mask, not %, so that positions before the start (negative) stay inside the ring.
        return static_cast<std::size_t> (position & (ringSize - 1));
    }

    /** The candidate test and the report, shared by both steps. `Reference` gives the
        peak a candidate is compared with (get) and takes what was found (note).
    */
    template <typename Reference>
    void step (int channels, Reference& reference)
    {
        const std::int64_t d = writePosition - (lookAhead + 1);
        if (d < 0 || d >= count)
            return;

        const auto here = slotOf (d), before = slotOf (d - 1), after = slotOf (d + 1);
        const int examined = std::min (channels, numRings);
        for (int c = 0; c < examined; ++c)
        {
            const float* ring = rings.data() + static_cast<std::size_t> (c) * ringSize;
            const float e = std::abs (ring[here]);
            if (e < quietestPeak || std::abs (ring[before]) > e || std::abs (ring[after]) > e)
                continue;
            if (0.5f * reference.get (d) > e)
                continue;
            reference.note (d, peakAround (ring, d, e));
        }
    }

    /** The true peak around candidate d of one ring whose sample magnitude is e. */
    float peakAround (const float* ring, std::int64_t d, float e) const noexcept;

    float table[oversampling][numTaps] {};
    // The three coarse rows (2, 4, 6 eighths) laid out tap by tap, so that the six
    // coarse positions are summed side by side, each in its own tap order.
    float coarse[numTaps][coarseLanes / 2] {};
    std::vector<float> rings;
    int numRings = 0;
    std::int64_t writePosition = 0;
    std::int64_t count = 0;
};
