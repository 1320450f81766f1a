#pragma once

#include "render/BlockReader.h"
#include "render/PartReach.h"
#include "render/CompressorParams.h"
#include "render/StageInput.h"
#include "render/ToneParams.h"

#include <cstdint>
#include <vector>

//==============================================================================
/**
    The compressor followed by the tone shaping: the stage of the render chain
    between the EQ and the output mix. It also fills the compressor's meter
    for its display, and plays what the compressor or the tone shaping
    changes while one of them is listened to.

    The compressor's detector works in steps of about 1 ms. Its gain depends
    only on the sound, never on which blocks were read before: each call
    works the gain out from a look-back long enough for the attack and the
    release to travel the gain computer's whole 30 dB, so any block size and
    any jump give the same output, sample for sample. Step powers and levels
    already worked out are kept by step index, so consecutive reads compute
    each step's power once however long the release is.

    prepare() reserves every buffer for the largest block; process() then
    never allocates, locks or waits, and writes the meter with three atomic
    stores per step. Pulled by one thread at a time. Not copyable: the next
    stage refers to it.
*/
class CompressorStage
{
public:
    /** @param input             reads the stage before; must outlive this object
        @param sampleRate        Hz
        @param numChannels       channels the stage works on (values below 1 count as 1)
        @param sourceLength      the recording's length in samples; outside it the input is silence
        @param compressor        the compressor's parameters, with the meter it fills (may be null)
        @param tone              the tone shaping's parameters
        @param listenCompressor  play only what the compressor changes
        @param listenTone        play only what the tone shaping changes
    */
    CompressorStage (BlockReader input, double sampleRate, std::int32_t numChannels, std::int64_t sourceLength,
                     CompressorParams compressor, ToneParams tone, bool listenCompressor, bool listenTone);

    /** Reserves the buffers for reads of up to maxBlockFrames frames, so that
        process() does not allocate. Call before pulling starts.
    */
    void prepare (std::int32_t maxBlockFrames);

    /** Writes [start, start + count) of the stage's output into the first
        min(its channels, numChannels) output channels.
    */
    void process (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numChannels);

    /** The same as process(), so that the stage can serve as the next stage's reader. */
    void operator() (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numChannels)
    {
        process (start, count, output, numChannels);
    }

    //==============================================================================
    /** Samples per detector step: max(8, round(0.001 x rate)). */
    std::int32_t getStepSamples() const noexcept { return stepSamples; }

    /** Steps the detector looks ahead. */
    std::int32_t getLookAheadSteps() const noexcept { return lookAheadSteps; }

    /** Steps the RMS detector averages (1 for the peak detector). */
    std::int32_t getRmsSteps() const noexcept { return rmsSteps; }

    /** Needs nothing read before a position (see PartReach): every read works the gain out again from a look-back long enough for the attack and release to forget where they began. */
    PartReach partReach() const noexcept { return 0; }

    /** How far before a position a read there after a jump reads the stage
        before, frames: the whole look-back of the attack and the release (24 s
        for a 2,000 ms release on the log envelope). Reads in order read each
        sample once; a jump pays this again. */
    std::int64_t lookBack() const noexcept;

    /** How far the gain may fall in one step, dB. */
    float getAttackStepDb() const noexcept { return attackStepDb; }

    /** How far the gain may rise in one step, dB. */
    float getReleaseStepDb() const noexcept { return releaseStepDb; }

    /** Steps the attack needs at its slowest to cross 30 dB. */
    std::int32_t getAttackSpanSteps() const noexcept { return attackSpanSteps; }

    /** Steps the release needs at its slowest to cross 30 dB. */
    std::int32_t getReleaseSpanSteps() const noexcept { return releaseSpanSteps; }

private:
    /** Values kept by step index in a ring: valid for steps [start, end). */
    template <typename Value>
    struct StepRing
    {
        std::vector<Value> values;
        std::int64_t start = 0, end = 0;

        void reserve (std::int64_t steps);
        Value& operator[] (std::int64_t step) noexcept { return values[(size_t) (step & (std::int64_t) (values.size() - 1))]; }
        /** Keeps what is held when `from` lies inside it or right after it; otherwise forgets everything. */
        void keepFrom (std::int64_t from) noexcept;
        /** Marks [end, newEnd) as filled, forgetting what the ring can no longer hold. */
        void extendTo (std::int64_t newEnd) noexcept;
    };

    std::int64_t windowSteps (std::int32_t frames) const noexcept;
    void reserveFor (std::int32_t maxBlockFrames);
    void computePowers (std::int64_t fromStep, std::int64_t toStep, const float* const* samples, std::int64_t samplesStart) noexcept;
    void updateLevels (std::int64_t first, std::int64_t end) noexcept;
    void computeStepGains (std::int64_t first, std::int64_t s0, std::int64_t s1) noexcept;
    void computeSampleGains (std::int64_t start, std::int32_t count, std::int64_t s0) noexcept;
    void render (std::int64_t start, std::int32_t count, const float* const* input, std::int64_t inputStart,
                 float* const* output, std::int32_t n) noexcept;

    StageInput input;
    BlockReader passThrough;
    std::int32_t numChannels;
    CompressorParams compressor;
    ToneParams tone;
    ToneCurve toneCurve;
    bool listenCompressor, listenTone;

    std::int32_t stepSamples;
    std::int32_t lookAheadSteps = 0, rmsSteps = 1;
    float attackStepDb = 1e9f, releaseStepDb = 1e9f;
    std::int32_t attackSpanSteps = 0, releaseSpanSteps = 0;

    struct StepLevel
    {
        float levelDb = 0.0f;  // detector level L
        float targetDb = 0.0f; // the gain change the static curve asks for there, as a reduction
    };

    StepRing<double> powers;        // detector power of each step
    StepRing<StepLevel> levels;     // the level and target of each step
    std::vector<float> smoothedGains; // gains of steps s0 .. s1 without make-up (meter)
    std::vector<float> stepGains;   // D of steps s0 .. s1, dB
    std::vector<float> released;    // G of steps s0 - 1 .. s1 + 1
    std::vector<float> sampleGains; // the compressor's gain at each sample of the block
    std::vector<float> compressed;  // one channel of the block after the compressor
    std::int32_t preparedFrames = 0;

    CompressorStage (const CompressorStage&) = delete;
    CompressorStage& operator= (const CompressorStage&) = delete;
};
