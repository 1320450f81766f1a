#pragma once

#include <cstdint>
#include <functional>

namespace vellora
{
/** How an analysis pass reads the recording it measures: called as
    (start, frameCount, channels, numChannels), it fills frameCount frames of
    each of the numChannels channel buffers with the recording's audio from
    sample `start` on. The passes only ask for frames inside the recording.

    The passes call it on their own thread, once per block of work; a job
    supplies one that reads through its own file reader.
*/
using RecordingReader = std::function<void (std::int64_t start, std::int32_t frameCount,
                                            float* const* channels, std::int32_t numChannels)>;

/** Asked by a pass once per block of work: true means stop now; the pass then
    gives up and returns an empty result. A job's query returns its thread's
    stop flag. */
using StopQuery = std::function<bool()>;

} // namespace vellora
