#pragma once

#include "analysis/SibilanceMap.h"
#include "model/SibilanceSettings.h"
#include "render/BlockReader.h"
#include "render/PartReach.h"
#include "render/TapDotProduct.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

//==============================================================================
/**
    The de-essing stage of the render chain: splits the sound at the Above
    frequency into a low band (a linear-phase low-pass) and the rest, and
    turns only the rest down by the reduction the sibilance map gives each
    level block, interpolated between block centres. Wherever the reduction is
    zero the sound passes bit for bit.

    Listened to, it plays only the marked sibilants, faded in over the level
    block before each and out over the one after: turned down while the tool
    is on, as recorded while it is off. Everything else is silent.

    The centred low-pass needs the input half a filter length ahead of and
    behind each output sample. Two cache slots keep that context, so that two
    streams of consecutive blocks each read every input sample once; a block
    that continues neither takes over the slot used least recently.

    The constructor designs the filter; prepare() sizes the caches for the
    largest block. After that process() never allocates or locks: the caches
    slide by an offset and move their contents back to the front only when
    they run out of room. One thread at a time; the map is shared read-only.
    Not copyable: the next stage refers to it.
*/
class DeEssStage
{
public:
    /** @param input       reads the stage before; must outlive this object
        @param sampleRate  the recording's rate in Hz
        @param channels    the chain's channel count (values below 1 count as 1)
        @param length      the recording's length in samples; context outside [0, length) reads as 0
        @param map         the marked sibilants; may be null
        @param settings    of which `on` (already cleared by the chain when a tool before this one is listened to) and `aboveHz` are read
        @param listen      only the marked sibilants are heard
    */
    DeEssStage (BlockReader input, double sampleRate, std::int32_t channels, std::int64_t length,
                std::shared_ptr<const vellora::SibilanceMap> map, const SibilanceSettings& settings, bool listen);

    /** Sizes the caches for blocks of up to maxBlockFrames frames, so that
        process() does not allocate. A larger block is processed in pieces.
    */
    void prepare (std::int32_t maxBlockFrames);

    /** Fills min(channels, numChannels) output channels with the stage's
        output for [start, start + count).
    */
    void process (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numChannels);

    /** The same as process(), so that the stage can serve as the next stage's reader. */
    void operator() (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numChannels)
    {
        process (start, count, output, numChannels);
    }

    /** True when the stage changes anything: on or listened to, with at least one marked sibilant. */
    bool isActive() const noexcept { return active; }

    /** Needs nothing read before a position (see PartReach): each sample comes from the input half a filter around it, which a block that continues no slot reads afresh, and the map's reduction there. */
    PartReach partReach() const noexcept { return 0; }

    /** Half the low-pass's length; 0 when inactive. */
    std::int32_t getHalfLength() const noexcept { return half; }

    /** The low-pass's 2 x half + 1 taps, normalised to a gain of 1 at 0 Hz; empty when inactive. */
    const std::vector<float>& getTaps() const noexcept { return taps; }

    /** The corner of the low-pass for an Above frequency: 0.4 x rate above
        that, else at least 1000 Hz.
    */
    static double cutoffFor (double aboveHz, double sampleRate) noexcept;

    /** Half the length of the low-pass at a rate: Kaiser's estimate for
        60 dB over a 1000 Hz transition, halved, at least 8.
    */
    static std::int32_t halfLengthFor (double sampleRate) noexcept;

    /** The gain of the band above Above at a position, 1 where nothing is turned down. */
    float gainAt (std::int64_t position) const noexcept;

private:
    struct Slot
    {
        std::int64_t lastEnd = -1;    // the end of the last block served from the slot
        std::int64_t cacheStart = 0;  // the cache holds [cacheStart, cacheEnd)
        std::int64_t cacheEnd = 0;
        std::int64_t stamp = 0;       // when the slot was last used
        std::int32_t offset = 0;      // where cacheStart sits in the buffers
        std::vector<std::vector<float>> buffers;
    };

    void designFilter (double sampleRate, double aboveHz);
    void reserve (std::int32_t blockFrames);
    void processPiece (std::int64_t start, std::int32_t count, float* const* output, std::int32_t n);
    Slot& slotFor (std::int64_t start);
    void fillCache (Slot& slot, std::int64_t from, std::int64_t to);
    float envelopeAt (std::int64_t position) const noexcept;

    BlockReader input;
    std::shared_ptr<const vellora::SibilanceMap> map;
    std::int32_t channels;
    std::int64_t length;
    bool listen, on, active = false;
    std::int32_t half = 0;
    std::vector<float> taps;          // 2 x half + 1
    std::vector<float> paddedTaps;    // the same, padded with zeros to whole granules
    std::array<Slot, 2> slots;
    std::int64_t stampCounter = 0;
    std::vector<float*> readPointers, pieceOutputs;
    std::int32_t blockCapacity = 0;   // the largest piece the caches hold room for
    std::vector<float> gains, envelope; // per output sample of a piece
    TapDotProduct dot;

    DeEssStage (const DeEssStage&) = delete;
    DeEssStage& operator= (const DeEssStage&) = delete;
};
