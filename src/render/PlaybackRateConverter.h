#pragma once

#include <array>
#include <cstdint>

//==============================================================================
/**
    Converts playback from the recording's sample rate to the audio device's,
    one output frame at a time, for the device callback.

    A windowed-sinc interpolator of tapsPerSide frames on either side, read
    from a table of `phases` fractional positions and interpolated linearly
    between them. When the device runs slower than the recording, the cut-off
    moves down with it so nothing folds back. Every table row sums to 1, so a
    constant stays a constant. Output frame k lies at input position
    k x sourcePerOutput after a reset, without delay: the frames before the
    start count as silence.

    Equal rates leave it inactive: each output frame is then the input frame
    as it came, bit for bit.

    Real-time safe: it holds fixed-size arrays only, so nothing here allocates
    or locks; setRates() recomputes the table (a fraction of a millisecond)
    only when the ratio changes. One thread at a time. Not copyable.
*/
class PlaybackRateConverter
{
public:
    PlaybackRateConverter() = default;

    /** Frames of input on either side of an output frame that it is made from. */
    static constexpr int tapsPerSide = 16;

    /** Fractional positions the table holds between two input frames. */
    static constexpr int phases = 256;

    /** Channels it converts. */
    static constexpr int numChannels = 2;

    /** Sets the two rates; a change of their ratio redesigns the filter and
        resets. Rates that are equal or not positive make it inactive.

        @param sourceRate  the rate of the frames pushed in, Hz
        @param outputRate  the rate of the frames made, Hz
    */
    void setRates (double sourceRate, double outputRate) noexcept;

    /** True when the rates differ. */
    bool isActive() const noexcept { return active; }

    /** Forgets the input so far: the next output frame lies at the next input frame. */
    void reset() noexcept;

    /** True when the next output frame needs one more input frame first. */
    bool needsInput() const noexcept { return pushed < needed(); }

    /** Appends one input frame (numChannels samples). */
    void push (const float* frame) noexcept;

    /** Makes the next output frame (numChannels samples); needsInput() must be false. */
    void next (float* frame) noexcept;

    /** Input frames the output has passed since the last reset: the whole
        part of the next output frame's input position.
    */
    std::int64_t getInputPosition() const noexcept { return position; }

private:
    std::int64_t needed() const noexcept { return active ? position + tapsPerSide + 1 : position + 1; }
    void design() noexcept;

    static constexpr int taps = 2 * tapsPerSide;

    bool active = false;
    double ratio = 1.0;                 // input frames per output frame
    std::int64_t position = 0;          // whole part of the next output frame's input position
    double fraction = 0.0;              // its fractional part, 0 <= fraction < 1
    std::int64_t pushed = 0;            // input frames pushed since the reset
    int write = 0;                      // where the next input frame goes in the history
    std::array<std::array<float, 2 * taps>, numChannels> history {};  // each frame written twice, so `taps` frames always lie in a row
    std::array<std::array<float, taps>, phases + 1> table {};
    std::array<float, numChannels> lastFrame {};  // the pushed frame, when inactive

    PlaybackRateConverter (const PlaybackRateConverter&) = delete;
    PlaybackRateConverter& operator= (const PlaybackRateConverter&) = delete;
};
