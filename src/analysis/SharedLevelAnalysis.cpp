#include "analysis/SharedLevelAnalysis.h"

#include "analysis/Sse2.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace vellora
{
namespace
{
constexpr int reach = TruePeakMeter::lookAhead; // samples the meter looks at on either side of a candidate
// Samples held before a chunk's first frame (the end of the chunk before, or
// silence) and after its last (the start of the next, or silence).
constexpr int heldBefore = reach + 1;
constexpr int heldAfter = reach + 1;

/** The level analysis measures a damaged sample (NaN or infinite) as silence. */
inline float finiteOrZero (float x) noexcept
{
    return std::abs (x) <= FLT_MAX ? x : 0.0f;
}

/** The per-block reference of the true-peak search over one chunk's level blocks.
    The search asks about positions in order, so the block of the last one asked
    saves a division. */
struct ChunkPeaks
{
    float* peaks;
    std::int64_t start;
    int blockSize;
    int blockStart = 0, block = 0; // offset of the level block last asked about, and its index

    float& at (std::int64_t position) noexcept
    {
        const auto offset = static_cast<int> (position - start);
        if (offset < blockStart || offset - blockStart >= blockSize)
        {
            block = offset / blockSize;
            blockStart = block * blockSize;
        }
        return peaks[block];
    }
    float get (std::int64_t position) noexcept { return at (position); }
    void note (std::int64_t position, float peak) noexcept
    {
        float& noted = at (position);
        noted = std::max (noted, peak);
    }
};

/** Whole level blocks, about chunkFramesWanted / pairs frames, and never fewer
    frames than the meter looks beyond a chunk's end (the next chunk must hold them). */
int chunkFramesFor (int blockSize, int pairs) noexcept
{
    const int wanted = SharedLevelAnalysis::chunkFramesWanted / std::max (1, blockSize * pairs);
    const int fewest = (heldAfter + blockSize - 1) / blockSize;
    return std::max ({ 1, wanted, fewest }) * blockSize;
}

/** Chunks held at once: as many as take mostHeldBytes, within the fewest and the most. */
int chunksHeldFor (int channels, int pairs, int chunkFrames) noexcept
{
    const auto frames = static_cast<std::int64_t> (chunkFrames);
    auto bytes = static_cast<std::int64_t> (channels) * (heldBefore + frames + heldAfter) * static_cast<std::int64_t> (sizeof (float));
    if (pairs > 1) // the kept filter outputs (see sumsStraight)
        bytes += static_cast<std::int64_t> (pairs) * frames * static_cast<std::int64_t> (4 * sizeof (float) + 2 * sizeof (double));
    return static_cast<int> (std::clamp<std::int64_t> (SharedLevelAnalysis::mostHeldBytes / std::max<std::int64_t> (1, bytes),
                                                       SharedLevelAnalysis::fewestChunksHeld, SharedLevelAnalysis::chunksHeld));
}
} // namespace

//==============================================================================
struct SharedLevelAnalysis::Chunk
{
    /** A level block's peaks (linear) and sums of squares of the single precision high-passes. */
    struct SingleSums
    {
        float raw = 0.0f, highPassed = 0.0f;
        double sumH = 0.0, sumU = 0.0;
    };

    std::int64_t index = -1; // the chunk held here
    std::int64_t start = 0;  // position of its first frame
    int frames = 0;
    bool last = false;

    // Progress, under the lock.
    bool nextHeadThere = false; // the next chunk's first samples are held after this one's (or it is the last)
    int filtersDone = 0;
    bool peaksTaken = false, peaksDone = false, closingTaken = false, closingDone = false;

    std::vector<std::vector<float>> samples;   // per channel: heldBefore, the frames, heldAfter; finite
    std::vector<float*> framePointers;         // per channel: the first frame
    std::vector<const float*> heldPointers;    // per channel: the first sample held
    std::vector<std::vector<float>> singles;   // per pair, per frame: cutoff of both, then 4.5 kHz of both
    std::vector<std::vector<double>> kSquares; // per pair, per frame: squared K-weighted sample of both
    std::vector<float> peaks;                  // per level block: linear true peak
    // Mono and stereo: per level block, what the filter pieces summed straight
    // away instead of keeping their outputs (see filterSingles).
    std::vector<SingleSums> singleSums;
    std::vector<double> kSums;
    std::vector<LevelAnalyzer::BlockFigures> figures; // per level block

    int blocks (int blockSize) const noexcept { return (frames + blockSize - 1) / blockSize; }
};

//==============================================================================
SharedLevelAnalysis::SharedLevelAnalysis (LevelAnalyzer& prepared, int helpers)
    : analyser (prepared),
      channels (static_cast<int> (prepared.filters.size())),
      pairs ((channels + 1) / 2),
      blockSize (prepared.blockSize),
      chunkFrames (chunkFramesFor (prepared.blockSize, pairs)),
      held (chunksHeldFor (channels, pairs, chunkFrames))
{
    const auto frames = static_cast<std::size_t> (chunkFrames);
    const auto blocks = frames / static_cast<std::size_t> (blockSize);
    for (int i = 0; i < held; ++i)
    {
        auto chunk = std::make_unique<Chunk>();
        chunk->samples.assign (static_cast<std::size_t> (channels), std::vector<float> (heldBefore + frames + heldAfter, 0.0f));
        for (auto& s : chunk->samples)
        {
            chunk->framePointers.push_back (s.data() + heldBefore);
            chunk->heldPointers.push_back (s.data());
        }
        if (! sumsStraight())
        {
            chunk->singles.assign (static_cast<std::size_t> (pairs), std::vector<float> (4 * frames));
            chunk->kSquares.assign (static_cast<std::size_t> (pairs), std::vector<double> (2 * frames));
        }
        chunk->peaks.resize (blocks);
        chunk->singleSums.resize (blocks);
        chunk->kSums.resize (blocks);
        chunk->figures.resize (blocks);
        chunks.push_back (std::move (chunk));
    }
    writePointers.resize (static_cast<std::size_t> (channels));
    filterNext.assign (static_cast<std::size_t> (2 * pairs), 0);
    filterBusy.assign (static_cast<std::size_t> (2 * pairs), 0);

    for (int i = 0; i < std::max (1, helpers); ++i)
        threads.emplace_back ([this] { helperLoop(); });
}

SharedLevelAnalysis::~SharedLevelAnalysis()
{
    {
        const std::lock_guard<std::mutex> l (lock);
        quitting = true;
    }
    workReady.notify_all();
    for (auto& t : threads)
        t.join();
}

//==============================================================================
void SharedLevelAnalysis::process (const float* const* channelData, int numSamples)
{
    for (int done = 0; done < numSamples;)
    {
        int room = 0;
        float* const* dest = nextFrames (room);
        const int n = std::min (room, numSamples - done);
        for (int c = 0; c < channels; ++c)
            std::memcpy (dest[c], channelData[c] + done, sizeof (float) * static_cast<std::size_t> (n));
        wrote (n);
        done += n;
    }
}

float* const* SharedLevelAnalysis::nextFrames (int& room)
{
    if (filling < 0 || filled == chunkFrames)
        startChunk (filling + 1);
    room = chunkFrames - filled;
    for (int c = 0; c < channels; ++c)
        writePointers[static_cast<std::size_t> (c)] = chunkAt (filling).framePointers[static_cast<std::size_t> (c)] + filled;
    return writePointers.data();
}

void SharedLevelAnalysis::wrote (int numSamples)
{
    auto& chunk = chunkAt (filling);
    for (int c = 0; c < channels; ++c)
    {
        float* x = chunk.framePointers[static_cast<std::size_t> (c)] + filled;
        for (int i = 0; i < numSamples; ++i)
            x[i] = finiteOrZero (x[i]);
    }
    filled += numSamples;
    if (filled == chunkFrames)
        sealChunk (false);
}

void SharedLevelAnalysis::finish()
{
    // The chunk being filled is the last, even when empty: the one before it then
    // learns that silence follows it.
    if (filling < 0 || filled == chunkFrames)
        startChunk (filling + 1);
    sealChunk (true);

    {
        std::unique_lock<std::mutex> l (lock);
        helpUntil (l, [this]
        {
            for (auto i = collected; i <= filling; ++i)
                if (! isFinished (chunkAt (i)))
                    return false;
            return true;
        });
    }
    for (; collected <= filling; ++collected)
        collect (chunkAt (collected));

    analyser.fillTruePeaks();
}

//==============================================================================
void SharedLevelAnalysis::startChunk (std::int64_t index)
{
    auto& chunk = chunkAt (index);
    if (index >= held)
    {
        // The place is free once the chunk held there is finished; its figures go
        // to the analyser first (chunks are started, so collected, in order).
        std::unique_lock<std::mutex> l (lock);
        helpUntil (l, [&] { return isFinished (chunk); });
        l.unlock();
        collect (chunk);
        ++collected;
    }

    {
        const std::lock_guard<std::mutex> l (lock);
        chunk.index = index;
        chunk.start = index * chunkFrames;
        chunk.frames = 0;
        chunk.last = false;
        chunk.nextHeadThere = false;
        chunk.filtersDone = 0;
        chunk.peaksTaken = chunk.peaksDone = chunk.closingTaken = chunk.closingDone = false;
    }
    std::fill (chunk.peaks.begin(), chunk.peaks.end(), 0.0f);

    // Before the first sample the meter sees silence; before the others, the end
    // of the chunk before (full, as every chunk but the last).
    for (int c = 0; c < channels; ++c)
    {
        float* before = chunk.samples[static_cast<std::size_t> (c)].data();
        if (index == 0)
            std::fill_n (before, heldBefore, 0.0f);
        else
            std::memcpy (before, chunkAt (index - 1).framePointers[static_cast<std::size_t> (c)] + chunkFrames - heldBefore,
                         sizeof (float) * heldBefore);
    }

    filling = index;
    filled = 0;
}

void SharedLevelAnalysis::sealChunk (bool last)
{
    auto& chunk = chunkAt (filling);
    chunk.frames = filled;
    chunk.last = last;

    // Behind the last frame: silence; behind the chunk before: this one's start.
    if (last)
        for (int c = 0; c < channels; ++c)
            std::fill_n (chunk.framePointers[static_cast<std::size_t> (c)] + filled, heldAfter, 0.0f);
    const bool hasBefore = filling > 0;
    if (hasBefore)
    {
        auto& before = chunkAt (filling - 1);
        const int n = std::min (heldAfter, filled);
        for (int c = 0; c < channels; ++c)
        {
            float* after = before.framePointers[static_cast<std::size_t> (c)] + chunkFrames;
            std::memcpy (after, chunk.framePointers[static_cast<std::size_t> (c)], sizeof (float) * static_cast<std::size_t> (n));
            std::fill (after + n, after + heldAfter, 0.0f);
        }
    }

    {
        const std::lock_guard<std::mutex> l (lock);
        if (hasBefore)
            chunkAt (filling - 1).nextHeadThere = true;
        chunk.nextHeadThere = last;
        sealed = filling + 1;
    }
    workReady.notify_one();
}

void SharedLevelAnalysis::collect (Chunk& chunk)
{
    const auto blocks = static_cast<std::size_t> (chunk.blocks (blockSize));
    const auto first = analyser.levels.size();
    for (auto* v : { &analyser.levels, &analyser.samplePeaks, &analyser.rms, &analyser.highRms, &analyser.blockLoudness })
        v->resize (first + blocks);
    for (std::size_t b = 0; b < blocks; ++b)
        analyser.storeBlock (first + b, chunk.figures[b]);
    analyser.linearTruePeaks.insert (analyser.linearTruePeaks.end(), chunk.peaks.begin(), chunk.peaks.begin() + (std::ptrdiff_t) blocks);
}

bool SharedLevelAnalysis::isFinished (const Chunk& chunk) const noexcept
{
    return chunk.filtersDone == 2 * pairs && chunk.peaksDone && chunk.closingDone;
}

//==============================================================================
void SharedLevelAnalysis::helperLoop()
{
    std::unique_lock<std::mutex> l (lock);
    while (! quitting)
    {
        const auto piece = takePiece (true);
        if (piece.kind == Piece::none)
        {
            workReady.wait (l);
            continue;
        }
        // A helper that finds work wakes one more only when more is ready: each
        // wake-up costs, and most pieces make only one further piece ready, which
        // the helper that finished it takes itself.
        if (takePiece (false).kind != Piece::none)
            workReady.notify_one();
        l.unlock();
        run (piece);
        l.lock();
        done (piece);
    }
}

template <typename Condition>
void SharedLevelAnalysis::helpUntil (std::unique_lock<std::mutex>& l, Condition&& condition)
{
    // The feeding has nothing to do until then: rather than sleep while the
    // helpers lag (a busy computer), it runs pieces itself.
    while (! condition())
    {
        const auto piece = takePiece (true);
        if (piece.kind == Piece::none)
        {
            pieceDone.wait (l);
            continue;
        }
        l.unlock();
        run (piece);
        l.lock();
        done (piece);
    }
}

SharedLevelAnalysis::Piece SharedLevelAnalysis::takePiece (bool take)
{
    // The oldest chunk's pieces first: they free its place soonest.
    for (auto i = std::max<std::int64_t> (0, sealed - held); i < sealed; ++i)
    {
        auto& chunk = chunkAt (i);
        if (chunk.index != i || isFinished (chunk))
            continue;
        for (int f = 0; f < 2 * pairs; ++f)
            if (filterNext[static_cast<std::size_t> (f)] == i && ! filterBusy[static_cast<std::size_t> (f)])
            {
                if (take)
                    filterBusy[static_cast<std::size_t> (f)] = 1;
                return { Piece::filter, i, f };
            }
        if (chunk.nextHeadThere && ! chunk.peaksTaken)
        {
            if (take)
                chunk.peaksTaken = true;
            return { Piece::truePeaks, i, 0 };
        }
        if (chunk.filtersDone == 2 * pairs && ! chunk.closingTaken)
        {
            if (take)
                chunk.closingTaken = true;
            return { Piece::closing, i, 0 };
        }
    }
    return {};
}

void SharedLevelAnalysis::run (const Piece& piece) noexcept
{
    auto& chunk = chunkAt (piece.chunk);
    switch (piece.kind)
    {
        case Piece::filter:
            if (piece.filterIndex % 2 == 0)
                filterSingles (chunk, piece.filterIndex / 2);
            else
                filterDoubles (chunk, piece.filterIndex / 2);
            break;
        case Piece::truePeaks: examineTruePeaks (chunk); break;
        case Piece::closing: closeBlocks (chunk); break;
        case Piece::none: break;
    }
}

void SharedLevelAnalysis::done (const Piece& piece)
{
    auto& chunk = chunkAt (piece.chunk);
    switch (piece.kind)
    {
        case Piece::filter:
            filterBusy[static_cast<std::size_t> (piece.filterIndex)] = 0;
            ++filterNext[static_cast<std::size_t> (piece.filterIndex)];
            ++chunk.filtersDone;
            break;
        case Piece::truePeaks: chunk.peaksDone = true; break;
        case Piece::closing: chunk.closingDone = true; break;
        case Piece::none: break;
    }
    if (isFinished (chunk))
        pieceDone.notify_all();
}

//==============================================================================
// The filters do, lane by lane, what the analyser does sample by sample: the
// same operations in the same order, so the same bits.

void SharedLevelAnalysis::filterSingles (Chunk& chunk, int pair) noexcept
{
    const int c0 = 2 * pair;
    const bool hasSecond = c0 + 1 < channels;
    const float* x0 = chunk.framePointers[static_cast<std::size_t> (c0)];
    const float* x1 = hasSecond ? chunk.framePointers[static_cast<std::size_t> (c0 + 1)] : nullptr;
    float* out = sumsStraight() ? nullptr : chunk.singles[static_cast<std::size_t> (pair)].data();
    const auto n = static_cast<std::size_t> (chunk.frames);

    // Lanes: the cutoff high-pass of both channels, then the 4.5 kHz high-pass of both.
    BiquadSection idle;
    BiquadSection* lanes[2][4];
    for (int stage = 0; stage < 2; ++stage)
        for (int c = 0; c < 2; ++c)
        {
            const bool real = c == 0 || hasSecond;
            auto& f = analyser.filters[static_cast<std::size_t> (c0 + c * real)];
            lanes[stage][c] = real ? &f.cutoff[stage] : &idle;
            lanes[stage][2 + c] = real ? &f.high[stage] : &idle;
        }

#if VELLORA_HAS_SSE2
    struct Stage
    {
        __m128 b0, b1, b2, a1, a2, s1, s2;
    } hp[2];
    for (int stage = 0; stage < 2; ++stage)
    {
        const auto& l = lanes[stage];
        hp[stage] = { _mm_setr_ps (l[0]->b0, l[1]->b0, l[2]->b0, l[3]->b0), _mm_setr_ps (l[0]->b1, l[1]->b1, l[2]->b1, l[3]->b1),
                      _mm_setr_ps (l[0]->b2, l[1]->b2, l[2]->b2, l[3]->b2), _mm_setr_ps (l[0]->a1, l[1]->a1, l[2]->a1, l[3]->a1),
                      _mm_setr_ps (l[0]->a2, l[1]->a2, l[2]->a2, l[3]->a2), _mm_setr_ps (l[0]->s1, l[1]->s1, l[2]->s1, l[3]->s1),
                      _mm_setr_ps (l[0]->s2, l[1]->s2, l[2]->s2, l[3]->s2) };
    }
    const auto filter = [&hp] (__m128 v)
    {
        for (auto& st : hp)
        {
            const __m128 y = _mm_add_ps (_mm_mul_ps (st.b0, v), st.s1);
            st.s1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (st.b1, v), _mm_mul_ps (st.a1, y)), st.s2);
            st.s2 = _mm_sub_ps (_mm_mul_ps (st.b2, v), _mm_mul_ps (st.a2, y));
            v = y;
        }
        return v;
    };
    if (sumsStraight())
    {
        // As the analyser sums: channel 0, then channel 1, within each frame. An
        // idle lane of a mono file stays at zero and raises no peak.
        const __m128 signMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        for (std::size_t first = 0, b = 0; first < n; first += static_cast<std::size_t> (blockSize), ++b)
        {
            const auto last = std::min (n, first + static_cast<std::size_t> (blockSize));
            __m128 rawLanes = _mm_setzero_ps(), highPassedLanes = _mm_setzero_ps();
            double sumH = 0.0, sumU = 0.0;
            for (std::size_t i = first; i < last; ++i)
            {
                const float a = x0[i], c = hasSecond ? x1[i] : 0.0f;
                const __m128 x = _mm_setr_ps (a, c, a, c);
                rawLanes = _mm_max_ps (rawLanes, _mm_and_ps (x, signMask));
                const __m128 v = filter (x);
                highPassedLanes = _mm_max_ps (highPassedLanes, _mm_and_ps (v, signMask));
                const __m128d h = _mm_cvtps_pd (v);                   // h of channels 0 and 1
                const __m128d u = _mm_cvtps_pd (_mm_movehl_ps (v, v)); // u of channels 0 and 1
                const __m128d hh = _mm_mul_pd (h, h), uu = _mm_mul_pd (u, u);
                sumH += _mm_cvtsd_f64 (hh);
                sumU += _mm_cvtsd_f64 (uu);
                if (hasSecond)
                {
                    sumH += _mm_cvtsd_f64 (_mm_unpackhi_pd (hh, hh));
                    sumU += _mm_cvtsd_f64 (_mm_unpackhi_pd (uu, uu));
                }
            }
            alignas (16) float rawOut[4], highPassedOut[4];
            _mm_store_ps (rawOut, rawLanes);
            _mm_store_ps (highPassedOut, highPassedLanes);
            chunk.singleSums[b] = { std::max (rawOut[0], rawOut[1]), std::max (highPassedOut[0], highPassedOut[1]), sumH, sumU };
        }
    }
    else
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            const float a = x0[i], b = hasSecond ? x1[i] : 0.0f;
            _mm_storeu_ps (out + 4 * i, filter (_mm_setr_ps (a, b, a, b)));
        }
    }
    for (int stage = 0; stage < 2; ++stage)
    {
        alignas (16) float s1[4], s2[4];
        _mm_store_ps (s1, hp[stage].s1);
        _mm_store_ps (s2, hp[stage].s2);
        for (int l = 0; l < 4; ++l)
        {
            lanes[stage][l]->s1 = s1[l];
            lanes[stage][l]->s2 = s2[l];
        }
    }
