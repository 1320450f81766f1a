/*
 * Holds the plosive, breath and consonant maps in three fixed slots chosen by clean-tool id
 * through slotOf, each with its events turned into marks clipped to the recording length. update
 * computes all three maps from the features and passes each to replaceWhenDifferent, which keeps
 * the held pointer and marks when the new map compares equal, so a change is reported only when
 * content changed. mapOf and marksOf read the slots, and marksOf gives null rather than an empty
 * list while a slot holds no map.
 */
#include "analysis/GainEventMaps.h"

#include <algorithm>

namespace vellora
{
namespace
{
constexpr int plosiveSlot = 0, breathSlot = 1, consonantSlot = 2;
} // namespace

int GainEventMaps::slotOf (std::int32_t cleanToolId) noexcept
{
    switch (cleanToolId)
    {
        case cleanPlosives:   return plosiveSlot;
        case cleanBreaths:    return breathSlot;
        case cleanConsonants: return consonantSlot;
        default:              return -1;
    }
}

bool GainEventMaps::isGainEventTool (std::int32_t cleanToolId) noexcept
{
    return slotOf (cleanToolId) >= 0;
}

bool GainEventMaps::replaceWhenDifferent (Held& held, std::shared_ptr<const GainEventMap> fresh, std::int64_t length)
{
    // An equal map keeps the old pointer, so snapshots built from it stay the same; going from
    // null to null is no change either.
    if (held.map != nullptr && fresh != nullptr && *held.map == *fresh)
        return false;
    if (held.map == nullptr && fresh == nullptr)
        return false;

    held.marks.clear();
    if (fresh != nullptr)
    {
        // An event may run up to half a frame past the last sample.
        held.marks.reserve (fresh->events.size());
        // Events that start at or past the length are dropped and ends past it are clipped: with
        // length 1000, (990, 1010) becomes (990, 1000) and (1000, 1020) is dropped.
        for (const auto& [start, end] : fresh->events)
            if (start < length)
                held.marks.emplace_back (start, std::min (end, length));
    }

    held.map = std::move (fresh);
    return true;
}

bool GainEventMaps::update (const std::shared_ptr<const CleanupFeatures>& features, const CleanToolSettings& plosives,
                            const CleanToolSettings& breaths, const CleanToolSettings& consonants, std::int32_t voice)
{
    if (features == nullptr)
    {
        // Reports a change only when some map was held, so a second null update returns false.
        const auto hadAny = std::any_of (held.begin(), held.end(), [] (const Held& h) { return h.map != nullptr; });
        clear();
        return hadAny;
    }

    const auto length = features->length;
    bool changed = replaceWhenDifferent (held[plosiveSlot], computePlosiveMap (features, plosives, voice), length);
    // The call sits before || changed so every slot is updated even after an earlier slot already
    // changed.
    changed = replaceWhenDifferent (held[breathSlot], computeBreathMap (features, breaths), length) || changed;
    changed = replaceWhenDifferent (held[consonantSlot], computeConsonantMap (features, consonants, voice), length)
              || changed;
    return changed;
}

void GainEventMaps::clear()
{
    for (auto& h : held)
    {
        h.map.reset();
        h.marks.clear();
    }
}

const std::shared_ptr<const GainEventMap>& GainEventMaps::mapOf (std::int32_t cleanToolId) const noexcept
{
    // A static empty pointer gives unknown tools a reference that stays valid after the call
    // returns.
    static const std::shared_ptr<const GainEventMap> none;
    const auto slot = slotOf (cleanToolId);
    return slot < 0 ? none : held[(std::size_t) slot].map;
}

const std::vector<GainEventMaps::Mark>* GainEventMaps::marksOf (std::int32_t cleanToolId) const noexcept
{
    const auto slot = slotOf (cleanToolId);
    if (slot < 0 || held[(std::size_t) slot].map == nullptr)
        return nullptr;
    return &held[(std::size_t) slot].marks;
}

} // namespace vellora
