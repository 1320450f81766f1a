#include "analysis/ClickMap.h"

#include <algorithm>
#include <cmath>

namespace vellora
{
namespace
{
constexpr float voicedAt = 0.6f;       // voicing from which a frame counts as voiced
constexpr float pulseVoicingAt = 0.5f; // voicing from which the voice-pulse test applies

/** The largest voicing over frames k .. k + 3 that exist; 0 when there are none. */
float voicingNear (const std::vector<float>& voicing, std::int64_t k)
{
    float v = 0.0f;
    for (auto j = std::max<std::int64_t> (0, k); j < std::min<std::int64_t> (k + 4, (std::int64_t) voicing.size()); ++j)
        v = std::max (v, voicing[(size_t) j]);
    return v;
}

/** True when candidate i repeats at a steady spacing with a neighbour on
    each side, as the pulses of a voice do: an earlier one a (P1 <= a <= P2)
    and a later one b (P1 <= b <= P2) samples away with |b - a| <= 15 % of the
    larger.
*/
bool isVoicePulse (const std::vector<ClickCandidate>& candidates, size_t i, std::int64_t nearest, std::int64_t widest)
{
    const auto at = candidates[i].position;

    for (auto j = (std::int64_t) i - 1; j >= 0; --j)
    {
        const auto a = at - candidates[(size_t) j].position;
        if (a > widest)
            break;
        if (a < nearest)
            continue;

        for (auto m = i + 1; m < candidates.size(); ++m)
        {
            const auto b = candidates[m].position - at;
            if (b > widest)
                break;
            if (b >= nearest && std::abs ((double) (b - a)) <= 0.15 * (double) std::max (a, b))
                return true;
        }
    }
    return false;
}
} // namespace

std::shared_ptr<const ClickMap> computeClickMap (std::shared_ptr<const CleanupFeatures> features, float sensitivity)
{
    auto map = std::make_shared<ClickMap>();
    map->features = features;
    if (features == nullptr)
        return map;

    const auto& f = *features;
    const auto fs = f.sampleRate;
    const auto hop = (std::int64_t) std::max (1, f.hop);

    const auto s = std::isnan (sensitivity) ? 0.0f : std::clamp (sensitivity, 0.0f, 100.0f);
    const auto threshold = 16.0f * std::pow (0.3125f, s / 100.0f);
    const auto nearest = (std::int64_t) std::lround (0.0025 * fs);
    const auto widest = (std::int64_t) std::lround (0.0143 * fs);
    const auto widestClick = (std::int32_t) std::max<long> (2, std::lround (0.0002 * fs));

    const auto& level = f.levelDb;
    const auto frames = (std::int64_t) level.size();
    const auto inside = [] (const std::vector<float>& v, std::int64_t k) { return k >= 0 && k < (std::int64_t) v.size(); };

    for (size_t i = 0; i < f.clickCandidates.size(); ++i)
    {
        const auto& c = f.clickCandidates[i];

        // Too wide to be a click.
        if (c.strongSamples > widestClick)
            continue;

        // Far below the recording's quiet level: nothing there to hear.
        const auto k = c.position / hop;
        if (k < frames && k >= 0 && level[(size_t) k] < f.quietLevelDb - 15.0f)
            continue;

        if (c.peakOverContextDb < 8.0f)
            continue;

        const auto v = voicingNear (f.voicing, k);
        const auto loud = k >= 0 && k < frames && level[(size_t) k] > f.quietLevelDb + 8.0f;
        const auto loudVoiced = loud && v >= voicedAt;

        if (loudVoiced ? c.sharpness < 0.1f
                       : c.sharpness < 0.1f && (c.sharpness < 0.01f || c.highFraction < 0.6f))
            continue;

        // Inside loud voiced speech a click must be brighter than its surroundings.
        if (loudVoiced && (c.spanBrightness < 0.03f || c.spanBrightness < 3.0f * c.contextBrightness))
            continue;

        // A tick inside a hissy unvoiced sound must be twice as bright as its context.
        if (v < voicedAt && inside (level, k) && inside (f.above2kDb, k) && inside (f.band90To500Db, k)
            && f.above2kDb[(size_t) k] - f.band90To500Db[(size_t) k] > 3.0f
            && level[(size_t) k] > f.quietLevelDb + 10.0f
            && 2.0f * c.contextBrightness > c.spanBrightness)
            continue;

        // At the start of a voiced sound the bar is higher.
        float onset = 1.0f;
        if (! f.voicing.empty() && (std::int64_t) f.voicing.size() == frames)
        {
            for (const auto j : { k, k + 1 })
            {
                if (j >= 3 && j < frames && f.voicing[(size_t) j] >= voicedAt
                    && level[(size_t) j] >= f.loudLevelDb - 25.0f
                    && level[(size_t) j] - level[(size_t) (j - 3)] >= 15.0f)
                {
                    onset = 1.5f;
                    break;
                }
            }
        }

        const auto voiced = std::clamp ((v - voicedAt) / 0.3f, 0.0f, 1.0f);
        if (c.score < (1.0f + 0.5f * voiced) * threshold * onset)
            continue;

        if (v >= pulseVoicingAt && isVoicePulse (f.clickCandidates, i, nearest, widest))
            continue;

        map->candidates.push_back ((std::int32_t) i);
        map->stretches.emplace_back (c.position, c.position + c.width);
    }

    return map;
}

} // namespace vellora
