#pragma once

#include "analysis/CleanupFeatures.h"
#include "render/BlockReader.h"
#include "render/PartReach.h"
#include "render/SpectralFrameCache.h"
#include "render/SpectralSettings.h"
#include "render/StageInput.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

//==============================================================================
/**
    The render chain's short-time Fourier processor. One class serves three
    places of the chain, each with its own SpectralSettings:
    - noise and de-reverb: turns the steady background noise down by a
      smoothed log-spectral-amplitude gain against the recording's noise
      profile (all the way to the floor in the pauses), and takes out the
      room's echo by predicting it from the frames before and turning down
      what still rings;
    - separation: takes out what the music detection marks as music;
    - EQ: the voice shape, the EQ fixes and the boxiness cut as one smooth
      curve, and notches at other steady tones that work only in the pauses.

    The sound is cut into frames of N = 2048 samples every H = 512 (4096 and
    1024 above 60 kHz) on a grid fixed on the recording's timeline, windowed
    by the square root of a Hann window, given one real gain per bin and
    added back together; with every gain 1 that gives the input back. The
    frame grid does not depend on the blocks asked for, so any block size,
    any jump and any order of reads give the same output, sample for sample.

    Every frame is worked out once while it stays in the cache of 161 frames,
    which prepare() allocates in one piece per channel (about 37 KB per frame
    and channel); a stage that has nothing to do allocates nothing and passes
    its input straight on. The channels never look at each other: prepare()
    can start a helper thread for each channel after the first, so that a
    block's channels are worked out side by side, with the same sound as on
    one thread. After prepare(), process() neither allocates nor locks; with
    helpers it waits for them to finish the block. Pulled by one thread at a
    time. Not copyable: the next stage refers to it.
*/
class SpectralStage
{
public:
    /** @param input         reads the stage before; must outlive this object
        @param sampleRate    Hz
        @param numChannels   channels the stage works on (values below 1 count as 1)
        @param sourceLength  the recording's length in samples; outside it the input is silence
        @param features      the clean-up analysis (noise profile, room echo, levels); may be null
        @param settings      what this instance does
        @param eqListen      play only what the stage takes out or adds (an EQ tool is listened to)
    */
    SpectralStage (BlockReader input, double sampleRate, std::int32_t numChannels, std::int64_t sourceLength,
                   std::shared_ptr<const vellora::CleanupFeatures> features, SpectralSettings settings, bool eqListen);

    ~SpectralStage();

    /** Allocates the frame cache, the transforms and the input buffer for
        reads of up to maxBlockFrames frames, so that process() does not
        allocate, and with `helperThreads` starts the threads that work out
        the channels after the first (one per channel, as far as there are
        processor cores). Does nothing for a stage that has nothing to do.
    */
    void prepare (std::int32_t maxBlockFrames, bool helperThreads = true);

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
    /** True when some part works (noise, de-reverb, EQ, notches or music); otherwise the input passes unchanged. */
    bool isActive() const noexcept { return active; }

    /** Needs nothing read before a position (see PartReach): the frames lie on a grid fixed on the timeline, and a frame not in the cache is worked out afresh from the input and the frames it needs, read after any jump. */
    PartReach partReach() const noexcept { return 0; }

    /** How far before a position a read there after a jump reads the stage before, frames: the frames that overlap it and those they are worked out from. */
    std::int64_t lookBack() const noexcept;

    /** The settings in force: noise switched off when the features cannot
        serve it, a music map dropped when it does not fit.
    */
    const SpectralSettings& getSettings() const noexcept { return settings; }

    /** The reverb-tail weight of spectral frame a: that of the feature frame
        holding the frame's centre; 1 when there is no tail mask (or no
        features), 0 for a centre outside it.
    */
    float reverbWeightAt (std::int64_t frame) const noexcept;

    /** The noise pause weight of spectral frame a (0 .. 1, 1 deep in a pause); 0 without one. */
    float noisePauseWeightAt (std::int64_t frame) const noexcept;

    std::int32_t getFrameSize() const noexcept { return frameSize; }   /**< N */
    std::int32_t getHop() const noexcept { return hop; }               /**< H */
    std::int32_t getBins() const noexcept { return bins; }             /**< K = N / 2 + 1 */
    std::int32_t getReverbLag() const noexcept { return reverbLag; }   /**< L: frames back to the late reverberation. */
    float getDecay() const noexcept { return decay; }                  /**< D: how far the room decays in L frames. */
    float getNoiseFloorGain() const noexcept { return noiseFloor; }    /**< The noise gain's floor. */
    bool hasEchoModel() const noexcept { return echoModel; }           /**< The de-reverb predicts from the learned room echo. */

    /** The quefrencies searched for the voice's pitch (400 down to 70 Hz), first and last. */
    std::pair<std::int32_t, std::int32_t> getPitchQuefrencies() const noexcept
    {
        return { lowestPitchQuefrency, highestPitchQuefrency };
    }

    /** Bytes held by the frame cache once prepared (0 for a stage with nothing to do). */
    std::size_t getCacheBytes() const noexcept;

    /** Frames the cache holds at most. */
    static constexpr std::int32_t cacheFrames = 161;

private:
    class Channel;
    class Helpers;

    /** One block's work, as every channel sees it. */
    struct Block
    {
        std::int64_t start = 0;
        std::int32_t count = 0;
        std::int64_t first = 0, last = 0;     // the frames that overlap the block
        const float* const* samples = nullptr; // the input per channel, from samplesStart on
        std::int64_t samplesStart = 0;
        float* const* output = nullptr;
        std::int32_t channels = 0;            // channels written
    };

    void ensurePrepared (std::int32_t blockFrames);
    std::int32_t backFrames() const noexcept;
    std::int32_t aheadFrames() const noexcept;
    std::int64_t featureFrameOf (std::int64_t frame) const noexcept;

    BlockReader passThrough;
    std::optional<StageInput> input;
    std::shared_ptr<const vellora::CleanupFeatures> features;
    SpectralSettings settings;
    bool eqListen = false, active = false;
    std::int32_t numChannels = 1;
    double sampleRate = 48000.0;

    std::int32_t frameSize = 2048, hop = 512, bins = 1025, reverbLag = 1;
    std::int32_t lowestPitchQuefrency = 0, highestPitchQuefrency = 0;

    // The parts' constants.
    float reverbAmount = 0.0f, overSubtraction = 0.5f, reverbFloor = 1.0f, predictionWeight = 0.0f,
          predictionFloor = 1.0f, decay = 0.0f;
    float noiseFloor = 1.0f, logNoiseFloor = 0.0f;
    bool echoModel = false;

    // Tables worked out once; each empty unless its part is on.
    std::vector<float> window, synthesisWindow;
    std::vector<float> eqGain, notchGain;
    std::vector<float> notchPauseWeights, noisePauseWeights, tailWeights;
    std::vector<std::int32_t> musicBand;
    std::vector<float> musicFraction;
    std::vector<std::vector<float>> inverseNoise;          // per channel, 1 / noise power per bin
    std::vector<std::vector<float>> tapsRe, tapsIm;        // per channel, tap after tap, bin after bin

    // Worked out while pulling.
    std::vector<std::unique_ptr<Channel>> channels;
    std::unique_ptr<Helpers> helpers;
    std::int32_t preparedFrames = 0;

    SpectralStage (const SpectralStage&) = delete;
    SpectralStage& operator= (const SpectralStage&) = delete;
};
