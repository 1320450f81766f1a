/*
 * Helpers sleep on `started` until a new generation is published under the mutex, together with a
 * pointer to the work. run() gives each helper a fixed part and counts them back through
 * `running`. runPieces() has the caller and the helpers claim indices from an atomic counter
 * tagged with the job number. Both wait on `finished`, then clear `current`.
 */
#include "render/ParallelParts.h"

#include <algorithm>

#if defined(__linux__)
    #include <sched.h>
#endif

ParallelParts::ParallelParts (int maxParts)
{
    // A maxParts of 4 starts helpers for parts 1 to 3; a maxParts of 1 or less starts none.
    for (int part = 1; part < std::max (1, maxParts); ++part)
        helpers.emplace_back ([this, part] { helperLoop (part); });
}

ParallelParts::~ParallelParts()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        quitting = true;
    }
    started.notify_all();
    for (auto& helper : helpers)
        helper.join();
}

int ParallelParts::partsForThisComputer (int limit)
{
    auto processors = (int) std::thread::hardware_concurrency();
#if defined(__linux__)
    // A program held to some of the processors (taskset, a container's share)
    // gains nothing from more threads than it may run at once.
    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    if (sched_getaffinity (0, sizeof (allowed), &allowed) == 0)
        processors = CPU_COUNT (&allowed);
#endif
    return std::clamp (processors, 1, std::max (1, limit));
}

void ParallelParts::run (const std::function<void (int)>& work)
{
    if (helpers.empty())
    {
        work (0);
        return;
    }

    {
        std::lock_guard<std::mutex> guard (lock);
        current = &work;
        currentIsPieces = false;
        running = (int) helpers.size();
        // A new generation is how a helper tells this job from the last one it saw.
        ++generation;
    }
    started.notify_all();

    work (0);

    std::unique_lock<std::mutex> guard (lock);
    finished.wait (guard, [this] { return running == 0; });
    current = nullptr;
}

void ParallelParts::runPieces (int count, const std::function<void (int)>& work)
{
    if (count <= 0)
        return;
    // A single piece gains nothing from waking the helpers, so it runs inline.
    if (helpers.empty() || count == 1)
    {
        for (int i = 0; i < count; ++i)
            work (i);
        return;
    }

    std::uint32_t job;
    {
        std::lock_guard<std::mutex> guard (lock);
        job = ++pieceJob;
        current = &work;
        currentIsPieces = true;
        pieceCount = count;
        piecesDone.store (0);
        // Job 3 starts the counter at 3 << 32, which is piece 0; each claim adds 1 to the low
        // half.
        nextPiece.store ((std::uint64_t) job << 32);
        ++generation;
    }
    started.notify_all();

    takePieces (job, count, work);

    std::unique_lock<std::mutex> guard (lock);
    finished.wait (guard, [&] { return piecesDone.load() == count; });
    // A helper that wakes after this sees null and skips the job instead of calling the finished
    // work.
    current = nullptr;
}

void ParallelParts::takePieces (std::uint32_t job, int count, const std::function<void (int)>& work)
{
    for (;;)
    {
        auto claim = nextPiece.load();
        // Stops when the counter belongs to a newer job or every index is already taken.
        if ((std::uint32_t) (claim >> 32) != job || (int) (claim & 0xffffffffu) >= count)
            return;
        // Another thread claimed this index first, or the weak exchange failed spuriously; try
        // again.
        if (! nextPiece.compare_exchange_weak (claim, claim + 1))
            continue;

        work ((int) (claim & 0xffffffffu));
        // Only the thread that finishes the last piece wakes the caller.
        if (piecesDone.fetch_add (1) + 1 == count)
        {
            // Under the lock, so that the caller cannot miss it between its test and its wait.
            std::lock_guard<std::mutex> guard (lock);
            finished.notify_all();
        }
    }
}

void ParallelParts::helperLoop (int part)
{
    std::uint64_t seen = 0;
    for (;;)
    {
        const std::function<void (int)>* work;
        {
            std::unique_lock<std::mutex> guard (lock);
            // Comparing against the last generation seen means a notify sent before this wait is
            // not lost.
            started.wait (guard, [&] { return quitting || generation != seen; });
            if (quitting)
                return;
            seen = generation;
            work = current;
            if (currentIsPieces)
            {
                if (work == nullptr)
                    continue; // that job was over before this helper woke
                const auto job = pieceJob;
                const auto count = pieceCount;
                guard.unlock();
                takePieces (job, count, *work);
                continue;
            }
        }

        (*work) (part);

        {
            std::lock_guard<std::mutex> guard (lock);
            --running;
        }
        finished.notify_one();
    }
}
