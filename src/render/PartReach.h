#pragma once

#include <cstdint>
#include <optional>

//==============================================================================
/**
    What a stage of the render chain states about being rendered in parts:
    how many frames before a position it must have been read through, in
    order, for its output at that position to be the same as when it was read
    from the start, bit for bit.

    0 for a stage whose output at a position depends on nothing it was asked
    before: it works each sample out afresh from the input around it (and
    reads that input again after a jump). A positive count for a stage that
    carries a running state which forgets what came before after that many
    frames. No value (std::nullopt) for a stage whose state never forgets,
    such as a running random sequence: what it renders depends on everything
    before, so it is read from the start, in one run.

    Along a chain the reaches add up: a stage that needs n frames of its input
    read in order needs n frames more of what feeds that input.
*/
using PartReach = std::optional<std::int64_t>;

/** The reach of two stages one after the other: the sum, or none when either has none. */
inline PartReach followedBy (PartReach before, PartReach after) noexcept
{
    if (! before.has_value() || ! after.has_value())
        return std::nullopt;
    return *before + *after;
}