#else
    for (std::size_t first = 0, b = 0; first < n; first += static_cast<std::size_t> (blockSize), ++b)
    {
        const auto last = std::min (n, first + static_cast<std::size_t> (blockSize));
        Chunk::SingleSums sums;
        for (std::size_t i = first; i < last; ++i)
        {
            const float x[4] = { x0[i], hasSecond ? x1[i] : 0.0f, x0[i], hasSecond ? x1[i] : 0.0f };
            float y[4];
            for (int l = 0; l < 4; ++l)
                y[l] = lanes[1][l]->process (lanes[0][l]->process (x[l]));
            if (! sumsStraight())
            {
                std::copy_n (y, 4, out + 4 * i);
                continue;
            }
            for (int l = 0; l < (hasSecond ? 2 : 1); ++l)
            {
                sums.raw = std::max (sums.raw, std::abs (x[l]));
                sums.highPassed = std::max (sums.highPassed, std::abs (y[l]));
                sums.sumH += static_cast<double> (y[l]) * y[l];
                sums.sumU += static_cast<double> (y[2 + l]) * y[2 + l];
            }
        }
        if (sumsStraight())
            chunk.singleSums[b] = sums;
    }
#endif
}

void SharedLevelAnalysis::filterDoubles (Chunk& chunk, int pair) noexcept
{
    const int c0 = 2 * pair;
    const bool hasSecond = c0 + 1 < channels;
    const float* x0 = chunk.framePointers[static_cast<std::size_t> (c0)];
    const float* x1 = hasSecond ? chunk.framePointers[static_cast<std::size_t> (c0 + 1)] : nullptr;
    double* out = sumsStraight() ? nullptr : chunk.kSquares[static_cast<std::size_t> (pair)].data();
    const auto n = static_cast<std::size_t> (chunk.frames);

    LevelAnalyzer::DoubleSection idle;
    LevelAnalyzer::DoubleSection* lanes[2][2];
    for (int stage = 0; stage < 2; ++stage)
    {
        lanes[stage][0] = &analyser.filters[static_cast<std::size_t> (c0)].kWeight[stage];
        lanes[stage][1] = hasSecond ? &analyser.filters[static_cast<std::size_t> (c0 + 1)].kWeight[stage] : &idle;
    }

#if VELLORA_HAS_SSE2
    struct Stage
    {
        __m128d b0, b1, b2, a1, a2, s1, s2;
    } kw[2];
    for (int stage = 0; stage < 2; ++stage)
    {
        const auto& l = lanes[stage];
        kw[stage] = { _mm_setr_pd (l[0]->b0, l[1]->b0), _mm_setr_pd (l[0]->b1, l[1]->b1), _mm_setr_pd (l[0]->b2, l[1]->b2),
                      _mm_setr_pd (l[0]->a1, l[1]->a1), _mm_setr_pd (l[0]->a2, l[1]->a2), _mm_setr_pd (l[0]->s1, l[1]->s1),
                      _mm_setr_pd (l[0]->s2, l[1]->s2) };
    }
    const auto squared = [&kw] (__m128d k)
    {
        for (auto& st : kw)
        {
            const __m128d y = _mm_add_pd (_mm_mul_pd (st.b0, k), st.s1);
            st.s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (st.b1, k), _mm_mul_pd (st.a1, y)), st.s2);
            st.s2 = _mm_sub_pd (_mm_mul_pd (st.b2, k), _mm_mul_pd (st.a2, y));
            k = y;
        }
        return _mm_mul_pd (k, k);
    };
    if (sumsStraight())
    {
        for (std::size_t first = 0, b = 0; first < n; first += static_cast<std::size_t> (blockSize), ++b)
        {
            const auto last = std::min (n, first + static_cast<std::size_t> (blockSize));
            double sumK = 0.0;
            for (std::size_t i = first; i < last; ++i)
            {
                const __m128d kk = squared (_mm_setr_pd (x0[i], hasSecond ? x1[i] : 0.0f));
                sumK += _mm_cvtsd_f64 (kk);
                if (hasSecond)
                    sumK += _mm_cvtsd_f64 (_mm_unpackhi_pd (kk, kk));
            }
            chunk.kSums[b] = sumK;
        }
    }
    else
    {
        for (std::size_t i = 0; i < n; ++i)
            _mm_storeu_pd (out + 2 * i, squared (_mm_setr_pd (x0[i], hasSecond ? x1[i] : 0.0f)));
    }
    for (int stage = 0; stage < 2; ++stage)
    {
        alignas (16) double s1[2], s2[2];
        _mm_store_pd (s1, kw[stage].s1);
        _mm_store_pd (s2, kw[stage].s2);
        for (int l = 0; l < 2; ++l)
        {
            lanes[stage][l]->s1 = s1[l];
            lanes[stage][l]->s2 = s2[l];
        }
    }
