#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace vellora
{
//==============================================================================
/**
    What the compressor did, block by block, for its display: the level its
    detector saw and the gain change it applied, kept for the last 16,384
    detector blocks (about 16 s at one block per millisecond).

    The compressor stage of a render chain writes it on whatever thread pulls
    that chain (a read-ahead thread while playing, a job or export thread
    otherwise); the compressor view reads it on the message thread. There is
    no lock: an entry for block k lives in slot k mod 16,384, its two values
    are stored before the block index is published with release ordering, and
    a reader counts a slot only when the index it loads (with acquire
    ordering) is the block it asks for. A reader may meet a slot while a newer
    block overwrites it and get that block's values; the view accepts that.

    Writing is three stores and never allocates or waits. The main window
    makes one meter, shares it with every render settings snapshot and the
    compressor view, and never replaces or clears it. Not copyable.
*/
struct CompressorMeter
{
    /** Number of slots: blocks are kept this long before their slot is reused. */
    static constexpr int numSlots = 16384;

    /** Samples per entry before any compressor stage was built (1 ms at 48 kHz). */
    static constexpr std::int32_t defaultSamplesPerEntry = 48;

    /** The quietest level a combined reading starts from, dB. */
    static constexpr float floorDb = -120.0f;

    /** One detector block's entry. */
    struct Slot
    {
        std::atomic<std::int64_t> slotPosition { -1 }; /**< The block held; -1 while empty. */
        std::atomic<float> slotLevelDb { 0.0f };       /**< Detector level in that block, dB. */
        std::atomic<float> slotGainDb { 0.0f };        /**< Smoothed gain change there, dB (below 0 turning down). */
    };

    /** A reading of one or more blocks. */
    struct Reading
    {
        bool found = false;       /**< At least one block of the interval is still held. */
        float levelDb = floorDb;  /**< The largest detector level among them, dB. */
        float gainDb = 0.0f;      /**< The gain change of largest magnitude among them, dB. */
    };

    CompressorMeter() = default;

    /** The slot of a block: its index modulo numSlots, as a non-negative remainder. */
    static int slotOf (std::int64_t block) noexcept
    {
        const auto r = (int) (block % numSlots);
        return r < 0 ? r + numSlots : r;
    }

    /** A compressor stage was built: its detector block length in samples (at least 1). */
    void setSamplesPerEntry (std::int32_t samples) noexcept { slotSamples.store (samples); }

    /** The detector block length last set, at least 1. */
    std::int32_t getSamplesPerEntry() const noexcept;

    /** Records one detector block (audio or job thread; never waits).
        @param block     the block's index on the chain's timeline (its start / block length)
        @param levelDb   the detector level in dB
        @param gainDb    the smoothed gain change in dB
    */
    void write (std::int64_t block, float levelDb, float gainDb) noexcept;

    /** The entry of one block, when its slot still holds it. */
    Reading read (std::int64_t block) const noexcept;

    /** Combines the blocks that start within [startSample, endSample) of the
        chain's timeline, stepping by the block length: the largest level, and
        the gain change of largest magnitude (the first one found unless a
        later one is strictly larger). Negative positions are skipped.
    */
    Reading readInterval (std::int64_t startSample, std::int64_t endSample) const noexcept;

    std::array<Slot, numSlots> slots;                           /**< The table, indexed by slotOf. */
    std::atomic<std::int32_t> slotSamples { defaultSamplesPerEntry }; /**< Samples per entry. */

    CompressorMeter (const CompressorMeter&) = delete;
    CompressorMeter& operator= (const CompressorMeter&) = delete;
};

/** The detector block length of a compressor stage at a sample rate:
    max(8, round(0.001 x rate)) samples.
*/
std::int32_t compressorBlockLength (double sampleRate) noexcept;
} // namespace vellora
