#pragma once

#include "analysis/GainEventMap.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vellora
{
//==============================================================================
/**
    The plosive, breath and consonant maps of the open recording, made from its
    clean-up features at the three tools' current settings, with the marks
    each one shows.

    Every slider move of any clean tool makes the maps again; a map whose
    content did not change keeps its identity (the same shared pointer), so
    render snapshots built from it still count as the same and nothing is
    rebuilt for it.

    Message thread; not copyable.
*/
class GainEventMaps
{
public:
    /** One marked stretch [start, end) in samples of the recording. */
    using Mark = std::pair<std::int64_t, std::int64_t>;

    GainEventMaps() = default;
    GainEventMaps (const GainEventMaps&) = delete;
    GainEventMaps& operator= (const GainEventMaps&) = delete;

    /** Makes the three maps from the features. Each replaces the map held only
        when it differs from it (GainEventMap's equality); null features drop
        all three.

        @param voice  the voice picked by the user: 0 Auto, 1 to 6 a voice type
        @returns true when any map was replaced or dropped
    */
    bool update (const std::shared_ptr<const CleanupFeatures>& features, const CleanToolSettings& plosives,
                 const CleanToolSettings& breaths, const CleanToolSettings& consonants, std::int32_t voice);

    /** Drops the three maps. */
    void clear();

    /** The map of a clean tool: plosives (1), breaths (4) or consonants (10).
        Null for any other tool, and while no map is held.
    */
    const std::shared_ptr<const GainEventMap>& mapOf (std::int32_t cleanToolId) const noexcept;

    /** The events of a clean tool's map as the waveform, the stepping and
        "Play only these" use them: an end past the recording is moved back to
        its end. Null for a tool without a map (no list, rather than an empty one).
    */
    const std::vector<Mark>* marksOf (std::int32_t cleanToolId) const noexcept;

    /** True for the tools whose marks live here: plosives, breaths and consonants. */
    static bool isGainEventTool (std::int32_t cleanToolId) noexcept;

private:
    struct Held
    {
        std::shared_ptr<const GainEventMap> map;
        std::vector<Mark> marks;
    };

    static int slotOf (std::int32_t cleanToolId) noexcept;
    static bool replaceWhenDifferent (Held& held, std::shared_ptr<const GainEventMap> fresh, std::int64_t length);

    std::array<Held, 3> held;

};

} // namespace vellora
