#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

namespace vellora
{
/** How an analysis pass reads the recording it measures: called as
    (start, frameCount, channels, numChannels), it fills frameCount frames of
    each of the numChannels channel buffers with the recording's audio from
    sample `start` on. The passes only ask for frames inside the recording.
    A null buffer asks for that channel to be skipped: it is neither read nor
    written (a pass that keeps only some channels of a wide recording).

    The passes call it on their own thread, once per block of work; a job
    supplies one that reads through its own file reader.
*/
using RecordingReader = std::function<void (std::int64_t start, std::int32_t frameCount,
                                            float* const* channels, std::int32_t numChannels)>;

/** Asked by a pass once per block of work: true means stop now; the pass then
    gives up and returns an empty result. A job's query returns its thread's
    stop flag. */
using StopQuery = std::function<bool()>;

/** The most samples (frames times channels) a pass reads and works on
    between two looks at its stop query: a pass's memory for the audio it
    holds stays within this, and the time to answer a stop stays short,
    however many channels the recording has.
*/
inline constexpr std::int64_t samplesPerRead = 1 << 19;

/** The frames a pass reads at a time: `wanted`, or fewer for a recording
    with so many channels that `wanted` frames would hold more than
    samplesPerRead samples, but never fewer than `fewest`.
*/
inline std::int64_t readBlockFrames (std::int64_t wanted, std::int32_t channels, std::int64_t fewest = 1) noexcept
{
    const auto fitting = samplesPerRead / std::max<std::int64_t> (channels, 1);
    return std::max (std::min (wanted, fitting), std::max<std::int64_t> (fewest, 1));
}

} // namespace vellora
