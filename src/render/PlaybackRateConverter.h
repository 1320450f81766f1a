#pragma once

#include "render/PlaybackRateFilter.h"

#include <array>
#include <cstdint>

//==============================================================================
/**
    Converts playback from the recording's sample rate to the audio device's,
    one output frame at a time, for the device callback.

    It reads a PlaybackRateFilter designed beforehand for the two rates and
    interpolates linearly between the table's rows. Output frame k lies at
    input position k x ratio after a reset, without delay: the frames before
    the start count as silence.

    Without a filter (equal rates) it is inactive: each output frame is then
    the input frame as it came, bit for bit.

    Real-time safe: it holds fixed-size arrays and a pointer to a filter it
    does not own, so nothing here allocates, locks or designs; changing the
    filter is a pointer swap. The filter must outlive its use here. One
    thread at a time. Not copyable.
*/
class PlaybackRateConverter
{
public:
    PlaybackRateConverter() = default;

    /** Frames of input on either side of an output frame that it is made from. */
    static constexpr int tapsPerSide = PlaybackRateFilter::tapsPerSide;

    /** Channels it converts. */
    static constexpr int numChannels = 2;

    /** Converts with this filter from now on, or not at all when it is null;
        then resets. Not owned.
    */
    void setFilter (const PlaybackRateFilter* filterToUse) noexcept;

    /** The filter in use; null when inactive. */
    const PlaybackRateFilter* getFilter() const noexcept { return filter; }

    /** Input frames per output frame: the filter's ratio, 1 when inactive. */
    double getRatio() const noexcept { return filter != nullptr ? filter->getRatio() : 1.0; }

    /** True when it converts. */
    bool isActive() const noexcept { return filter != nullptr; }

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
    std::int64_t needed() const noexcept { return filter != nullptr ? position + tapsPerSide + 1 : position + 1; }

    static constexpr int taps = PlaybackRateFilter::taps;
    static constexpr int phases = PlaybackRateFilter::phases;

    const PlaybackRateFilter* filter = nullptr;
    std::int64_t position = 0;          // whole part of the next output frame's input position
    double fraction = 0.0;              // its fractional part, 0 <= fraction < 1
    std::int64_t pushed = 0;            // input frames pushed since the reset
    int write = 0;                      // where the next input frame goes in the history
    std::array<std::array<float, 2 * taps>, numChannels> history {};  // each frame written twice, so `taps` frames always lie in a row
    std::array<float, numChannels> lastFrame {};  // the pushed frame, when inactive

    PlaybackRateConverter (const PlaybackRateConverter&) = delete;
    PlaybackRateConverter& operator= (const PlaybackRateConverter&) = delete;
};
