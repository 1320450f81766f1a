#pragma once

#include <array>
#include <memory>

//==============================================================================
/**
    The interpolation table that converts playback from one sample rate to
    another: a windowed-sinc of tapsPerSide input frames on either side of an
    output frame, at `phases` + 1 fractional positions between two input
    frames (the last one repeats the first, a frame later), for one ratio of
    the two rates.

    When the output runs slower than the input, the cut-off moves down with
    it so nothing folds back. Every row sums to 1, so a constant stays a
    constant.

    Designing one takes a fraction of a millisecond and allocates, so it is
    done off the audio thread (see ReadAheadTransport); once made it never
    changes, and any thread may read it.
*/
class PlaybackRateFilter
{
public:
    /** Frames of input on either side of an output frame that it is made from. */
    static constexpr int tapsPerSide = 16;

    /** Input frames an output frame is made from. */
    static constexpr int taps = 2 * tapsPerSide;

    /** Fractional positions the table holds between two input frames. */
    static constexpr int phases = 256;

    /** One row: the weights of the `taps` input frames, oldest first. */
    using Row = std::array<float, taps>;

    /** Input frames per output frame for two rates; 1 when they are equal or
        either is not positive (no conversion).
    */
    static double ratioOf (double sourceRate, double outputRate) noexcept;

    /** Designs the table for a ratio of rates (see ratioOf).
        @returns null for a ratio of 1 or one that is not positive: no conversion
    */
    static std::unique_ptr<const PlaybackRateFilter> design (double ratio);

    /** Input frames per output frame. */
    double getRatio() const noexcept { return ratio; }

    /** The row for fractional position phase / phases, 0 <= phase <= phases. */
    const Row& getRow (int phase) const noexcept { return table[(std::size_t) phase]; }

private:
    explicit PlaybackRateFilter (double ratio) noexcept;

    double ratio;
    std::array<Row, phases + 1> table {};
};
