#include "analysis/SibilanceFeatures.h"

#include "analysis/BiquadSection.h"
#include "analysis/LevelAnalyzer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace vellora
{
namespace
{
constexpr std::int64_t blocksPerChunk = 100;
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

/**
    Helper threads that filter the chunks the calling thread has read, each
    chunk by whichever helper is free. The calling thread waits only for a
    free buffer to read into.
*/
class ChunkWorkers
{
public:
    ChunkWorkers (const ChunkFilter& chunkFilter, std::vector<Chunk>& allChunks, int helpers, int channels,
                  std::int64_t bufferFrames)
        : filter (chunkFilter), chunks (allChunks)
    {
        // Two buffers beyond one per helper: one being read while every helper is busy, one spare.
        for (int i = 0; i < helpers + 2; ++i)
        {
            buffers.emplace_back (channels, bufferFrames);
            free.push_back (&buffers.back());
        }
        for (int i = 0; i < helpers; ++i)
            threads.emplace_back ([this] { work(); });
    }

    ~ChunkWorkers() { finish(); }

    /** Waits for a buffer no helper is using. */
    ChunkBuffers& freeBuffer()
    {
        std::unique_lock<std::mutex> hold (lock);
        freed.wait (hold, [this] { return ! free.empty(); });
        auto* buffer = free.front();
        free.pop_front();
        return *buffer;
    }

    /** Hands the chunk read into the buffer to the helpers. */
    void post (std::size_t chunk, ChunkBuffers& buffer)
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            queue.push_back ({ chunk, &buffer });
        }
        posted.notify_one();
    }

    /** Waits until every posted chunk is filtered and ends the helpers. */
    void finish()
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            closing = true;
        }
        posted.notify_all();
        for (auto& thread : threads)
            if (thread.joinable())
                thread.join();
    }

    /** Drops the chunks not yet taken, then ends the helpers. */
    void abandon()
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            queue.clear();
        }
        finish();
    }

private:
    struct Job
    {
        std::size_t chunk;
        ChunkBuffers* buffer;
    };

    void work()
    {
        for (;;)
        {
            Job job;
            {
                std::unique_lock<std::mutex> hold (lock);
                posted.wait (hold, [this] { return closing || ! queue.empty(); });
                if (queue.empty())
                    return;
                job = queue.front();
                queue.pop_front();
            }

            filter.settleAndFilter (chunks[job.chunk], job.buffer->pointers.data());

            {
                const std::lock_guard<std::mutex> hold (lock);
                free.push_back (job.buffer);
            }
            freed.notify_one();
        }
    }

    const ChunkFilter& filter;
    std::vector<Chunk>& chunks;
    std::deque<ChunkBuffers> buffers;
    std::mutex lock;
    std::condition_variable posted, freed;
    std::deque<ChunkBuffers*> free;
    std::deque<Job> queue;
    bool closing = false;
    std::vector<std::thread> threads;
};
} // namespace

//==============================================================================
SibilanceFeatures computeSibilanceFeatures (const RecordingReader& reader, std::int32_t channels, std::int64_t length,
                                            double sampleRate, std::int32_t blockSize, double aboveHz,
                                            const StopQuery& stop, int helperThreads)
{
    return computeSibilanceFeaturesSettling (reader, channels, length, sampleRate, blockSize, aboveHz, stop, helperThreads, -1);
}

SibilanceFeatures computeSibilanceFeaturesSettling (const RecordingReader& reader, std::int32_t channels, std::int64_t length,
                                                    double sampleRate, std::int32_t blockSize, double aboveHz,
                                                    const StopQuery& stop, int helperThreads, std::int32_t settlingFrames)
{
    // Without a block size no block would ever close.
    if (blockSize < 1)
        return {};

    const int c = std::max (1, channels);
    const std::int64_t block = blockSize;
    const auto chunkFrames = block * blocksPerChunk;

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
    const auto helpers = settle >= 0 && length > chunkFrames ? std::max (0, helperThreads) : 0;
    const auto lead = helpers > 0 ? (std::int32_t) settle : 0;

    std::vector<Chunk> chunks ((std::size_t) ((std::max<std::int64_t> (length, 0) + chunkFrames - 1) / chunkFrames));
    for (std::size_t k = 0; k < chunks.size(); ++k)
    {
        auto& chunk = chunks[k];
        chunk.start = (std::int64_t) k * chunkFrames;
        chunk.frames = (std::int32_t) std::min (chunkFrames, length - chunk.start);
        chunk.lead = (std::int32_t) std::min<std::int64_t> (lead, chunk.start);
    }

    const auto bufferFrames = std::min (chunkFrames, std::max<std::int64_t> (length, 1)) + lead;
    const auto readChunk = [&] (const Chunk& chunk, ChunkBuffers& buffers, std::int32_t withLead)
    {
        reader (chunk.start - withLead, chunk.frames + withLead, buffers.pointers.data(), c);
    };

    if (helpers == 0)
    {
        ChunkBuffers buffers (c, bufferFrames);
        auto filters = fresh;
        for (auto& chunk : chunks)
        {
            if (stop && stop())
                return {};
            readChunk (chunk, buffers, 0);
            chunkFilter.filter (chunk, std::move (filters), buffers.pointers.data(), 0);
            filters = chunk.end;
        }
    }
    else
    {
        ChunkWorkers workers (chunkFilter, chunks, helpers, c, bufferFrames);
        for (std::size_t k = 0; k < chunks.size(); ++k)
        {
            if (stop && stop())
            {
                workers.abandon();
                return {};
            }
            auto& buffers = workers.freeBuffer();
            readChunk (chunks[k], buffers, chunks[k].lead);
            workers.post (k, buffers);
        }
        workers.finish();

        // Chunks whose filters did not settle where the chunk before ended are read and filtered again.
        ChunkBuffers again (c, bufferFrames);
        for (std::size_t k = 1; k < chunks.size(); ++k)
        {
            if (sameState (chunks[k].settled, chunks[k - 1].end))
                continue;
            if (stop && stop())
                return {};
            readChunk (chunks[k], again, 0);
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
