#pragma once

#include "render/BleedMuteStage.h"
#include "render/BlockReader.h"
#include "render/BranchTap.h"
#include "render/ClickRepairStage.h"
#include "render/CompressorStage.h"
#include "render/DeEssStage.h"
#include "render/GainEventStage.h"
#include "render/HumRemovalStage.h"
#include "render/ListenTarget.h"
#include "render/LoudnessGainStage.h"
#include "render/OutputMixer.h"
#include "render/PartReach.h"
#include "render/RenderSettings.h"
#include "render/SpectralStage.h"
#include "render/StageSwitches.h"

#include <cstdint>
#include <memory>
#include <vector>

//==============================================================================
/**
    The fixed sequence of processing stages that every sound made from a
    recording passes through, whether it is played, measured after processing
    or exported.

    The chain is pulled: its consumer asks for a block at a position, the last
    stage asks the stage before it, and so on back to the source reader.
    Positions are samples on the recording's own timeline, also when the
    consumer plays the edited timeline (the edit renderer asks the chain for
    the source stretches of the edit's sections).

    The stages, in the order of the signal:
        1  click repair            2  plosive reduction       3  hum removal
        4  noise and de-reverb     5  de-essing               6  consonant softening
        7  breath reduction        8  bleed mute              9  branch tap A
        10 music separation        11 branch tap B            12 EQ
        13 compressor and tone     14 output mixer            15 loudness gain
    followed by the pause-only mask while hum, noise or reverb is listened to.

    Which stages work follows the listen rule (StageSwitches). A stage whose
    tool is off, or whose analysis is not in yet, hands its input on
    unchanged, so with every tool off the chain's output is the recording
    itself.

    prepare() allocates what the working stages keep between reads, among
    them the frame caches of the spectral stages that have something to do
    (some 12 MB for a stereo recording each).

    Built on the message thread (playback) or on the thread of the export or
    job that owns it; then pulled by one thread at a time, without locks.
    read() does not allocate once prepare() has reserved room for the largest
    block. The stages refer to one another, so a chain is built in place and
    never copied or moved; its owner keeps it at a fixed address.
*/
class RenderChain
{
public:
    /** Builds the chain.

        @param source        reads the recording; kept twice (for the first stage and for the output mixer); must outlive the chain
        @param sampleRate    the recording's rate in Hz
        @param numChannels   the recording's channel count (values below 1 count as 1)
        @param sourceLength  the recording's length in samples
        @param settings      what the stages do; copied
        @param listen        the tool whose headphones are on
    */
    RenderChain (BlockReader source, double sampleRate, std::int32_t numChannels, std::int64_t sourceLength,
                 const RenderSettings& settings, ListenTarget listen);

    ~RenderChain();

    /** Reserves the stages' buffers for reads of up to maxBlockFrames frames,
        so that read() does not allocate. Call before pulling starts.
    */
    void prepare (std::int32_t maxBlockFrames);

    /** Fills the channels with the chain's output for [start, start + count).
        Channels beyond the chain's own count read as silence.

        Consecutive calls should ask for consecutive stretches; a jump is
        allowed (the stages start their buffers afresh), it only costs time.
    */
    void read (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t numChannels);

    /** The same as read(), so that the chain can serve as a block reader. */
    void operator() (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t numChannels)
    {
        read (start, count, channels, numChannels);
    }

    /** Plays only the pauses: from now on every sample is weighted by the mask,
        one weight per block of blockLength samples, interpolated linearly
        between block centres and held flat beyond the first and last centre.
        An empty mask plays everything. Call before pulling starts.

        @param mask         one weight (0 speech .. 1 pause) per mask block
        @param blockLength  samples per mask block (values below 1 count as 1)
    */
    void setPauseMask (std::vector<float> mask, std::int32_t blockLength);

    /** The pause-only weights; empty when the chain plays everything. */
    const std::vector<float>& getPauseMask() const noexcept { return pauseMask; }

    /** Samples per pause-mask block; 480 unless the mask says otherwise. */
    std::int32_t getMaskBlockLength() const noexcept { return maskBlockLength; }

    /** How far before a position the chain must have been read through, in
        order, for its output there to be what a read from the start gives:
        the reaches of its stages added up in the order of the signal (see
        PartReach). No value when a stage can only be read from the start.
    */
    PartReach partReach() const noexcept;

    /** How far before a position a read there after a jump reaches back into
        the recording, in frames: what a jump costs beyond a read in order,
        which has read all that already. The stages' look-backs added up
        (the compressor's, up to 24 s, is by far the longest).
    */
    std::int64_t lookBack() const noexcept;

    /** The channel count the stages work with, at least 1. */
    std::int32_t getNumChannels() const noexcept { return numChannels; }

    /** Samples per mask block when nothing sets another length. */
    static constexpr std::int32_t defaultMaskBlockLength = 480;

    /** How long the pause-only weights take to rise after a word, s. */
    static constexpr double pauseListenRampSeconds = 0.01;

    /** The three spectral stages, for a look at what they do. */
    const SpectralStage& getNoiseReverbStage() const noexcept { return noiseReverb; }
    const SpectralStage& getSeparationStage() const noexcept { return separation; }
    const SpectralStage& getEqStage() const noexcept { return eq; }

private:
    void applyPauseMask (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t n) const noexcept;

    BlockReader sourceForStages, sourceForMixer;
    std::int32_t numChannels;
    StageSwitches switches;

    ClickRepairStage clickRepair;        // 1  marked clicks
    GainEventStage plosives;             // 2  marked plosives, low band
    HumRemovalStage humRemoval;          // 3  hum track
    SpectralStage noiseReverb;           // 4  spectral: noise and de-reverb
    DeEssStage deEss;                    // 5  sibilance map
    GainEventStage consonants;           // 6  marked consonants, high band
    GainEventStage breaths;              // 7  marked breaths
    BleedMuteStage bleedMute;            // 8  bleed map
    BranchTap tapA;                      // 9  after the repairs
    SpectralStage separation;            // 10 spectral: music separation
    BranchTap tapB;                      // 11 after the separation
    SpectralStage eq;                    // 12 spectral: voice shape, fixes, boxiness, tone notches
    CompressorStage compressorAndTone;   // 13 compressor, then tone shaping
    OutputMixer mixer;                   // 14
    LoudnessGainStage loudnessGain;      // 15 leveler curve

    std::vector<float> pauseMask;
    std::int32_t maskBlockLength = defaultMaskBlockLength;

    RenderChain (const RenderChain&) = delete;
    RenderChain& operator= (const RenderChain&) = delete;
};

/** Builds a render chain on the heap, at the fixed address a chain needs;
    for owners that cannot hold one as a member (the arguments are those of
    the RenderChain constructor).
*/
std::unique_ptr<RenderChain> buildRenderChain (BlockReader source, double sampleRate, std::int32_t numChannels,
                                               std::int64_t sourceLength, const RenderSettings& settings,
                                               ListenTarget listen);
