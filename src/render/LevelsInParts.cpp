#include "render/LevelsInParts.h"

#include "analysis/RecordingReader.h"
#include "analysis/TruePeakMeter.h"
#include "render/ParallelParts.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
using vellora::LevelAnalyzer;

/** Whole level blocks of at most `frames` (all of `frames` when not one block fits). */
std::int64_t wholeBlocksOf (std::int64_t frames, std::int64_t blockSize)
{
    return blockSize <= frames ? frames / blockSize * blockSize : frames;
}

/** One part's blocks, and the K-weighting filters' state where it starts
    (settled on the samples before it), after each stretch of it and at its end. */
struct Part
{
    std::vector<float> blockLoudness, truePeaks;
    LevelAnalyzer::KWeightingState settled;
    std::vector<LevelAnalyzer::KWeightingState> states; // after each stretch; the last is the end's
};

/** Measures parts of one signal, each with an analyser of its own. */
class PartMeasure
{
public:
    PartMeasure (double sampleRate, int channels, std::int64_t length, float cutoffHz, std::int64_t blockSize,
                 std::int64_t partFrames, std::int64_t settleFrames, int renderers,
                 const LevelsInParts::RenderStretch& render, const std::atomic<bool>& stopping)
        : rate (sampleRate), numChannels (channels), length (length), cutoff (cutoffHz), blockSize (blockSize),
          // Stretches of whole level blocks, so that the states after them lie
          // between blocks (a rate so high that no block fits is measured whole).
          stretch (wholeBlocksOf (LevelsInParts::stretchFramesFor (channels), blockSize)),
          partFrames (partFrames), settleFrames (settleFrames), render (render), stopping (stopping),
          buffers ((std::size_t) renderers)
    {
    }

    std::int64_t partCount() const noexcept { return (length + partFrames - 1) / partFrames; }

    /** Measures part k with renderer r. False when stopped. */
    bool measure (int r, std::int64_t k, Part& part, const std::function<bool()>* poll)
    {
        const auto start = k * partFrames;
        const auto end = std::min (start + partFrames, length);
        const auto early = std::max<std::int64_t> (0, start - settleFrames);

        LevelAnalyzer analyser;
        analyser.prepare (rate, numChannels, cutoff);

        // The samples before the part settle the filters and fill the true-peak
        // meter's history; their own blocks are dropped.
        if (! feed (r, analyser, early, start, poll, nullptr))
            return false;
        part.settled = analyser.getKWeightingState();

        part.states.clear();
        if (! feed (r, analyser, start, end, poll, [&] { part.states.push_back (analyser.getKWeightingState()); return true; }))
            return false;

        // The meter examines a sample once the 16 after it are in.
        if (! feed (r, analyser, end, std::min<std::int64_t> (end + TruePeakMeter::lookAhead, length), poll, nullptr))
            return false;
        analyser.finish();

        const auto first = (std::size_t) ((start - early) / blockSize);
        const auto blocks = blocksOf (start, end);
        part.blockLoudness.assign (analyser.blockLoudness.begin() + (std::ptrdiff_t) first,
                                   analyser.blockLoudness.begin() + (std::ptrdiff_t) (first + blocks));
        part.truePeaks.assign (analyser.truePeaks.begin() + (std::ptrdiff_t) first,
                               analyser.truePeaks.begin() + (std::ptrdiff_t) (first + blocks));
        return true;
    }

    /** Measures the loudness of part k again with renderer r, its filters
        starting in `from`, until they reach a state the part passed through
        before: from there on its blocks were right. False when stopped. */
    bool measureAgain (int r, std::int64_t k, Part& part, const LevelAnalyzer::KWeightingState& from,
                       const std::function<bool()>* poll)
    {
        const auto start = k * partFrames;
        const auto end = std::min (start + partFrames, length);

        LevelAnalyzer analyser;
        analyser.prepare (rate, numChannels, cutoff);
        analyser.setKWeightingState (from);

        std::size_t stretches = 0;
        bool joined = false;
        const auto ok = feed (r, analyser, start, end, poll, [&]
        {
            auto& before = part.states[stretches++];
            auto now = analyser.getKWeightingState();
            joined = now == before;
            before = std::move (now);
            return ! joined;
        });
        if (! ok && ! joined)
            return false;
        analyser.finish();

        // The true peaks need the samples before the part, which this run did not see: only the loudness is taken.
        const auto redone = std::min (analyser.blockLoudness.size(), blocksOf (start, end));
        std::copy_n (analyser.blockLoudness.begin(), redone, part.blockLoudness.begin());
        return true;
    }

private:
    std::size_t blocksOf (std::int64_t start, std::int64_t end) const noexcept
    {
        return (std::size_t) ((end - start + blockSize - 1) / blockSize);
    }