#else
    for (std::size_t first = 0, b = 0; first < n; first += static_cast<std::size_t> (blockSize), ++b)
    {
        const auto last = std::min (n, first + static_cast<std::size_t> (blockSize));
        double sumK = 0.0;
        for (std::size_t i = first; i < last; ++i)
        {
            const double x[2] = { x0[i], hasSecond ? x1[i] : 0.0f };
            for (int l = 0; l < 2; ++l)
            {
                const double k = lanes[1][l]->process (lanes[0][l]->process (x[l]));
                if (! sumsStraight())
                    out[2 * i + l] = k * k;
                else if (l == 0 || hasSecond)
                    sumK += k * k;
            }
        }
        if (sumsStraight())
            chunk.kSums[b] = sumK;
    }
#endif
}

//==============================================================================
void SharedLevelAnalysis::examineTruePeaks (Chunk& chunk) noexcept
{
    // Every level block of the chunk lies whole in it, so its candidates meet
    // only the peaks noted from this chunk.
    ChunkPeaks reference { chunk.peaks.data(), chunk.start, blockSize };
    const auto end = chunk.start + chunk.frames;
    analyser.meter.examineHeld (chunk.heldPointers.data(), channels, chunk.start - heldBefore, chunk.start, end,
                                chunk.last ? end : std::numeric_limits<std::int64_t>::max(), reference);
}

