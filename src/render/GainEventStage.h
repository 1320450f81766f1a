#pragma once

#include "analysis/GainEventMap.h"
#include "render/BlockReader.h"
#include "render/PartReach.h"
#include "render/StageInput.h"
#include "render/TapDotProduct.h"

#include <cstdint>
#include <memory>
#include <vector>

//==============================================================================
/** A linear-phase low-pass: Kaiser-windowed sinc taps for about 60 dB of
    stop-band rejection, their sum 1 (unity gain at 0 Hz). The length follows
    from the transition width: fs x 3.62 / width taps, made odd.

    @param sampleRate       Hz
    @param cutoffHz         where the response is at half amplitude (-6 dB)
    @param transitionHz     width of the transition band; below 5 Hz (or not
                            a number) counts as 5 Hz
*/
std::vector<float> designKaiserLowPass (double sampleRate, double cutoffHz, double transitionHz);

//==============================================================================
/**
    One stage of the render chain for plosives, harsh consonants or breaths:
    turns one band of the sound down wherever its gain event map asks for a
    reduction. The band below the map's frequency (plosives), above it
    (consonants) or the whole signal (breaths, no frequency) is split off by a
    linear-phase low-pass, so the rest passes untouched and in phase; the
    reduction comes per frame from the map and moves linearly between frame
    centres. Where nothing is turned down the sound passes bit for bit, and
    the filter runs only where a reduction is in force.

    Listened to, it plays only the marked events with some sound before and
    after them (20 ms and 60 ms around a plosive), faded in and out, turned
    down when the tool is on and as recorded when it is off.

    The constructor designs the filter; prepare() reserves the input buffer
    for the largest block, after which process() never allocates or locks
    (a longer block is processed in pieces). One thread at a time; the map is
    shared read-only. Not copyable: the next stage refers to it.
*/
class GainEventStage
{
public:
    /** @param input         reads the stage before; must outlive this object
        @param sampleRate    the recording's rate, Hz
        @param channels      the chain's channel count (values below 1 count as 1)
        @param sourceLength  the recording's length in samples; the filter reads silence outside it
        @param map           the marked events; may be null
        @param enabled       the tool works
        @param listen        only the marked events are heard
    */
    GainEventStage (BlockReader input, double sampleRate, std::int32_t channels, std::int64_t sourceLength,
                    std::shared_ptr<const vellora::GainEventMap> map, bool enabled, bool listen);

    /** Reserves room for blocks of up to maxBlockFrames frames, so that
        process() does not allocate.
    */
    void prepare (std::int32_t maxBlockFrames);

    /** Fills min(channels, numChannels) output channels with the stage's
        output for [start, start + count).
    */
    void process (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numChannels);

    /** The same as process(), so that the stage can serve as the next stage's reader. */
    void operator() (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numChannels)
    {
        process (start, count, output, numChannels);
    }

    /** On or listened to, with at least one event. */
    bool isActive() const noexcept { return active; }

    /** Needs nothing read before a position (see PartReach): each sample comes from the input half a filter around it, read afresh after a jump, and the map's reduction there. */
    PartReach partReach() const noexcept { return 0; }

    /** How far before a position a read there after a jump reads the stage before, frames: half the band filter. */
    std::int64_t lookBack() const noexcept { return active ? half : 0; }

    /** The band-splitting low-pass (2 x half + 1 taps); empty for the whole signal or when inactive. */
    const std::vector<float>& getTaps() const noexcept { return taps; }

    /** Sound played before and after each event while listened to, and the fade length, samples. */
    std::int64_t getPre() const noexcept { return pre; }
    std::int64_t getPost() const noexcept { return post; }
    std::int64_t getRamp() const noexcept { return ramp; }

    /** The gain of the band at a position: 1 where nothing is turned down. */
    float gainAt (std::int64_t position) const noexcept;

private:
    void processPiece (std::int64_t start, std::int32_t count, float* const* output, std::int32_t m);
    float listenWindowAt (std::int64_t position, std::size_t& next) const noexcept;
    std::int32_t readSlack() const noexcept;

    BlockReader input;
    StageInput stageInput;
    std::shared_ptr<const vellora::GainEventMap> map;
    std::int32_t channels;
    bool enabled, listen, active = false, listenActive = false;
    std::int64_t pre = 0, post = 0, ramp = 1;
    std::vector<float> taps, paddedTaps;
    std::int32_t half = 0;
    std::int32_t blockCapacity = 0;
    std::vector<float> gains, windows;   // per output sample of a piece
    std::vector<float*> pieceOutputs;
    TapDotProduct dot;

    GainEventStage (const GainEventStage&) = delete;
    GainEventStage& operator= (const GainEventStage&) = delete;
};
