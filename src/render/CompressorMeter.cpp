/*
 * Computes the detector block length, and passes meter entries from the writing render thread to
 * the reading view through a fixed table with no lock. Each slot's index store publishes the two
 * values stored before it.
 */
#include "render/CompressorMeter.h"

#include <algorithm>
#include <cmath>

namespace vellora
{
namespace
{
constexpr std::int32_t shortestBlock = 8;
constexpr double blockSeconds = 0.001;
} // namespace

std::int32_t compressorBlockLength (double sampleRate) noexcept
{
    // Also catches NaN, which fails every comparison.
    if (! (sampleRate > 0.0))
        return shortestBlock;
    // Examples: 48000 Hz gives 48, 44100 gives 44, and 4000 gives 4, raised to 8.
    return std::max (shortestBlock, (std::int32_t) std::lround (blockSeconds * sampleRate));
}

std::int32_t CompressorMeter::getSamplesPerEntry() const noexcept
{
    return std::max<std::int32_t> (1, slotSamples.load());
}

void CompressorMeter::write (std::int64_t block, float levelDb, float gainDb) noexcept
{
    auto& slot = slots[(std::size_t) slotOf (block)];
    slot.slotLevelDb.store (levelDb, std::memory_order_relaxed);
    slot.slotGainDb.store (gainDb, std::memory_order_relaxed);
    slot.slotPosition.store (block, std::memory_order_release);
}

CompressorMeter::Reading CompressorMeter::read (std::int64_t block) const noexcept
{
    Reading reading;
    const auto& slot = slots[(std::size_t) slotOf (block)];

    // A mismatch means the slot is empty, or holds an older or newer block that shares the slot.
    if (block < 0 || slot.slotPosition.load (std::memory_order_acquire) != block)
        return reading;

    reading.found = true;
    reading.levelDb = slot.slotLevelDb.load (std::memory_order_relaxed);
    reading.gainDb = slot.slotGainDb.load (std::memory_order_relaxed);
    return reading;
}

CompressorMeter::Reading CompressorMeter::readInterval (std::int64_t startSample, std::int64_t endSample) const noexcept
{
    Reading combined;
    const auto hop = (std::int64_t) getSamplesPerEntry();

    // Example with hop 48 over [100, 200): p 100, 148 and 196 read blocks 2, 3 and 4.
    for (auto p = std::max<std::int64_t> (0, startSample); p < endSample; p += hop)
    {
        const auto entry = read (p / hop);
        if (! entry.found)
            continue;

        combined.levelDb = std::max (combined.levelDb, entry.levelDb);
        if (! combined.found || std::abs (entry.gainDb) > std::abs (combined.gainDb))
            combined.gainDb = entry.gainDb;
        combined.found = true;
    }

    return combined;
}
} // namespace vellora
