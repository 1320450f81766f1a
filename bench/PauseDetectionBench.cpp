// Pause detection and the edit plan rerun on every drag of a pause slider, so
// both together must stay well inside one display frame for a long recording.

#include "model/EditPlan.h"
#include "model/PauseDetection.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;
constexpr std::int64_t threeHoursOfBlocks = 3 * 3600 * 100;

/** Block levels of talk: runs of words of 0.2 to 3 s between pauses of 0.1 to 1.5 s. */
std::vector<float> talkLevels (std::int64_t numBlocks)
{
    std::mt19937 random (7);
    std::uniform_int_distribution<int> wordBlocks (20, 300), pauseBlocks (10, 150);
    std::normal_distribution<float> speech (-22.0f, 6.0f), room (-62.0f, 3.0f);

    std::vector<float> levels;
    levels.reserve ((size_t) numBlocks);
    while ((std::int64_t) levels.size() < numBlocks)
    {
        for (int i = wordBlocks (random); i > 0; --i)
            levels.push_back (speech (random));
        for (int i = pauseBlocks (random); i > 0; --i)
            levels.push_back (room (random));
    }
    levels.resize ((size_t) numBlocks);
    return levels;
}

void PauseDetectionAndEditPlan (benchmark::State& state)
{
    const auto levels = talkLevels (threeHoursOfBlocks);
    const auto length = threeHoursOfBlocks * blockSize;
    PauseParams params;
    const auto fade = msToSamples (effectiveFadeMs (params), sampleRate);

    std::size_t cuts = 0;
    for (auto _ : state)
    {
        const auto found = findPauses (levels, blockSize, length, sampleRate, params, {}, {}, {});
        const auto plan = buildEditMap (found.keptSections, length, fade, cutLayout);
        cuts = found.cuts.size();
        benchmark::DoNotOptimize (plan.outputLength);
    }
    state.counters["cuts"] = (double) cuts;
    state.counters["blocks"] = (double) levels.size();
}
} // namespace

BENCHMARK (PauseDetectionAndEditPlan)->Unit (benchmark::kMillisecond);