    /** Renders [from, to) with renderer r into the analyser, a stretch at a
        time; after each, `next` (when given) says whether to go on. False when
        stopped or told not to go on. */
    bool feed (int r, LevelAnalyzer& analyser, std::int64_t from, std::int64_t to, const std::function<bool()>* poll,
               const std::function<bool()>& next)
    {
        auto& buffer = buffers[(std::size_t) r];
        if (buffer.pointers.empty())
        {
            buffer.samples.assign ((std::size_t) numChannels, std::vector<float> ((std::size_t) stretch));
            for (auto& channel : buffer.samples)
                buffer.pointers.push_back (channel.data());
        }

        for (auto at = from; at < to;)
        {
            if (stopping.load (std::memory_order_relaxed) || (poll != nullptr && *poll && (*poll)()))
                return false;
            const auto n = (std::int32_t) std::min (stretch, to - at);
            render (r, at, n, buffer.pointers.data());
            analyser.process (buffer.pointers.data(), numChannels, n);
            at += n;
            if (next && ! next())
                return false;
        }
        return true;
    }

    struct Buffer
    {
        std::vector<std::vector<float>> samples;
        std::vector<float*> pointers;
    };

    const double rate;
    const int numChannels;
    const std::int64_t length;
    const float cutoff;
    const std::int64_t blockSize, stretch, partFrames, settleFrames;
    const LevelsInParts::RenderStretch& render;
    const std::atomic<bool>& stopping;
    std::vector<Buffer> buffers; // one per renderer, made on the renderer's own thread
};
} // namespace

std::int32_t LevelsInParts::stretchFramesFor (int channels) noexcept
{
    return (std::int32_t) vellora::readBlockFrames (renderFrames, std::max (1, channels));
}

std::optional<LevelsInParts::Levels> LevelsInParts::measure (double sampleRate, int channels, std::int64_t length,
                                                             float cutoffHz, int threads, const RenderStretch& render,
                                                             const std::function<bool()>& shouldStop, Cuts cuts)
{
    channels = std::max (1, channels);
    threads = std::max (1, threads);
    length = std::max<std::int64_t> (0, length);

    LevelAnalyzer probe;
    probe.prepare (sampleRate, channels, cutoffHz);
    const auto blockSize = (std::int64_t) probe.blockSize;
    // The true-peak meter looks 17 samples back, however little the filters are given.
    const auto meterBlocks = (TruePeakMeter::lookAhead + 1 + blockSize - 1) / blockSize;
    const auto settleBlocks = std::max (meterBlocks, cuts.settleBlocks >= 0
                                                         ? cuts.settleBlocks
                                                         : (std::int64_t) std::ceil (settleSeconds * sampleRate / (double) blockSize));

    std::atomic<bool> stopping { false };
    // A rate so high (or a signal so wide) that no block fits a stretch is measured in one part.
    const auto partFrames = blockSize <= stretchFramesFor (channels) ? std::max<std::int64_t> (1, cuts.partBlocks) * blockSize
                                                                     : std::max<std::int64_t> (1, length);
    PartMeasure measureOne (sampleRate, channels, length, cutoffHz, blockSize, partFrames, settleBlocks * blockSize,
                            threads, render, stopping);

    Levels levels;
    const auto count = measureOne.partCount();
    levels.parts = (int) count;
    std::vector<Part> parts ((std::size_t) count);

    // The parts side by side: each thread takes the next part not yet taken.
    std::atomic<std::int64_t> next { 0 };
    const auto work = [&] (int r)
    {
        for (auto k = next.fetch_add (1); k < count; k = next.fetch_add (1))
            if (! measureOne.measure (r, k, parts[(std::size_t) k], r == 0 ? &shouldStop : nullptr))
            {
                stopping = true;
                return;
            }
    };
    {
        ParallelParts side ((int) std::min<std::int64_t> (threads, std::max<std::int64_t> (count, 1)));
        side.run (work);
    }
    if (stopping)
        return std::nullopt;

    // Joined in order: a part whose filters settled elsewhere than where the
    // part before ended is measured again from there.
    for (std::int64_t k = 1; k < count; ++k)
    {
        auto& part = parts[(std::size_t) k];
        const auto& end = parts[(std::size_t) (k - 1)].states.back();
        if (part.settled == end)
            continue;
        if (! measureOne.measureAgain (0, k, part, end, &shouldStop))
            return std::nullopt;
        ++levels.partsMeasuredAgain;
    }

    const auto blocks = (std::size_t) ((length + blockSize - 1) / blockSize);
    levels.blockLoudness.reserve (blocks);
    levels.truePeaks.reserve (blocks);
    for (const auto& part : parts)
    {
        levels.blockLoudness.insert (levels.blockLoudness.end(), part.blockLoudness.begin(), part.blockLoudness.end());
        levels.truePeaks.insert (levels.truePeaks.end(), part.truePeaks.begin(), part.truePeaks.end());
    }
    return levels;
}

std::optional<LevelsInParts::Levels> LevelsInParts::measure (double sampleRate, int channels, std::int64_t length,
                                                             float cutoffHz, int threads, const RenderStretch& render,
                                                             const std::function<bool()>& shouldStop)
{
    return measure (sampleRate, channels, length, cutoffHz, threads, render, shouldStop, Cuts());
}
