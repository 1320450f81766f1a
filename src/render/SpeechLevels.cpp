#include "render/SpeechLevels.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace
{
constexpr float belowLoudDb = 18.0f, overQuietDb = 15.0f;
constexpr float nothingMeasuredDb = -99.0f; // as levelPercentile: such levels measured nothing

/** The last few records asked about. A record is known by its address while
    it lives; the weak reference tells a live record from a new one that
    happens to sit where a freed one was.
*/
struct StatisticsCache
{
    struct Entry
    {
        const vellora::CleanupFeatures* key = nullptr;
        std::weak_ptr<const vellora::CleanupFeatures> owner;
        SpeechLevelStatistics statistics;
    };

    static constexpr std::size_t size = 4;

    std::mutex lock;
    std::array<Entry, size> entries;
    std::size_t next = 0;

    bool find (const std::shared_ptr<const vellora::CleanupFeatures>& features, SpeechLevelStatistics& out)
    {
        const std::scoped_lock guard (lock);
        for (const auto& entry : entries)
            if (entry.key == features.get() && entry.owner.lock() == features)
            {
                out = entry.statistics;
                return true;
            }
        return false;
    }

    void store (const std::shared_ptr<const vellora::CleanupFeatures>& features, const SpeechLevelStatistics& statistics)
    {
        const std::scoped_lock guard (lock);
        auto& entry = entries[next];
        next = (next + 1) % size;
        entry = { features.get(), features, statistics };
    }
};

StatisticsCache& cache()
{
    static StatisticsCache instance;
    return instance;
}
} // namespace

std::vector<float> collectSpeechLevels (const vellora::CleanupFeatures& features)
{
    const auto floor = std::max (features.loudLevelDb - belowLoudDb, features.quietLevelDb + overQuietDb);
    std::vector<float> levels;
    for (const auto level : features.levelDb)
        if (level >= floor)
            levels.push_back (level);
    return levels;
}

SpeechLevelStatistics computeSpeechLevelStatistics (const vellora::CleanupFeatures& features)
{
    auto levels = collectSpeechLevels (features);
    SpeechLevelStatistics statistics;
    statistics.count = levels.size();

    // The four percentiles as levelPercentile takes them, from one copy:
    // each selection only searches above the one before.
    std::erase_if (levels, [] (float v) { return ! (v > nothingMeasuredDb); });
    if (levels.empty())
        return statistics;

    const auto last = (double) (levels.size() - 1);
    auto from = levels.begin();
    float* targets[] = { &statistics.p10, &statistics.p50, &statistics.p75, &statistics.p95 };
    const double fractions[] = { 0.10, 0.50, 0.75, 0.95 };
    for (size_t i = 0; i < std::size (fractions); ++i)
    {
        const auto at = levels.begin() + (std::ptrdiff_t) (fractions[i] * last);
        if (at >= from)
        {
            std::nth_element (from, at, levels.end());
            from = at + 1;
        }
        *targets[i] = *at;
    }
    return statistics;
}

SpeechLevelStatistics speechLevelStatisticsOf (const std::shared_ptr<const vellora::CleanupFeatures>& features)
{
    if (features == nullptr)
        return {};

    SpeechLevelStatistics statistics;
    if (cache().find (features, statistics))
        return statistics;

    // Worked out outside the lock: another thread asking about another
    // record need not wait for this one's sort.
    statistics = computeSpeechLevelStatistics (*features);
    cache().store (features, statistics);
    return statistics;
}
