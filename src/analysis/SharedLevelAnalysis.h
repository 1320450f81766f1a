#pragma once

#include "analysis/LevelAnalyzer.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vellora
{
//==============================================================================
/**
    Fills a `LevelAnalyzer` with its work shared out among threads, giving the
    analyser's own results number for number, whatever the number of threads.

    Each block fed is cut into pieces that do not depend on one another:
    - the filters of each pair of channels, in two pieces: the two single
      precision high-passes, and the double precision K-weighting (a filter runs
      sample after sample, so a pair's filters cannot be cut further in time);
    - the true-peak search, in runs of whole level blocks: a candidate is
      compared only with the peaks already noted for its own level block;
    - then the closing of the finished level blocks, in runs: the sums start
      again with each block.
    Every piece does the same arithmetic in the same order as the analyser fed
    on its own, so nothing depends on which thread did what.

    Use: `LevelAnalyzer::prepare` the analyser, make this with it, `process`
    blocks holding every prepared channel, then `finish` instead of the
    analyser's own. Nothing else may feed the analyser meanwhile.

    It holds one block's samples and filter outputs, and a level block and the
    true-peak meter's reach around them, whatever the length of the recording;
    `process` allocates only when a block is longer than every block before.
    One caller at a time.
*/
class SharedLevelAnalysis
{
public:
    /** Runs work (i) once for every i from 0 to count - 1, in any order and on
        any threads, and returns when all have returned. */
    using ShareOut = std::function<void (int count, const std::function<void (int)>& work)>;

    /** @param prepared  an analyser just prepared; it must outlive this object
        @param shareOut  runs the pieces of each step; empty runs them one after another
    */
    SharedLevelAnalysis (LevelAnalyzer& prepared, ShareOut shareOut);

    /** Feeds the next numSamples frames of every channel the analyser was prepared for.
        @param channelData  one pointer per prepared channel, numSamples floats each
    */
    void process (const float* const* channelData, int numSamples);

    /** Closes the last partial block, examines the last samples for true peaks and
        fills `truePeaks`: the analyser is then finished. Call once, after the last `process`. */
    void finish();

private:
    struct Task
    {
        enum Kind
        {
            singles,   // the two single precision high-passes of a pair of channels
            doubles,   // the K-weighting of a pair of channels
            truePeaks, // the true-peak search over positions [from, to)
            blocks,    // closing level blocks [from, to)
        };
        Kind kind;
        int pair;
        std::int64_t from, to;
    };

    void runTasks();
    void run (const Task& task) noexcept;
    void filterSingles (int pair, std::int64_t from, std::int64_t to) noexcept;
    void filterDoubles (int pair, std::int64_t from, std::int64_t to) noexcept;
    void examineTruePeaks (std::int64_t from, std::int64_t to) noexcept;
    void closeBlocks (std::int64_t firstBlock, std::int64_t endBlock) noexcept;
    void closeBlock (std::size_t index, std::int64_t start, int n) noexcept;

    /** Moves what is still needed to the front of the buffers and makes room for n more frames. */
    void makeRoom (int n);

    std::size_t indexOf (std::int64_t position) const noexcept { return static_cast<std::size_t> (position - origin); }

    LevelAnalyzer& analyser;
    ShareOut shareOut;
    const int channels;
    const int pairs;
    const int blockSize;

    // Buffers indexed by position - origin. Samples are held from the true-peak
    // meter's reach before the next position it examines, and followed by a run
    // of silence; filter outputs are used from the first unclosed level block on.
    std::int64_t origin;
    std::int64_t end = 0;       // positions fed so far
    std::int64_t closed = 0;    // start of the first level block not closed
    std::int64_t examined = 0;  // next position the true-peak search examines
    std::vector<std::vector<float>> samples;  // per channel, finite
    std::vector<const float*> samplePointers;
    std::vector<std::vector<float>> singles;  // per pair, per frame: cutoff of both, then 4.5 kHz of both
    std::vector<std::vector<double>> kSquares; // per pair, per frame: squared K-weighted sample of both
    std::vector<Task> tasks;
};
} // namespace vellora
