#include "render/ParallelParts.h"

#include <algorithm>

ParallelParts::ParallelParts (int maxParts)
{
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
    return std::clamp ((int) std::thread::hardware_concurrency(), 1, std::max (1, limit));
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
        running = (int) helpers.size();
        ++generation;
    }
    started.notify_all();

    work (0);

    std::unique_lock<std::mutex> guard (lock);
    finished.wait (guard, [this] { return running == 0; });
    current = nullptr;
}

void ParallelParts::helperLoop (int part)
{
    std::uint64_t seen = 0;
    for (;;)
    {
        const std::function<void (int)>* work;
        {
            std::unique_lock<std::mutex> guard (lock);
            started.wait (guard, [&] { return quitting || generation != seen; });
            if (quitting)
                return;
            seen = generation;
            work = current;
        }

        (*work) (part);

        {
            std::lock_guard<std::mutex> guard (lock);
            --running;
        }
        finished.notify_one();
    }
}
