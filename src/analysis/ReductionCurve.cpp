/*
 * Builds the dB curve by summing, per level block, the energy share each switched-on tool removes.
 * The de-esser works straight from per-block levels; consonants, plosives and breaths map each
 * block to a frame of their gain map, and consonants and plosives weigh by the clean-up band
 * levels. The summed share is then turned into dB.
 */
#include "analysis/ReductionCurve.h"

#include <algorithm>
#include <cmath>

namespace vellora
{
namespace
{
constexpr double floorShare = 1e-4; // what is left of a block at most turned down: -40 dB

double powerOf (float db) { return std::pow (10.0, (double) db / 10.0); }

/** The share of the energy that turning a band down by v dB takes away. */
double removedShare (float v) { return 1.0 - std::pow (10.0, -(double) v / 10.0); }

/** The tool's map frame under each level block, or -1 past the map. */
std::int64_t frameOfBlock (std::int64_t block, std::int32_t blockSize, const GainEventMap& map)
{
    // Sample position over hop: block 5 with blockSize 4800 and hop 1200 lands on frame 20.
    const auto frame = block * blockSize / map.hop;
    return frame < (std::int64_t) map.reductionDb.size() ? frame : -1;
}

/** Adds a band tool's shares: its reduction times its band's part of the frame's energy. */
void addBandTool (std::vector<double>& r, const ReductionCurveSources& s, const GainEventMap* map,
                  const std::vector<float>& bandDb)
{
    if (map == nullptr || map->hop <= 0 || s.features == nullptr)
        return;

    const auto& levels = s.features->levelDb;
    for (std::int64_t i = 0; i < (std::int64_t) r.size(); ++i)
    {
        const auto frame = frameOfBlock (i, s.blockSize, *map);
        // Frames only grow with the block index, so every later block is past the map too.
        if (frame < 0)
            break;

        const auto v = map->reductionDb[(std::size_t) frame];
        // The negated test also skips a NaN reduction, not only zero or a boost.
        if (! (v > 0.0f) || frame >= (std::int64_t) levels.size() || frame >= (std::int64_t) bandDb.size())
            continue;

        const auto f = powerOf (levels[(std::size_t) frame]);
        // A silent frame (power 0, as from -inf dB) would divide by zero.
        if (f == 0.0)
            continue;
        // Capping the band at the frame's power keeps the band's part at most 1, so one tool never
        // removes more than its reduction allows.
        r[(std::size_t) i] += removedShare (v) * std::min (powerOf (bandDb[(std::size_t) frame]), f) / f;
    }
}
} // namespace

std::vector<float> reductionCurve (const ReductionCurveSources& s)
{
    if (s.blocks <= 0 || s.blockSize <= 0)
        return {};

    std::vector<double> r ((std::size_t) s.blocks, 0.0);

    if (s.sibilance != nullptr)
    {
        // Blocks beyond the shortest source add nothing from the de-esser.
        const auto n = std::min ({ (std::size_t) s.blocks, s.sibilance->values.size(), s.blockRmsDb.size(),
                                   s.sibilanceBandDb.size() });
        for (std::size_t i = 0; i < n; ++i)
        {
            const auto v = s.sibilance->values[i];
            if (! (v > 0.0f))
                continue;
            const auto e = powerOf (s.blockRmsDb[i]);
            if (e == 0.0)
                continue;
            r[i] += removedShare (v) * std::min (powerOf (s.sibilanceBandDb[i]), e) / e;
        }
    }

    if (s.features != nullptr)
    {
        addBandTool (r, s, s.consonants, s.features->above2kDb);
        addBandTool (r, s, s.plosives, s.features->below90Db);
    }

    if (s.breaths != nullptr && s.breaths->hop > 0)
    {
        for (std::int64_t i = 0; i < s.blocks; ++i)
        {
            const auto frame = frameOfBlock (i, s.blockSize, *s.breaths);
            if (frame < 0)
                break;
            const auto v = s.breaths->reductionDb[(std::size_t) frame];
            // Breaths are turned down across the whole block, so no band part is applied.
            if (v > 0.0f)
                r[(std::size_t) i] += removedShare (v);
        }
    }

    if (std::none_of (r.begin(), r.end(), [] (double x) { return x > 0.0; }))
        return {};

    std::vector<float> curve (r.size(), 0.0f);
    for (std::size_t i = 0; i < r.size(); ++i)
        if (r[i] > 0.0)
            curve[i] = (float) (10.0 * std::log10 (std::max (1.0 - r[i], floorShare)));
    return curve;
}

} // namespace vellora
