#pragma once

#include "analysis/LevelAnalyzer.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vellora
{
//==============================================================================
/**
    Fills a `LevelAnalyzer` with its work spread over threads of its own,
    giving the analyser's own results number for number, whatever the number
    of threads or the lengths of the blocks fed.

    The frames fed are gathered into chunks of whole level blocks, and each
    chunk goes through these pieces of work:
    - the filters of each pair of channels, in two pieces: the two single
      precision high-passes, and the double precision K-weighting. A filter
      runs sample after sample, so each takes the chunks one after another;
    - the true-peak search over the chunk (a candidate is compared only with
      the peaks already noted for its own level block, which lies whole in the
      chunk), once the first samples of the next chunk are there;
    - the closing of the chunk's level blocks, once its filters are done.
    The helpers take whichever piece is ready, the oldest chunk's first, so no
    chunk waits for a helper that the computer has put aside: only that
    helper's own piece waits. Every piece does the same arithmetic in the same
    order as the analyser fed on its own.

    Use: `LevelAnalyzer::prepare` the analyser, make this with it, feed frames
    (`process`, or `nextFrames` and `wrote` to read straight into the chunk),
    then `finish` instead of the analyser's own. Nothing else may touch the
    analyser until `finish` returns. Destroying the object before `finish`
    stops the helpers and leaves the analyser unfinished (a stopped analysis).

    It holds a fixed number of chunks, whatever the length of the recording;
    the feeding waits while all are in use. The constructor allocates and
    starts the helpers. One feeding thread. Not copyable.
*/
class SharedLevelAnalysis
{
public:
    /** @param prepared  an analyser just prepared; it must outlive this object
        @param helpers   threads to start, at least 1
    */
    SharedLevelAnalysis (LevelAnalyzer& prepared, int helpers);

    /** Stops and joins the helpers; the analyser stays unfinished unless `finish` was called. */
    ~SharedLevelAnalysis();

    /** Feeds the next numSamples frames of every channel the analyser was prepared for.
        @param channelData  one pointer per prepared channel, numSamples floats each
    */
    void process (const float* const* channelData, int numSamples);

    /** Where the next frames can be written, one pointer per prepared channel;
        waits while every chunk is in use.
        @param room  set to the frames that fit there, at least 1
    */
    float* const* nextFrames (int& room);

    /** Takes the frames just written through `nextFrames`.
        @param numSamples  0 .. the room it gave
    */
    void wrote (int numSamples);

    /** Analyses what is left, closes the last partial level block and fills
        `truePeaks`: the analyser is then finished. Call once, after the last frames. */
    void finish();

    /** Frames in a chunk: whole level blocks, about this many divided by the pairs of
        channels (at least one block), so that a chunk's memory hardly grows with the channels. */
    static constexpr int chunkFramesWanted = 32768;

    /** Chunks held at once; fewer for a wide recording (never fewer than
        fewestChunksHeld), so that they take no more than about mostHeldBytes. */
    static constexpr int chunksHeld = 12;

    /** The fewest chunks held, whatever their size. */
    static constexpr int fewestChunksHeld = 4;

    /** The memory the chunks of a wide recording may take, bytes. */
    static constexpr std::int64_t mostHeldBytes = std::int64_t { 64 } << 20;

private:
    struct Chunk;

    /** A piece of work for a helper; `filterIndex` is 2 x pair, plus 1 for the K-weighting. */
    struct Piece
    {
        enum Kind
        {
            none,
            filter,
            truePeaks,
            closing
        };
        Kind kind = none;
        std::int64_t chunk = 0;
        int filterIndex = 0;
    };

    void helperLoop();
    /** The next piece ready to run, marked as taken when `take`; `none` when there is none. Under the lock. */
    Piece takePiece (bool take);
    void run (const Piece& piece) noexcept;
    /** Runs pieces on the feeding thread, or waits, until the condition holds. Under the lock. */
    template <typename Condition>
    void helpUntil (std::unique_lock<std::mutex>& l, Condition&& condition);
    /** Marks a piece done and wakes the feeding when a chunk is finished. */
    void done (const Piece& piece);

    void filterSingles (Chunk& chunk, int pair) noexcept;
    void filterDoubles (Chunk& chunk, int pair) noexcept;
    void examineTruePeaks (Chunk& chunk) noexcept;
    void closeBlocks (Chunk& chunk) noexcept;
    LevelAnalyzer::BlockFigures closeBlock (const Chunk& chunk, int first, int n) const noexcept;

    /** With one pair of channels the filter pieces sum each level block as they go,
        in the analyser's order; with more, the sums run channel after channel across
        pairs, so the closing sums the kept filter outputs. */
    bool sumsStraight() const noexcept { return pairs == 1; }

    /** Makes chunk `index` the one being filled, once its place is free. */
    void startChunk (std::int64_t index);
    /** Hands the chunk being filled to the helpers. */
    void sealChunk (bool last);
    /** Copies a finished chunk's figures into the analyser. */
    void collect (Chunk& chunk);

    Chunk& chunkAt (std::int64_t index) noexcept { return *chunks[static_cast<std::size_t> (index % held)]; }
    bool isFinished (const Chunk& chunk) const noexcept;

    LevelAnalyzer& analyser;
    const int channels;
    const int pairs;
    const int blockSize;
    const int chunkFrames;
    const int held; // chunks held at once

    std::vector<std::unique_ptr<Chunk>> chunks;
    std::vector<float*> writePointers;

    // Feeding side (the feeding thread only).
    std::int64_t filling = -1;   // the chunk being filled, -1 before the first
    int filled = 0;              // frames in it so far
    std::int64_t collected = 0;  // chunks whose figures are in the analyser

    // Shared with the helpers, under the lock.
    std::mutex lock;
    std::condition_variable workReady, pieceDone;
    std::int64_t sealed = 0;                // chunks handed over
    std::vector<std::int64_t> filterNext;   // per filter: the next chunk it takes
    std::vector<char> filterBusy;           // per filter: a helper runs it
    bool quitting = false;

    std::vector<std::thread> threads;

    SharedLevelAnalysis (const SharedLevelAnalysis&) = delete;
    SharedLevelAnalysis& operator= (const SharedLevelAnalysis&) = delete;
};
} // namespace vellora
