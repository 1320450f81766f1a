/*
 * Keeps a fixed number of frame slots in one float block and maps frame indices to slots through
 * an open-addressed hash table with linear probing. allocate() works out where each field sits
 * inside a channel's region and sizes the block, the states, the pitches and the table. After
 * that, find() is the only call that changes the table. It looks the frame up, and on a miss it
 * takes the next unused slot or the slot with the oldest stamp. In the second case it removes the
 * old frame's key before inserting the new one.
 */
#include "render/SpectralFrameCache.h"

#include <bit>

void SpectralFrameCache::allocate (const Layout& newLayout, std::int32_t newCapacity)
{
    layout = newLayout;
    // A capacity of zero or below becomes 1, so a slot can always be claimed.
    capacity = std::max<std::int32_t> (newCapacity, 1);
    held = 0;
    clock = 0;

    // Offsets within one channel's region, in floats. For example, with K = 1025, N = 2048 and
    // neither option set: re 0, im 1025, power 2050, output 3075, channelFloats 5123. A field
    // whose option is off keeps offset 0, the start of the region.
    const auto k = (std::size_t) layout.bins;
    std::size_t offset = 0;
    const auto take = [&offset] (std::size_t floats)
    {
        const auto at = offset;
        offset += floats;
        return at;
    };
    spectrumReAt = take (k);
    spectrumImAt = take (k);
    powerAt = take (k);
    reverbReAt = layout.dereverb ? take (k) : 0;
    reverbImAt = layout.dereverb ? take (k) : 0;
    reverbPowerAt = layout.dereverb ? take (k) : 0;
    cepstrumAt = layout.cepstrum ? take (k) : 0;
    outputAt = take ((std::size_t) layout.frameSize);
    channelFloats = offset;

    // The block holds slots × channels × channelFloats floats and is left uninitialised, so each
    // field must be written before it is read; the Done flags of State track which fields hold a
    // result.
    storageFloats = channelFloats * (std::size_t) layout.channels * (std::size_t) capacity;
    storage = std::make_unique_for_overwrite<float[]> (storageFloats);
    states.assign ((std::size_t) capacity, State {});
    pitches.assign ((std::size_t) capacity * (std::size_t) layout.channels, -1);

    // At least three entries per slot, rounded up to a power of two, so the table is never more
    // than a third full and every probe meets an empty entry. For example, capacity 161 gives 483,
    // then 512 entries, mask 511 and 9 bits.
    const auto entries = std::bit_ceil ((std::size_t) capacity * 3);
    table.assign (entries, Entry {});
    tableMask = entries - 1;
    tableBits = std::countr_zero (entries);
}

std::size_t SpectralFrameCache::home (std::int64_t frame) const noexcept
{
    // Multiplies the frame index and keeps the top tableBits bits, an index in [0, entries). The
    // guard avoids a shift by 64.
    const auto mixed = (std::uint64_t) frame * 0x9E3779B97F4A7C15ull;
    return tableBits == 0 ? 0 : (std::size_t) (mixed >> (64 - tableBits));
}

std::int32_t SpectralFrameCache::lookUp (std::int64_t frame) const noexcept
{
    // Probes from the home entry until it reaches an empty entry (a miss) or the frame (a hit);
    // the loop ends because the table always has empty entries.
    for (auto i = home (frame);; i = (i + 1) & tableMask)
    {
        const auto& entry = table[i];
        if (entry.slot < 0)
            return -1;
        if (entry.frame == frame)
            return entry.slot;
    }
}

void SpectralFrameCache::insert (std::int64_t frame, std::int32_t slot) noexcept
{
    auto i = home (frame);
    // The frame must not be in the table already; find() calls this only after lookUp() missed.
    while (table[i].slot >= 0)
        i = (i + 1) & tableMask;
    table[i] = { frame, slot };
}

void SpectralFrameCache::remove (std::int64_t frame) noexcept
{
    auto i = home (frame);
    while (table[i].slot >= 0 && table[i].frame != frame)
        i = (i + 1) & tableMask;
    if (table[i].slot < 0)
        return;

    // Close the gap: move back every later entry of the run that would no
    // longer be found past it.
    table[i].slot = -1;
    // Walks the run after the hole at i. An entry whose home lies cyclically in (i, j] is still
    // found and stays; any other entry moves into the hole, and its old place becomes the hole.
    // For example, with i = 5 and j = 7, home 6 stays and home 4 moves to 5.
    for (auto j = (i + 1) & tableMask; table[j].slot >= 0; j = (j + 1) & tableMask)
    {
        const auto h = home (table[j].frame);
        // The second form covers a run that has wrapped past the table's end (j < i).
        const bool reachable = i <= j ? (h > i && h <= j) : (h > i || h <= j);
        if (! reachable)
        {
            table[i] = table[j];
            table[j].slot = -1;
            i = j;
        }
    }
}

std::int32_t SpectralFrameCache::find (std::int64_t frame, bool& fresh) noexcept
{
    // The clock advances on hits too, so the stamps order every use.
    ++clock;
    auto slot = lookUp (frame);
    fresh = slot < 0;
    if (! fresh)
    {
        states[(std::size_t) slot].lastUse = clock;
        return slot;
    }

    // Slots are handed out 0, 1, 2 … until the cache is full.
    if (held < capacity)
    {
        slot = held++;
    }
    else
    {
        // The oldest stamp wins; on a tie the lowest slot is taken.
        slot = 0;
        for (std::int32_t s = 1; s < capacity; ++s)
            if (states[(std::size_t) s].lastUse < states[(std::size_t) slot].lastUse)
                slot = s;
        remove (states[(std::size_t) slot].frame);
    }

    insert (frame, slot);
    // All Done flags go false, so every step is worked out again; the slot's floats still hold the
    // evicted frame's data until then.
    states[(std::size_t) slot] = { frame, clock, false, false, false };
    return slot;
}
