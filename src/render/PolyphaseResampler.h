#pragma once

#include "render/TapDotProduct.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ParallelParts;

//==============================================================================
/**
    Converts audio between two whole-number sample rates for export, with a
    Kaiser-windowed sinc low-pass designed for 100 dB of stop-band attenuation
    and evaluated as a bank of polyphase filters.

    The filter passes everything up to 0.91 of the lower rate's Nyquist
    frequency and stops everything from that Nyquist frequency on; each phase
    has unit gain at 0 Hz, so a constant stays a constant.

    Streaming: `feed` appends input block by block and `process` produces as
    many output frames as the input so far allows (an output frame needs the
    input up to tapsPerSide() frames beyond its own position). The output is
    aligned with the input, without delay: output frame 0 lies at input frame
    0, and input frames before the start count as silence. To finish, append
    tapsPerSide() + 1 frames of silence with `appendSilence` and ask once more
    for outputLengthFor (inputFed()) frames.

    The constructor allocates the filter table and, when active, starts a
    few helper threads; `process` shares the frames of a long call out to
    them and returns once all are made (each frame is computed the same way
    wherever it is computed). `feed` grows the input buffers until they hold
    the largest block fed, and `process` the output buffers until they hold
    the largest result; after that nothing allocates. One caller at a time. The result is the same on every run on the same
    machine, so a second pass over the same input reproduces the first one
    bit for bit.
*/
class PolyphaseResampler
{
public:
    /** Designs the filter for the two rates, each rounded to the nearest whole
        number of Hz. Equal rates, or a rate below 1 Hz, leave the resampler
        inactive: it then converts nothing and holds no table.

        @param inputRate    rate of the audio fed in, Hz
        @param outputRate   rate of the audio produced, Hz
        @param numChannels  channels fed and produced; values below 1 count as 1
    */
    PolyphaseResampler (double inputRate, double outputRate, std::int32_t numChannels);

    ~PolyphaseResampler();

    //==============================================================================
    /** Appends numFrames frames of each channel to the input and counts them in
        inputFed().
        @param channelData  channels() buffers of numFrames samples
    */
    void feed (const float* const* channelData, std::int32_t numFrames);

    /** Appends numFrames frames of silence to every channel without counting them
        in inputFed(): the run of zeros that lets the last output frames be made.
    */
    void appendSilence (std::int32_t numFrames);

    /** Produces output frames until produced() reaches totalWanted or the input
        runs short, then forgets the input no later frame needs. Only the frames
        made by this call are left in the output buffers.

        @param totalWanted  output frames wanted since the start, in all
    */
    void process (std::int64_t totalWanted);

    /** Starts again somewhere in the middle of a conversion: forgets the held
        input and the last output, takes `firstInput` as the absolute input
        frame fed next and `firstOutput` as the output frame made next. The
        frames made from there are those a conversion from the start makes,
        given the same input around them (each needs tapsPerSide() frames
        before and after its own; none is held before `firstInput`, so feed
        silence for frames before the start of the audio).

        @param firstInput   absolute input frame of the next frame fed
        @param firstOutput  output frames counted as produced already
    */
    void startAt (std::int64_t firstInput, std::int64_t firstOutput) noexcept;

    /** From now on every frame is made on the calling thread: for callers that
        run several resamplers side by side already. */
    void workAlone();

    /** The frames made by the last `process` call in one channel. */
    const float* getOutput (std::int32_t channel) const noexcept;

    /** The frames made by the last `process` call in one channel, to be
        changed in place (the export rounds them to its depth there) until
        the next `process` call. */
    float* getOutput (std::int32_t channel) noexcept;

    /** How many frames the last `process` call made. */
    std::int32_t getNumOutputFrames() const noexcept;

    //==============================================================================
    /** Output frames for `inputFrames` input frames: the count times
        out-rate / in-rate, rounded up (the count itself when inactive).
    */
    std::int64_t outputLengthFor (std::int64_t inputFrames) const noexcept;

    /** True when the rates differ and samples are converted. */
    bool isActive() const noexcept { return active; }

    /** Channels fed and produced, at least 1. */
    std::int32_t channels() const noexcept { return numChannels; }

    /** Out-rate / gcd of the rates; 1 when inactive. */
    std::int64_t upFactor() const noexcept { return up; }

    /** In-rate / gcd of the rates; 1 when inactive. */
    std::int64_t downFactor() const noexcept { return down; }

