/*
 * Measures how far marked breaths lie below the talking level. For each breath event it maps the
 * event's sample range to frames at the features' hop and takes the loudest frame level. The
 * breath's depth is loudLevelDb less that level. It returns the element nth_element places at
 * index count / 2.
 */
#include "analysis/BreathDepth.h"

#include <algorithm>
#include <vector>

namespace vellora
{
namespace
{
constexpr float noFrameDb = -100.0f;
} // namespace

std::optional<float> typicalBreathDepthDb (const CleanupFeatures& features, const GainEventMap& breaths)
{
    if (breaths.events.empty())
        return std::nullopt;

    const std::int64_t hop = std::max (features.hop, 1);
    const auto frames = (std::int64_t) features.levelDb.size();

    std::vector<float> depths;
    depths.reserve (breaths.events.size());
    for (const auto& [start, end] : breaths.events)
    {
        float loudest = noFrameDb;
        bool any = false;
        // The event end is exclusive, so with hop 480 the range [960, 1920) touches frames 2 and
        // 3. An event that lies past the last frame runs no iterations and keeps -100 dB.
        const auto last = std::min ((end - 1) / hop, frames - 1);
        for (auto k = std::max<std::int64_t> (0, start / hop); k <= last; ++k)
        {
            const auto level = features.levelDb[(std::size_t) k];
            loudest = any ? std::max (loudest, level) : level;
            any = true;
        }
        depths.push_back (features.loudLevelDb - loudest);
    }

    const auto middle = depths.begin() + (std::ptrdiff_t) (depths.size() / 2);
    std::nth_element (depths.begin(), middle, depths.end());
    return *middle;
}

} // namespace vellora
