#pragma once

#include "analysis/CleanupFeatures.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vellora
{
//==============================================================================
/**
    The clicks marked for repair at one sensitivity: which of the clean-up
    analysis's click candidates pass the click tests, and the stretch each one
    replaces.

    It holds the features it came from, so the candidates' replacement samples
    stay alive for as long as a render chain splices them in. Made once, then
    shared read-only (the click repair stage, the waveform's marks, the
    panel's counts).
*/
struct ClickMap
{
    /** The features the map was computed from; null only for a map made without any. */
    std::shared_ptr<const CleanupFeatures> features;

    /** Indexes into features->clickCandidates of the marked clicks, ascending. */
    std::vector<std::int32_t> candidates;

    /** Per marked click, in the same order, the stretch [position, position +
        width) its replacement covers; sorted by start.
    */
    std::vector<std::pair<std::int64_t, std::int64_t>> stretches;

    /** Two maps mark the same clicks of the same features. */
    bool sameMarksAs (const ClickMap& other) const noexcept
    {
        return features == other.features && candidates == other.candidates;
    }
};

/** Marks the click candidates that are clicks at a sensitivity. Pure; any thread.

    @param features     the clean-up features; null gives an empty map with null features
    @param sensitivity  0 (only the most obvious clicks) to 100 (the faintest); limited to that range
*/
std::shared_ptr<const ClickMap> computeClickMap (std::shared_ptr<const CleanupFeatures> features, float sensitivity);

} // namespace vellora
