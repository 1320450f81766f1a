#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

//==============================================================================
/**
    Runs one piece of work split into parts at the same time: part 0 on the
    calling thread, the others on helper threads that the object keeps for
    its whole life, and returns once every part is done.

    For long number crunching whose parts are independent (the export's
    sample-rate conversion): the caller decides what each part does, so the
    result does not depend on how many threads there are.

    The constructor starts the helpers; run() does not allocate. One caller
    at a time. Destroying it stops and joins the helpers. Not copyable.
*/
class ParallelParts
{
public:
    /** @param maxParts  the most parts a run is split into (at least 1);
                         helpers are started for all but the first
    */
    explicit ParallelParts (int maxParts);
    ~ParallelParts();

    /** The number of parts each run is split into. */
    int getNumParts() const noexcept { return (int) helpers.size() + 1; }

    /** Calls work (part) for every part from 0 to getNumParts() - 1, all at
        the same time, and returns when all have returned. The work must not
        throw.
    */
    void run (const std::function<void (int part)>& work);

    /** Calls work (i) once for every i from 0 to count - 1, on the calling
        thread and on whichever helpers are free, in any order, and returns
        when all have returned. Unlike `run`, it waits for no helper that
        has no piece: a helper slow to wake (a busy computer) only leaves
        more pieces to the others. The work must not throw.
    */
    void runPieces (int count, const std::function<void (int piece)>& work);

    /** Parts worth using on this computer: the processors this program may run on, at most `limit`. */
    static int partsForThisComputer (int limit);

private:
    void helperLoop (int part);

    /** Runs pieces of the job of generation `job` until none is left; false when that job is over. */
    void takePieces (std::uint32_t job, int count, const std::function<void (int)>& work);

    std::vector<std::thread> helpers;
    std::mutex lock;
    std::condition_variable started, finished;
    const std::function<void (int)>* current = nullptr;
    bool currentIsPieces = false;
    int pieceCount = 0;
    std::uint32_t pieceJob = 0;
    // The job's generation (high half) and its next unclaimed piece (low half):
    // a helper still holding an older job can never claim one of a newer.
    std::atomic<std::uint64_t> nextPiece { 0 };
    std::atomic<int> piecesDone { 0 };
    std::uint64_t generation = 0;
    int running = 0;
    bool quitting = false;

    ParallelParts (const ParallelParts&) = delete;
    ParallelParts& operator= (const ParallelParts&) = delete;
};
