#include "analysis/SibilanceFeatures.h"

#include "analysis/BiquadSection.h"
#include "analysis/LevelAnalyzer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <atomic>
#include <cstring>
#include <thread>
#include <utility>

namespace vellora
{
namespace
{
constexpr std::int64_t blocksPerChunk = 100;
// The most samples (frames times channels) of a chunk: a wider recording is
// read in chunks of fewer blocks, on one thread (see below).
constexpr std::int64_t mostChunkSamples = std::int64_t { 1 } << 20;
constexpr float quietestLevel = 1e-5f; // at or below this a block reads as silence

// A filter started from rest this many bits' worth of decay before a chunk
// has, in practice, forgotten where it started: its state at the chunk is
// the one the filter running since the beginning has there.
constexpr double settlingBits = 96.0;
constexpr std::int32_t settlingMargin = 64; // samples, for the cascade's slower start

/** A damaged sample (NaN or infinite) is measured as silence. */
inline float finiteOrZero (float x) noexcept
{
    return std::abs (x) <= FLT_MAX ? x : 0.0f;
}

/** The block's level as the level analysis writes it: the RMS rounded to
    float first, then its logarithm in float.
*/
float blockLevel (double sum, std::int64_t count, int channels) noexcept
{
    const auto rms = static_cast<float> (std::sqrt (sum / (double) std::max<std::int64_t> (1, count * channels)));
    return rms > quietestLevel ? 20.0f * std::log10 (rms) : LevelAnalyzer::silenceDb;
}

/** The fourth-order high-pass of one channel. */
struct ChannelFilter
{
    BiquadSection first, second;

    float process (float x) noexcept { return second.process (first.process (x)); }
};

using FilterStates = std::vector<ChannelFilter>;

/** True when both sets of filters hold the same state, bit for bit: from
    there on they give the same output for the same input. */
bool sameState (const FilterStates& a, const FilterStates& b) noexcept
{
    const auto same = [] (float x, float y) { return std::memcmp (&x, &y, sizeof x) == 0; };
    for (std::size_t c = 0; c < a.size(); ++c)
        if (! same (a[c].first.s1, b[c].first.s1) || ! same (a[c].first.s2, b[c].first.s2)
            || ! same (a[c].second.s1, b[c].second.s1) || ! same (a[c].second.s2, b[c].second.s2))
            return false;
    return true;
}

/** Samples before a chunk after which a filter started from rest holds the
    state of one that ran all along; -1 when that takes longer than `limit`.
*/
std::int32_t settlingFramesFor (const ChannelFilter& filter, std::int64_t limit)
{
    // Both sections have complex poles at radius sqrt(a2); the slower one decides.
    const auto radius = std::sqrt ((double) std::max (filter.first.a2, filter.second.a2));
    if (! (radius > 0.0 && radius < 1.0))
        return -1;
    const auto frames = std::ceil (settlingBits * std::log (2.0) / -std::log (radius)) + settlingMargin;
    return frames <= (double) limit ? (std::int32_t) frames : -1;
}

//==============================================================================
/** One chunk of whole level blocks: its samples with the `lead` samples
    before it, and what filtering it gave. */
struct Chunk
{
    std::int64_t start = 0;
    std::int32_t frames = 0, lead = 0;
    FilterStates settled, end; // the filters' state at the chunk's start and end
    std::vector<float> levels;
};

/**
    Filters chunks and measures their blocks. The level of a block is the
    RMS of the filtered samples of all channels, added up sample by sample
    and channel by channel in the order the level analysis adds them.
*/
class ChunkFilter
{
public:
    ChunkFilter (const FilterStates& designed, std::int32_t channelCount, std::int64_t blockFrames)
        : fresh (designed), channels (channelCount), block (blockFrames)
    {
    }

    /** Runs filters started from rest over the lead, notes their state at
        the chunk's start, then filters the chunk.
    */
    void settleAndFilter (Chunk& chunk, const float* const* samples) const
    {
        auto filters = fresh;
        for (std::int32_t i = 0; i < chunk.lead; ++i)
            for (int ch = 0; ch < channels; ++ch)
                filters[(std::size_t) ch].process (finiteOrZero (samples[ch][i]));
        chunk.settled = filters;
        filter (chunk, filters, samples, chunk.lead);
    }

    /** Filters the chunk from the given state (its lead is not used). */
    void filter (Chunk& chunk, FilterStates filters, const float* const* samples, std::int32_t from) const
    {
        chunk.levels.clear();
        double sum = 0.0;
        std::int64_t count = 0;
        for (std::int32_t i = from; i < from + chunk.frames; ++i)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                const float u = filters[(std::size_t) ch].process (finiteOrZero (samples[ch][i]));
                sum += static_cast<double> (u) * u;
            }

            if (++count >= block)
            {
                chunk.levels.push_back (blockLevel (sum, count, channels));
                sum = 0.0;
                count = 0;
            }
        }
        // Only the recording's last chunk ends inside a block.
        if (count > 0)
            chunk.levels.push_back (blockLevel (sum, count, channels));
        chunk.end = std::move (filters);
    }

private:
    const FilterStates fresh;
    const int channels;
    const std::int64_t block;
};

//==============================================================================
/** Channel buffers for one chunk with its lead. */
struct ChunkBuffers
{
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;

    ChunkBuffers (int channels, std::int64_t frames)
        : data ((std::size_t) channels, std::vector<float> ((std::size_t) frames)), pointers ((std::size_t) channels)
    {
        for (std::size_t c = 0; c < data.size(); ++c)
            pointers[c] = data[c].data();
    }
};
} // namespace

