// Playback and export assemble the edited timeline block by block; with no
// repair stage in the chain this is little more than a copy, so it must run
// far faster than real time and leave the time to the stages.

#include "model/EditPlan.h"
#include "render/EditRenderer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;
constexpr std::int64_t oneHour = 3600 * 48000;
constexpr int numCuts = 600;
constexpr std::int64_t cutLength = 38400; // 0.8 s pauses
constexpr std::int64_t fade = 480;        // 10 ms crossfades

/** A stereo recording of noise, made from a short table that repeats. */
struct SyntheticRecording
{
    static constexpr std::int64_t tableLength = 65536;
    std::vector<float> table[numChannels];

    SyntheticRecording()
    {
        std::mt19937 random (1);
        std::uniform_real_distribution<float> sample (-0.5f, 0.5f);
        for (auto& channel : table)
        {
            channel.resize ((size_t) tableLength);
            for (auto& s : channel)
                s = sample (random);
        }
    }

    void operator() (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t numCh) const
    {
        for (std::int32_t done = 0; done < count;)
        {
            const auto offset = (start + done) % tableLength;
            const auto n = (std::int32_t) std::min<std::int64_t> (count - done, tableLength - offset);
            for (std::int32_t c = 0; c < numCh; ++c)
                std::memcpy (channels[c] + done, table[c].data() + offset, sizeof (float) * (size_t) n);
            done += n;
        }
    }
};

/** An hour with 600 pauses cut out, spread evenly. */
EditPlan hourWithCuts()
{
    std::vector<Interval> kept;
    const auto spacing = oneHour / (numCuts + 1);
    std::int64_t start = 0;
    for (int i = 1; i <= numCuts; ++i)
    {
        const auto cutStart = i * spacing;
        kept.push_back ({ start, cutStart });
        start = cutStart + cutLength;
    }
    kept.push_back ({ start, oneHour });
    return buildEditMap (kept, oneHour, fade, cutLayout);
}

void RenderEditedHour (benchmark::State& state)
{
    const auto blockSize = (std::int32_t) state.range (0);
    const auto plan = hourWithCuts();
    SyntheticRecording recording;

    std::vector<float> out[numChannels], scratch[numChannels];
    float* outPtrs[numChannels];
    float* scratchPtrs[numChannels];
    for (int c = 0; c < numChannels; ++c)
    {
        out[c].resize ((size_t) blockSize);
        scratch[c].resize ((size_t) blockSize);
        outPtrs[c] = out[c].data();
        scratchPtrs[c] = scratch[c].data();
    }

    for (auto _ : state)
    {
        for (std::int64_t p = 0; p < plan.outputLength; p += blockSize)
        {
            const auto n = (std::int32_t) std::min<std::int64_t> (blockSize, plan.outputLength - p);
            renderEdit (plan.sections, p, n, outPtrs, scratchPtrs, numChannels, recording);
            benchmark::DoNotOptimize (outPtrs[0][0]);
        }
        benchmark::ClobberMemory();
    }

    // Seconds of edited audio rendered per second: how many times real time.
    state.counters["xRealTime"] = benchmark::Counter ((double) plan.outputLength / sampleRate,
                                                      benchmark::Counter::kIsIterationInvariantRate);
    state.counters["sections"] = (double) plan.sections.size();
}
} // namespace

BENCHMARK (RenderEditedHour)->Arg (512)->Arg (32768)->Unit (benchmark::kMillisecond);