void SharedLevelAnalysis::closeBlocks (Chunk& chunk) noexcept
{
    const int blocks = chunk.blocks (blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        const int first = b * blockSize;
        const int n = std::min (blockSize, chunk.frames - first);
        const auto i = static_cast<std::size_t> (b);
        if (sumsStraight())
        {
            const auto& sums = chunk.singleSums[i];
            chunk.figures[i] = LevelAnalyzer::figuresOf (channels, n, sums.raw, sums.highPassed, sums.sumH, sums.sumU, chunk.kSums[i]);
        }
        else
        {
            chunk.figures[i] = closeBlock (chunk, first, n);
        }
    }
}

LevelAnalyzer::BlockFigures SharedLevelAnalysis::closeBlock (const Chunk& chunk, int first, int n) const noexcept
{
    // Channel after channel within each sample: the order in which the analyser's sums grow.
    float raw = 0.0f, highPassed = 0.0f;
    double sumH = 0.0, sumU = 0.0, sumK = 0.0;
    const auto from = static_cast<std::size_t> (first), to = from + static_cast<std::size_t> (n);
    for (std::size_t i = from; i < to; ++i)
    {
        for (int p = 0; p < pairs; ++p)
        {
            const float* filtered = chunk.singles[static_cast<std::size_t> (p)].data() + 4 * i;
            const double* squares = chunk.kSquares[static_cast<std::size_t> (p)].data() + 2 * i;
            for (int l = 0; l < 2 && 2 * p + l < channels; ++l)
            {
                const float x = chunk.framePointers[static_cast<std::size_t> (2 * p + l)][i];
                const float h = filtered[l], u = filtered[2 + l];
                raw = std::max (raw, std::abs (x));
                highPassed = std::max (highPassed, std::abs (h));
                sumH += static_cast<double> (h) * h;
                sumU += static_cast<double> (u) * u;
                sumK += squares[l];
            }
        }
    }
    return LevelAnalyzer::figuresOf (channels, n, raw, highPassed, sumH, sumU, sumK);
}
} // namespace vellora