//==============================================================================
SibilanceFeatures computeSibilanceFeatures (const RecordingReader& reader, std::int32_t channels, std::int64_t length,
                                            double sampleRate, std::int32_t blockSize, double aboveHz,
                                            const StopQuery& stop)
{
    return computeSibilanceFeatures (std::span (&reader, 1), channels, length, sampleRate, blockSize, aboveHz, stop);
}

SibilanceFeatures computeSibilanceFeatures (std::span<const RecordingReader> readers, std::int32_t channels,
                                            std::int64_t length, double sampleRate, std::int32_t blockSize,
                                            double aboveHz, const StopQuery& stop)
{
    return computeSibilanceFeaturesSettling (readers, channels, length, sampleRate, blockSize, aboveHz, stop, -1);
}

SibilanceFeatures computeSibilanceFeaturesSettling (std::span<const RecordingReader> readers, std::int32_t channels,
                                                    std::int64_t length, double sampleRate, std::int32_t blockSize,
                                                    double aboveHz, const StopQuery& stop, std::int32_t settlingFrames)
{
    // Without a block size no block would ever close.
    if (blockSize < 1 || readers.empty())
        return {};

    const int c = std::max (1, channels);
    const std::int64_t block = blockSize;

    // Every thread holds a chunk of every channel, and every chunk the state
    // of every channel's filter: a wide recording is read in chunks of fewer
    // blocks (one at least) on this thread alone, each chunk handing its
    // state on to the next, so what is held does not grow with its length.
    const auto wide = (std::int64_t) c * block * blocksPerChunk > mostChunkSamples;
    const auto chunkFrames = wide ? block * std::max<std::int64_t> (1, readBlockFrames (block, c) / block) : block * blocksPerChunk;

    ChannelFilter designed;
    designButterworthSection (designed.first, sampleRate, aboveHz, butterworthQ1);
    designButterworthSection (designed.second, sampleRate, aboveHz, butterworthQ2);
    const FilterStates fresh ((std::size_t) c, designed);
    const ChunkFilter chunkFilter (fresh, c, block);

    // Chunks are filtered side by side from filters that settle on the
    // samples just before them. Where a settled state is not exactly the one
    // the chunk before ended with, the chunk is filtered again from that
    // state: the levels are those of one filter run through the recording.
    const auto settle = settlingFrames >= 0 ? std::min<std::int64_t> (settlingFrames, chunkFrames)
                                            : settlingFramesFor (designed, chunkFrames);
    const auto threads = ! wide && settle >= 0 && length > chunkFrames ? readers.size() : std::size_t { 1 };
    const auto lead = threads > 1 ? (std::int32_t) settle : 0;

    std::vector<Chunk> chunks ((std::size_t) ((std::max<std::int64_t> (length, 0) + chunkFrames - 1) / chunkFrames));
    for (std::size_t k = 0; k < chunks.size(); ++k)
    {
        auto& chunk = chunks[k];
        chunk.start = (std::int64_t) k * chunkFrames;
        chunk.frames = (std::int32_t) std::min (chunkFrames, length - chunk.start);
        chunk.lead = (std::int32_t) std::min<std::int64_t> (lead, chunk.start);
    }

    const auto bufferFrames = std::min (chunkFrames, std::max<std::int64_t> (length, 1)) + lead;
    const auto readChunk = [&] (const RecordingReader& reader, const Chunk& chunk, ChunkBuffers& buffers, std::int32_t withLead)
    {
        reader (chunk.start - withLead, chunk.frames + withLead, buffers.pointers.data(), c);
    };

    if (threads == 1)
    {
        ChunkBuffers buffers (c, bufferFrames);
        auto filters = fresh;
        for (auto& chunk : chunks)
        {
            if (stop && stop())
                return {};
            readChunk (readers[0], chunk, buffers, 0);
            chunkFilter.filter (chunk, std::move (filters), buffers.pointers.data(), 0);
            filters = std::exchange (chunk.end, {});
        }
    }
    else
    {
        // Each thread takes the next chunk nobody has taken, reads it with
        // its own reader and filters it. Only the calling thread asks the
        // stop query; the others see its answer before their next chunk.
        // The helpers may take every chunk before the calling thread gets
        // one, so it asks once before they start and once after they end.
        if (stop && stop())
            return {};
        std::atomic<std::size_t> next { 0 };
        std::atomic<bool> stopped { false };
        const auto work = [&] (std::size_t reader, bool asks)
        {
            ChunkBuffers buffers (c, bufferFrames);
            for (auto k = next++; k < chunks.size(); k = next++)
            {
                if (asks && stop && stop())
                    stopped = true;
                if (stopped)
                    return;
                readChunk (readers[reader], chunks[k], buffers, chunks[k].lead);
                chunkFilter.settleAndFilter (chunks[k], buffers.pointers.data());
            }
        };
        std::vector<std::thread> helpers;
        for (std::size_t t = 1; t < threads; ++t)
            helpers.emplace_back (work, t, false);
        work (0, true);
        for (auto& helper : helpers)
            helper.join();
        if (stopped || (stop && stop()))
            return {};

        // Chunks whose filters did not settle where the chunk before ended are read and filtered again.
        ChunkBuffers again (c, bufferFrames);
        for (std::size_t k = 1; k < chunks.size(); ++k)
        {
            if (sameState (chunks[k].settled, chunks[k - 1].end))
                continue;
            if (stop && stop())
                return {};
            readChunk (readers[0], chunks[k], again, 0);
            chunkFilter.filter (chunks[k], chunks[k - 1].end, again.pointers.data(), 0);
        }
    }

    SibilanceFeatures levels;
    levels.reserve (chunks.size() * (std::size_t) blocksPerChunk);
    for (const auto& chunk : chunks)
        levels.insert (levels.end(), chunk.levels.begin(), chunk.levels.end());
    return levels;
}

} // namespace vellora