    /** Filter phases: upFactor() up to 4096, then 4096 with the nearest phase picked; 1 when inactive. */
    std::int32_t phases() const noexcept { return numPhases; }

    /** Half the filter length in input frames, at least 8 (0 when inactive). */
    std::int32_t tapsPerSide() const noexcept { return sideTaps; }

    /** Taps of each phase, 2 x tapsPerSide(). */
    std::int32_t tapsPerPhase() const noexcept { return 2 * sideTaps; }

    /** The taps of one phase, tapsPerPhase() values summing to 1; phase 0 .. phases() - 1. */
    const float* coefficients (std::int32_t phase) const noexcept;

    /** Absolute input frame held first in the input buffers. */
    std::int64_t inputBase() const noexcept { return base; }

    /** Input frames fed so far, not counting appended silence. */
    std::int64_t inputFed() const noexcept { return fed; }

    /** Output frames produced so far. */
    std::int64_t produced() const noexcept { return producedFrames; }

    /** Phases above this number are not stored; the nearest stored phase is used. */
    static constexpr std::int32_t maxPhases = 4096;

    /** The shortest half-length of the filter. */
    static constexpr std::int32_t minTapsPerSide = 8;

private:
    /** Where an output frame lies: `part` / upFactor() of a frame past input frame `frame`. */
    struct Position
    {
        std::int64_t frame;
        std::int64_t part;

        /** The input frame the frame's filter is centred on, and its phase (row). */
        std::int64_t firstInputFrame (const PolyphaseResampler& owner, std::int32_t& phase) const noexcept;
    };

    Position positionOf (std::int64_t frameIndex) const noexcept;

    void appendFrames (const float* const* channelData, std::int32_t numFrames);

    /** Computes frames [from, to) of this process call (counted from produced()) into the outputs,
        with the scratch of the given part. */
    void computeFrames (std::int32_t from, std::int32_t to, int part) noexcept;

    /** computeFrames one output at a time: for ratios whose cycle is long. */
    void computeFramesOneByOne (std::int32_t from, std::int32_t to) noexcept;

    /** computeFrames with successive cycles side by side (see `byCycles`). */
    void computeFramesByCycles (std::int32_t from, std::int32_t to, int part) noexcept;

    /** Lays out the taps for `byCycles` and decides whether to use it. */
    void prepareCycles();

    /** Computes one part of this process call's frames (see ParallelParts). */
    void computePart (int part) noexcept;

    std::int32_t numChannels = 1;
    bool active = false;
    std::int64_t up = 1, down = 1;
    std::int32_t numPhases = 1;
    std::int32_t sideTaps = 0;
    std::int32_t rowStride = 0; // taps per row as stored: 2L padded with zeros to a whole vector

    std::vector<float> table;                 // numPhases rows of rowStride taps, in the order they are used
    std::vector<std::int32_t> slotOfPhase;    // where each phase's row is in the table
    std::vector<std::vector<float>> inputs;   // held input frames, then at least rowStride zeros of slack
    std::vector<std::vector<float>> outputs;
    std::int64_t heldFrames = 0;              // input frames held in each channel, slack not counted
    std::int64_t base = 0;
    std::int64_t fed = 0;
    std::int64_t producedFrames = 0;
    std::int32_t numMade = 0;                 // frames made by the last process call

    // Every `down` input frames the same `up` filter rows come round again in
    // the same order (a cycle). When a cycle is short, the outputs of a few
    // successive cycles are made side by side, one cycle per vector lane, so
    // that each tap is multiplied into whole rows of inputs: `cycleInputs`
    // holds the inputs of each lane's cycle interleaved, row after row, and
    // `cycleTaps` the taps of each run of outputs of a cycle, tap after tap.
    bool byCycles = false;
    std::int32_t cycleLanes = 8;
    std::int32_t cycleRows = 0;                   // input rows of one cycle: its frames and the filter's reach
    std::vector<float> cycleTaps;                 // per run: rows x TapDotProduct::across taps
    std::vector<std::int32_t> runFirstRow, runRows;
    std::vector<std::size_t> runTaps;             // where each run's taps start
    std::vector<std::vector<float>> cycleInputs;  // per part: two channels of cycleRows x cycleLanes
    std::vector<std::vector<float>> cycleSums;    // per part: two channels of across x cycleLanes

    std::unique_ptr<ParallelParts> workers;   // only when active
    std::function<void (int)> partWork;

    PolyphaseResampler (const PolyphaseResampler&) = delete;
    PolyphaseResampler& operator= (const PolyphaseResampler&) = delete;
};
