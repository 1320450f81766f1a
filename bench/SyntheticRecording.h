#pragma once

// A long stereo recording and its edit for the rendering benchmarks, made
// without touching the disk.

#include "model/EditPlan.h"
#include "render/BlockReader.h"
#include "render/EditRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace vellora::bench
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;
constexpr std::int64_t oneHour = 3600 * 48000;

/** Noise in two channels, read from a short table that repeats. */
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
                std::memcpy (channels[c] + done, table[c % numChannels].data() + offset, sizeof (float) * (size_t) n);
            done += n;
        }
    }
};

/** A recording of `length` samples with `numCuts` pauses of 0.8 s cut out,
    spread evenly, joined by 10 ms crossfades.
*/
inline EditPlan planWithCuts (std::int64_t length, int numCuts = 600)
{
    constexpr std::int64_t cutLength = 38400;
    constexpr std::int64_t fade = 480;

    std::vector<Interval> kept;
    const auto spacing = length / (numCuts + 1);
    std::int64_t start = 0;
    for (int i = 1; i <= numCuts; ++i)
    {
        const auto cutStart = i * spacing;
        kept.push_back ({ start, cutStart });
        start = std::min (cutStart + cutLength, length);
    }
    kept.push_back ({ start, length });
    return buildEditMap (kept, length, fade, cutLayout);
}
/** Output and scratch buffers of one block, with their pointer tables. */
struct TimelineBuffers
{
    std::vector<float> out[numChannels], scratch[numChannels];
    float* outPtrs[numChannels];
    float* scratchPtrs[numChannels];

    explicit TimelineBuffers (std::int32_t blockSize)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            out[c].resize ((size_t) blockSize);
            scratch[c].resize ((size_t) blockSize);
            outPtrs[c] = out[c].data();
            scratchPtrs[c] = scratch[c].data();
        }
    }
};

/** Renders the plan's whole output timeline in blocks, reading through `source`. */
inline void renderTimeline (const EditPlan& plan, TimelineBuffers& buffers, std::int32_t blockSize, BlockReader source)
{
    for (std::int64_t p = 0; p < plan.outputLength; p += blockSize)
    {
        const auto n = (std::int32_t) std::min<std::int64_t> (blockSize, plan.outputLength - p);
        renderEdit (plan.sections, p, n, buffers.outPtrs, buffers.scratchPtrs, numChannels, source);
        benchmark::DoNotOptimize (buffers.outPtrs[0][0]);
    }
    benchmark::ClobberMemory();
}
} // namespace vellora::bench
