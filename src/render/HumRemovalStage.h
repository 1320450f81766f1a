#pragma once

#include "analysis/HumTrack.h"
#include "model/HumSettings.h"
#include "render/BlockReader.h"
#include "render/PartReach.h"

#include <cstdint>
#include <memory>
#include <vector>

//==============================================================================
/**
    The render chain's hum removal: subtracts the mains hum that a hum track
    models, for every sample and channel, harmonics 1 up to the number chosen.
    Stretches of digital silence are left exactly as they are, so the model
    never adds hum where there was none.

    Whether it works is fixed when it is made: hum removal on with at least
    one harmonic, and a track with frames and harmonics that was measured for
    exactly the chosen mains frequency. Otherwise it hands its input on
    bit for bit.

    The constructor and prepare() allocate; process() does not for blocks up
    to the prepared size (longer ones are done in pieces). Used by one thread
    at a time. Not copyable: the next stage refers to it.
*/
class HumRemovalStage
{
public:
    /** @param input        reads the stage before; must outlive this object
        @param track        the hum track, shared read-only; may be null
        @param settings     hum removal on, mains frequency and harmonics (the chain clears `on` while
                            a stage before this one is listened to)
        @param numChannels  the recording's channel count
        @param length       the recording's length in samples: the silence test sees zeros beyond it
    */
    HumRemovalStage (BlockReader input, std::shared_ptr<const vellora::HumTrack> track, const HumSettings& settings,
                     std::int32_t numChannels, std::int64_t length);

    /** True when settings and track together take hum off: on, at least one
        harmonic, and a track with harmonics and at least two frames measured
        for exactly settings.mainsHz (a NaN never matches).
    */
    static bool removesHum (const HumSettings& settings, const vellora::HumTrack* track) noexcept;

    /** Sizes the working buffers for blocks of up to maxBlockFrames frames. */
    void prepare (std::int32_t maxBlockFrames);

    /** Fills the output channels with the input minus the hum for [start, start + count). */
    void process (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numChannels);

    /** The same as process(), so that the stage can serve as the next stage's reader. */
    void operator() (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numChannels)
    {
        process (start, count, output, numChannels);
    }

    /** True when the stage takes hum off. */
    bool isActive() const noexcept { return active; }

    /** Needs nothing read before a position (see PartReach): the hum is worked out from the track by position, and the silence test reads its context afresh for every piece. */
    PartReach partReach() const noexcept { return 0; }

    /** Samples of input read on each side of a block for the silence test. */
    static constexpr std::int32_t context = 32;

    /** |x| at or below this counts as digital silence. */
    static constexpr float silentLevel = 1e-5f;

private:
    void processPiece (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numChannels) noexcept;

    BlockReader input;
    std::shared_ptr<const vellora::HumTrack> track;
    std::int32_t harmonics = 0;
    bool active = false;
    std::int64_t length = 0;
    std::int32_t channels = 1;
    std::int32_t blockCapacity = 0;
    std::vector<float*> pieceOutputs, readPointers;

    std::vector<std::vector<float>> buffers;   // per channel: block + 2 x context
    std::vector<float*> bufferPointers;
    std::vector<float> scratch;                // the hum of one channel, one block
    std::vector<std::int32_t> silentAhead;     // per buffer index: silent samples from there on

    HumRemovalStage (const HumRemovalStage&) = delete;
    HumRemovalStage& operator= (const HumRemovalStage&) = delete;
};
