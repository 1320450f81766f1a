#pragma once

#include "render/BlockReader.h"
#include "render/PartReach.h"

#include <cstdint>
#include <vector>

//==============================================================================
/**
    The last mix of the render chain: recombines the processed sound with
    what the repairs and the music separation took out.

        output = main x voice gain + (source - tap A) x background gain
                                   + (tap A - tap B) x music gain

    Tap A holds the sound after the repairs, tap B after the separation. The
    music gain counts only with the separation on. With the gains 1, 0 and 0
    in force the mixer passes the processed sound through and never reads the
    source or the taps. The main path is always pulled first, so the taps
    serve the same stretch from what they just kept.

    Used by one thread at a time. process() does not allocate once prepare()
    has reserved room for the largest block. Not copyable.
*/
class OutputMixer
{
public:
    /** What the mixer plays. */
    enum Mode : std::int32_t
    {
        normal = 0,         /**< The mix of the three gains. */
        backgroundOnly = 1, /**< Only what the repairs took out (source - tap A). */
        musicOnly = 2,      /**< Only what the separation took out (tap A - tap B), silence without separation. */
    };

    /** @param main            the processed sound (the last stage before the mixer)
        @param source          the recording itself
        @param tapA            the sound after the repairs
        @param tapB            the sound after the separation
        @param numChannels     channels it mixes, at least 1 (smaller values count as 1)
        @param voiceGain       gain of the processed sound
        @param backgroundGain  gain of what the repairs took out
        @param musicGain       gain of what the separation took out; ignored without separation
        @param separation      the separation is in the chain
        @param mode            normal, or one of the two listen modes that override the gains

        The readers must outlive the mixer.
    */
    OutputMixer (BlockReader main, BlockReader source, BlockReader tapA, BlockReader tapB,
                 std::int32_t numChannels, float voiceGain, float backgroundGain, float musicGain,
                 bool separation, Mode mode);

    /** Reserves room for blocks of up to maxBlockFrames frames, so that
        process() does not allocate.
    */
    void prepare (std::int32_t maxBlockFrames);

    /** Fills the first min(its channels, numOutputChannels) output channels
        with the mix of [start, start + count).
    */
    void process (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numOutputChannels);

    /** The same as process(), so that the mixer can serve as the next stage's reader. */
    void operator() (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numOutputChannels)
    {
        process (start, count, output, numOutputChannels);
    }

    /** True when the gains in force pass the main input through untouched. */
    bool isNeutral() const noexcept { return voice == 1.0f && background == 0.0f && music == 0.0f; }

    /** Needs nothing read before a position (see PartReach): each sample mixes the same position of its inputs. */
    PartReach partReach() const noexcept { return 0; }

private:
    /** Per-channel scratch samples with their pointer table. */
    struct Scratch
    {
        std::vector<std::vector<float>> channels;
        std::vector<float*> pointers;

        void prepare (std::int32_t numChannels, std::int32_t frames);
        void resize (std::int32_t numChannels, std::int32_t frames);
    };

    BlockReader main, source, tapA, tapB;
    std::int32_t numChannels;
    float voice, background, music;
    Scratch sourceScratch, tapAScratch, tapBScratch;

    OutputMixer (const OutputMixer&) = delete;
    OutputMixer& operator= (const OutputMixer&) = delete;
};
