#pragma once

// A recording held in memory, and the clean-up pass over it as the clean-up
// job runs it, for the tests and the benchmarks.

#include "analysis/CleanupFeaturesPass.h"
#include "analysis/RecordingReader.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vellora::test
{
/** A reader over channel vectors held in memory (frames outside them read as 0). */
struct MemoryRecording
{
    std::vector<std::vector<float>> channels;

    std::int64_t length() const { return channels.empty() ? 0 : static_cast<std::int64_t> (channels[0].size()); }

    RecordingReader reader() const
    {
        return [this] (std::int64_t start, std::int32_t count, float* const* out, std::int32_t numChannels)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                const auto& source = channels[static_cast<std::size_t> (std::min<int> (c, static_cast<int> (channels.size()) - 1))];
                for (int i = 0; i < count; ++i)
                {
                    const auto at = start + i;
                    out[c][i] = at >= 0 && at < static_cast<std::int64_t> (source.size()) ? source[static_cast<std::size_t> (at)] : 0.0f;
                }
            }
        };
    }
};

/** The clean-up pass over a recording in memory with frames of 10 ms, as
    the clean-up job runs it (no helper thread, never stopped). */
inline std::shared_ptr<const CleanupFeatures> cleanupFeaturesOf (const MemoryRecording& recording, double sampleRate)
{
    return computeCleanupFeatures (recording.reader(), std::max<std::int32_t> (1, static_cast<std::int32_t> (recording.channels.size())),
                                   recording.length(), sampleRate, static_cast<std::int32_t> (std::lround (sampleRate * 0.01)), nullptr);
}
} // namespace vellora::test
