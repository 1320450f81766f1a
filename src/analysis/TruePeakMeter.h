#pragma once

#include <algorithm>
#include <bit>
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

    Feeding it frame by frame: `write` one sample into each channel's ring,
    `advance`, then call `stepPerBlock` or `stepRunningMax`. Or feed whole blocks
    with `processPerBlock` or `processRunningMax`, which do the same faster. At
    the end, flush 16 times (`writeFlushZeros`, then the step) so that the last 16
    samples are examined too; the flushed zeros themselves are never examined.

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

    //==============================================================================
    /** Puts the next sample of one channel at the write position.
        @param channel  0 .. getNumRings() - 1
    */
    void write (int channel, float sample) noexcept
    {
        float* ring = ringOf (channel);
        const auto slot = slotOf (writePosition);
        ring[slot] = sample;
        ring[slot + ringSize] = sample;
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
        what it finds to the owner's per-block true peaks (`LevelAnalyzer::noteTruePeak`),
        comparing each candidate with the peak already noted for its level block.
        Defined with the analyser (LevelAnalyzer.h), which it needs whole.
    */
    inline void stepPerBlock (int channels, vellora::LevelAnalyzer& owner);

    /** Examines the sample 17 frames back in the first `channels` rings and raises
        `runningMax` (linear) with the sample and inter-sample peaks found there.
    */
    void stepRunningMax (int channels, float& runningMax)
    {
        RunningMax reference { runningMax };
        step (channels, reference);
    }

    //==============================================================================
    /** Feeds numSamples frames of the first `channels` channels (at most the ring
        count), each frame followed by `stepPerBlock`. Samples that are not finite
        are taken as 0. Defined with the analyser (LevelAnalyzer.h).
    */
    inline void processPerBlock (const float* const* channelData, int channels, int numSamples,
                                 vellora::LevelAnalyzer& owner);

    /** Feeds numSamples frames of the first `channels` channels (at most the ring
        count), each frame followed by `stepRunningMax`. Samples that are not finite
        are taken as 0.
    */
    void processRunningMax (const float* const* channelData, int channels, int numSamples, float& runningMax)
    {
        RunningMax reference { runningMax };
        processFrames (channelData, channels, numSamples, reference);
    }

    /** Examines the positions from `from` up to `to` (not included) of signals
        held whole in memory, each position and channel as the steps would,
        in the same order (position by position, channel by channel), and
        reports to `reference` as `processPerBlock` does: `get (position)` gives
        the peak a candidate is compared with, `note (position, peak)` takes
        what was found. Positions before 0 and from `count` on are not examined.

        This is how a long signal is metered in pieces at the same time: each
        piece gives what the meter fed sample by sample gives, as long as a
        reference only ever depends on the positions of its own piece.

        @param held       `channels` arrays (at most the ring count); held[c][p - heldStart]
                          is the sample of position p, already finite; they must hold the
                          positions from - 17 to to + 16, silence before 0 and from count on
        @param heldStart  position of the first element of the arrays
        @param count      real samples of the signal (the rest is silence)
    */
    template <typename Reference>
    void examineHeld (const float* const* held, int channels, std::int64_t heldStart, std::int64_t from,
                      std::int64_t to, std::int64_t count, Reference& reference) const
    {
        from = std::max<std::int64_t> (from, 0);
        to = std::min (to, count);
        const int examined = std::clamp (channels, 0, numRings);
        // Candidate masks of a chunk, one per channel: on the stack for any usual count.
        std::uint32_t local[64];
        std::vector<std::uint32_t> many;
        if (examined > 64)
            many.resize (static_cast<std::size_t> (examined));
        std::uint32_t* masks = examined > 64 ? many.data() : local;
        // The candidates are listed in the order they are examined, then settled in
        // that order (see settle).
        HeldCandidate listed[maxListed];
        int listedCount = 0;
        for (std::int64_t first = from; first < to; first += chunkFrames)
        {
            const int length = static_cast<int> (std::min<std::int64_t> (chunkFrames, to - first));
            std::uint32_t any = 0;
            for (int c = 0; c < examined; ++c)
                any |= (masks[c] = candidatesAt (held[c] + (first - 1 - heldStart), length));

            while (any != 0)
            {
                const int k = std::countr_zero (any);
                any &= any - 1;
                const std::int64_t d = first + k;
                for (int c = 0; c < examined; ++c)
                    if ((masks[c] >> k) & 1u)
                    {
                        if (listedCount == maxListed)
                        {
                            settle (listed, listedCount, reference);
                            listedCount = 0;
                        }
                        const float* at = held[c] + (d - heldStart);
                        listed[listedCount++] = { d, at - lookAhead, std::abs (*at) };
                    }
            }
        }
        settle (listed, listedCount, reference);
    }

    /** Frames written so far, flushed zeros included. */
    std::int64_t getWritePosition() const noexcept { return writePosition; }

    /** Real frames written so far (flushed zeros not counted). */
    std::int64_t getCount() const noexcept { return count; }

private:
    static constexpr int windowLength = 2 * lookAhead + 1; // the 33 samples around a candidate
    // Each ring is stored twice in a row, so that any 33 consecutive positions of it
    // can be read without wrapping around.
    static constexpr int storedRingSize = 2 * ringSize;
    // Interpolated positions j = 0 .. 15 eighths after sample d - 1, all summed side by
    // side (0 and 8 are the samples themselves and stay zero).
    static constexpr int numPositions = 2 * oversampling;
    // Frames written before their positions are examined together: the ring still
    // holds everything these examinations look at.
    static constexpr int chunkFrames = 32;

    struct BlockPeaks; // defined with the analyser

    /** A candidate of signals held whole: its position, its 33-sample window and its magnitude. */
    struct HeldCandidate
    {
        std::int64_t d;
        const float* window;
        float e;
    };
    static constexpr int maxListed = 256;

    /** Examines listed candidates in their order, as one by one: a candidate is
        skipped when its reference already stands twice as high. A peak depends
        only on its window, so each one interpolated is interpolated together
        with the next candidate's that needs it, kept for its turn: two at once
        take little longer than one. */
    template <typename Reference>
    void settle (const HeldCandidate* listed, int count, Reference& reference) const
    {
        bool rises[maxListed];
        for (int i = 0; i < count; ++i)
            rises[i] = mayRiseBetween (listed[i].window, listed[i].e);

        int ahead = -1;
        float aheadPeak = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            const auto& a = listed[i];
            if (0.5f * reference.get (a.d) > a.e)
                continue;
            float peak = a.e;
            if (i == ahead)
            {
                peak = aheadPeak;
            }
            else if (rises[i])
            {
                int j = i + 1;
                while (j < count && ! rises[j])
                    ++j;
                if (j < count)
                {
                    interpolateTwo (a.window, a.e, listed[j].window, listed[j].e, peak, aheadPeak);
                    ahead = j;
                }
                else
                {
                    peak = interpolatedPeak (a.window, a.e);
                }
            }
            reference.note (a.d, peak);
        }
    }

    struct RunningMax
    {
        float& peak;
        float get (std::int64_t) const noexcept { return peak; }
        void note (std::int64_t, float e) noexcept { peak = std::max (peak, e); }
    };

    static std::size_t slotOf (std::int64_t position) noexcept
    {
        // A mask, not %, so that positions before the start (negative) stay inside the ring.
        return static_cast<std::size_t> (position & (ringSize - 1));
    }

    float* ringOf (int channel) noexcept { return rings.data() + static_cast<std::size_t> (channel) * storedRingSize; }
    const float* ringOf (int channel) const noexcept { return rings.data() + static_cast<std::size_t> (channel) * storedRingSize; }

    /** Reports candidate d of one channel, unless the reference already stands twice as high. */
    template <typename Reference>
    void examine (const float* ring, std::int64_t d, float e, Reference& reference)
    {
        if (0.5f * reference.get (d) > e)
            return;
        reference.note (d, peakAround (ring + slotOf (d - lookAhead), e));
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

        const auto before = slotOf (d - 1);
        const int examined = std::min (channels, numRings);
        for (int c = 0; c < examined; ++c)
        {
            const float* ring = ringOf (c);
            const float* x = ring + before; // d-1, d, d+1
            const float e = std::abs (x[1]);
            if (e < quietestPeak || std::abs (x[0]) > e || std::abs (x[2]) > e)
                continue;
            examine (ring, d, e, reference);
        }
    }

    /** write, advance and step for every frame, a chunk of frames at a time: the
        candidates of a chunk are found together, then examined in the same order
        (position by position, channel by channel) as frame by frame. */
    template <typename Reference>
    void processFrames (const float* const* channelData, int channels, int numSamples, Reference& reference)
    {
        const int examined = std::clamp (channels, 0, numRings);
        for (int offset = 0; offset < numSamples; offset += chunkFrames)
        {
            const int length = std::min (chunkFrames, numSamples - offset);
            const std::int64_t firstD = writePosition + 1 - (lookAhead + 1);
            const std::int64_t countBefore = count;
            writeChunk (channelData, examined, offset, length);

            // Positions before the start are not examined, nor, after a flush, any
            // (as frame by frame, where the count then stays behind).
            std::uint32_t valid = length == chunkFrames ? ~0u : (1u << length) - 1u;
            if (firstD < 0)
                valid &= firstD <= -length ? 0u : ~0u << static_cast<int> (-firstD);
            if (firstD > countBefore)
                valid = 0;

            std::uint32_t any = 0;
            for (int c = 0; c < examined; ++c)
                any |= (chunkCandidates[static_cast<std::size_t> (c)] = candidatesOf (c, firstD, length) & valid);

            while (any != 0)
            {
                const int k = std::countr_zero (any);
                any &= any - 1;
                const std::int64_t d = firstD + k;
                for (int c = 0; c < examined; ++c)
                    if ((chunkCandidates[static_cast<std::size_t> (c)] >> k) & 1u)
                    {
                        const float* ring = ringOf (c);
                        examine (ring, d, std::abs (ring[slotOf (d)]), reference);
                    }
            }
        }
    }

    /** Writes `length` (at most 32) frames from `offset` into the first `channels`
        rings, non-finite samples as 0, and advances both counters. */
    void writeChunk (const float* const* channelData, int channels, int offset, int length) noexcept;

    /** Bit k set: position firstD + k of the channel is a local maximum of at least
        `quietestPeak` (equal neighbours allowed). */
    std::uint32_t candidatesOf (int channel, std::int64_t firstD, int length) const noexcept
    {
        return candidatesAt (ringOf (channel) + slotOf (firstD - 1), length);
    }

    /** Bit k set (k below length, at most 32): x[k + 1] is a local maximum of at
        least `quietestPeak` (equal neighbours allowed); reads x[0] .. x[length + 1]. */
    static std::uint32_t candidatesAt (const float* x, int length) noexcept;

    /** The true peak around a candidate whose sample magnitude is e.
        @param window  the 33 samples d-16 .. d+16
    */
    float peakAround (const float* window, float e) const noexcept;

    /** interpolatedPeak of two windows, the same numbers as one after the other. */
    void interpolateTwo (const float* windowA, float eA, const float* windowB, float eB, float& peakA,
                         float& peakB) const noexcept;

    /** False when the candidate (magnitude e) lies below half the loudest sample of
        its window: then no peak between samples can be its own. */
    static bool mayRiseBetween (const float* window, float e) noexcept;

    /** The largest of e and the interpolated magnitudes around the candidate. */
    float interpolatedPeak (const float* window, float e) const noexcept;

    /** Picks the peak from the 16 interpolated sums of a window (see interpolatedPeak). */
    static float bestOf (const float* sums, float e) noexcept;

    // The interpolation filters laid out tap by tap for every position j.
    alignas (16) float tapMajor[numTaps][numPositions] {};
    std::vector<float> rings;
    std::vector<std::uint32_t> chunkCandidates;
    int numRings = 0;
    std::int64_t writePosition = 0;
    std::int64_t count = 0;
};
