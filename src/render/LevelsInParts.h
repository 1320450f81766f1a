#pragma once

#include "analysis/LevelAnalyzer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

//==============================================================================
/**
    The K-weighted loudness and the true peak of every level block of a long
    rendered signal, measured in parts side by side on several threads, and
    number for number what one `vellora::LevelAnalyzer` fed the whole signal
    in order gives, whatever the number of threads.

    The signal is cut into parts of whole level blocks, the same cuts for any
    number of threads. Each part is rendered and measured by whichever thread
    is free, with an analyser of its own:
    - a level block's loudness is a sum over its own samples once they are
      K-weighted, so only the K-weighting filters carry anything from one part
      into the next. A part starts its filters half a second early, where they
      settle on the samples before it; once every part is done, the parts are
      joined in order and each part's settled state is compared with the state
      that the part before it ended with. Where they differ (rare), the part is
      measured again from that state, so the result never rests on settling;
    - the true peak of a sample looks 17 samples back and 16 ahead, and is
      compared only with the peaks of its own level block: a part measures
      the peaks of its own samples, seeing a little of its neighbours.

    The rendering is the caller's (`RenderStretch`), one renderer per thread:
    it must give the same samples at a position however it got there, which is
    the caller's rule for when a render may be split at all.

    Allocates as it goes; runs on the calling thread and on helpers it starts
    and joins before returning.
*/
class LevelsInParts
{
public:
    /** Level blocks per part by default: some 41 s, cut the same at any rate. */
    static constexpr std::int64_t defaultPartBlocks = 4096;
    /** How long before its part an analyser starts, for its filters to settle, s. */
    static constexpr double settleSeconds = 0.5;
    /** Frames rendered at a time. */
    static constexpr std::int32_t renderFrames = 32768;

    /** Frames rendered at a time for a signal of `channels` channels:
        renderFrames, fewer for a wide one, so that what a stretch holds and
        the work between two looks at the stop stay within the read budget. */
    static std::int32_t stretchFramesFor (int channels) noexcept;

    /** Renders the frames [start, start + count) of the signal, count at most
        renderFrames, into one buffer per channel. Called by `renderer` (0 ..
        threads - 1) only on one thread at a time; a renderer asked for a
        stretch that does not follow its last one has jumped.
    */
    using RenderStretch = std::function<void (int renderer, std::int64_t start, std::int32_t count, float* const* channels)>;

    /** Where the signal is cut; the defaults are the ones the program uses. */
    struct Cuts
    {
        std::int64_t partBlocks = defaultPartBlocks; /**< Level blocks per part, at least 1. */
        std::int64_t settleBlocks = -1;              /**< Level blocks before a part for the filters to settle; -1 for
                                                          settleSeconds' worth; never fewer than the true-peak meter looks back. */
    };

    /** What the measurement gives. */
    struct Levels
    {
        std::vector<float> blockLoudness; /**< LUFS per level block, as `vellora::LevelAnalyzer::blockLoudness`. */
        std::vector<float> truePeaks;     /**< dBTP per level block, as `vellora::LevelAnalyzer::truePeaks`. */
        int parts = 0;                    /**< Parts the signal was cut into. */
        int partsMeasuredAgain = 0;       /**< Parts whose filters had not settled to the state the part before ended in. */
    };

    /** Measures the signal.

        @param sampleRate  Hz
        @param channels    channels rendered and measured, at least 1
        @param length      frames of the signal
        @param cutoffHz    the analysers' high-pass (it does not touch the loudness or the true peak)
        @param threads     renderers, and threads that measure at once (the calling thread is one)
        @param render      renders stretches of the signal
        @param shouldStop  asked on the calling thread once per rendered stretch; true gives up
        @param cuts        where the signal is cut
        @returns the block values, or nothing when told to stop
    */
    static std::optional<Levels> measure (double sampleRate, int channels, std::int64_t length, float cutoffHz,
                                          int threads, const RenderStretch& render,
                                          const std::function<bool()>& shouldStop, Cuts cuts);

    /** The same, cut as the program cuts. */
    static std::optional<Levels> measure (double sampleRate, int channels, std::int64_t length, float cutoffHz,
                                          int threads, const RenderStretch& render,
                                          const std::function<bool()>& shouldStop);
};
