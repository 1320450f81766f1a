#pragma once

#include <cstdint>
#include <memory>
#include <vector>

//==============================================================================
/**
    The frames a spectral stage has worked out, kept by frame index so that
    overlapping blocks, the smoothing neighbourhoods and the reverberation lag
    reuse them: per frame and channel the spectrum and its power, the
    de-reverberated spectrum and its power (when the stage de-reverberates),
    the noise gain's cepstrum and pitch quefrency (when it reduces noise) and
    the finished output frame.

    All of it lives in one block allocated by allocate(), which a stage calls
    while its chain is prepared, never while it plays. A frame that is not
    held takes the place of the one used longest ago once the cache is full;
    find() allocates nothing. Used by one thread at a time.
*/
class SpectralFrameCache
{
public:
    /** What each frame holds. */
    struct Layout
    {
        std::int32_t channels = 1;   /**< Channels per frame. */
        std::int32_t bins = 1025;    /**< K: bins per spectrum. */
        std::int32_t frameSize = 2048; /**< N: samples per output frame. */
        bool dereverb = false;       /**< Keep the de-reverberated spectrum and its power. */
        bool cepstrum = false;       /**< Keep the noise gain's cepstrum and pitch quefrency. */
    };

    /** What a frame has had worked out so far. */
    struct State
    {
        std::int64_t frame = 0;     /**< The frame index held. */
        std::uint64_t lastUse = 0;  /**< Stamp of the last find(). */
        bool dereverbDone = false;
        bool cepstrumDone = false;
        bool outputDone = false;
    };

    SpectralFrameCache() = default;

    /** Makes room for `capacity` frames of the given layout, dropping what was held. */
    void allocate (const Layout& layout, std::int32_t capacity);

    /** True once allocate() has run. */
    bool isAllocated() const noexcept { return storage != nullptr; }

    /** The place of a frame: where it is held, or, when it is not, a place
        claimed for it (the least recently used one once the cache is full)
        with nothing done yet, and `fresh` set. Stamps the frame as just used.
    */
    std::int32_t find (std::int64_t frame, bool& fresh) noexcept;

    /** Frames held. */
    std::int32_t size() const noexcept { return held; }

    /** Frames the cache holds at most. */
    std::int32_t getCapacity() const noexcept { return capacity; }

    State& state (std::int32_t slot) noexcept { return states[(std::size_t) slot]; }

    float* spectrumRe (std::int32_t slot, std::int32_t channel) noexcept { return at (slot, channel, spectrumReAt); }
    float* spectrumIm (std::int32_t slot, std::int32_t channel) noexcept { return at (slot, channel, spectrumImAt); }
    float* power (std::int32_t slot, std::int32_t channel) noexcept { return at (slot, channel, powerAt); }
    float* reverbRe (std::int32_t slot, std::int32_t channel) noexcept { return at (slot, channel, reverbReAt); }
    float* reverbIm (std::int32_t slot, std::int32_t channel) noexcept { return at (slot, channel, reverbImAt); }
    float* reverbPower (std::int32_t slot, std::int32_t channel) noexcept { return at (slot, channel, reverbPowerAt); }
    float* cepstrum (std::int32_t slot, std::int32_t channel) noexcept { return at (slot, channel, cepstrumAt); }
    float* output (std::int32_t slot, std::int32_t channel) noexcept { return at (slot, channel, outputAt); }
    std::int32_t& pitchQuefrency (std::int32_t slot, std::int32_t channel) noexcept
    {
        return pitches[(std::size_t) slot * (std::size_t) layout.channels + (std::size_t) channel];
    }

    /** Bytes of frame data allocated. */
    std::size_t bytesAllocated() const noexcept { return storageFloats * sizeof (float); }

private:
    float* at (std::int32_t slot, std::int32_t channel, std::size_t offset) noexcept
    {
        return storage.get() + ((std::size_t) slot * (std::size_t) layout.channels + (std::size_t) channel) * channelFloats
             + offset;
    }

    std::int32_t lookUp (std::int64_t frame) const noexcept;
    void insert (std::int64_t frame, std::int32_t slot) noexcept;
    void remove (std::int64_t frame) noexcept;
    std::size_t home (std::int64_t frame) const noexcept;

    Layout layout;
    std::int32_t capacity = 0, held = 0;
    std::uint64_t clock = 0;
    std::size_t channelFloats = 0, storageFloats = 0;
    std::size_t spectrumReAt = 0, spectrumImAt = 0, powerAt = 0, reverbReAt = 0, reverbImAt = 0, reverbPowerAt = 0,
                cepstrumAt = 0, outputAt = 0;
    std::unique_ptr<float[]> storage;
    std::vector<State> states;
    std::vector<std::int32_t> pitches;

    // Frame index to place, by open addressing with linear probing.
    struct Entry
    {
        std::int64_t frame = 0;
        std::int32_t slot = -1; // -1: empty
    };
    std::vector<Entry> table;
    std::size_t tableMask = 0;
    int tableBits = 0;
};
