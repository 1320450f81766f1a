#pragma once

#include "model/EditPlan.h"
#include "render/ExportOptions.h"
#include "render/ExportQuantiser.h"
#include "render/PolyphaseResampler.h"
#include "render/RenderChain.h"
#include "render/RenderSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <functional>
#include <vector>

class BlockHandOff;

//==============================================================================
/**
    Produces the samples of an export, block by block: the recording read
    through its own format reader, passed through a render chain built from
    the export's settings snapshot with no tool listened to, laid out on the
    edited timeline of the plan, mapped to the export's channels (and pan),
    converted to the export's rate when it differs from the recording's, and
    quantised to the export's bit depth (dithered at 16 bits).

    The WAV writer writes what it renders; the read-back check renders the
    same export a second time and compares. The renderer is deterministic
    (fixed block size, fixed dither seeds, nothing depending on timing), so a
    second renderer made from the same inputs gives the same samples bit for
    bit.

    Every sample of the recording goes through the shared recording reader,
    which turns samples that are not finite into 0, and the quantiser clears
    any that a stage might still make: no NaN or infinity reaches the file.

    The constructor builds the chain and allocates every buffer; rendering
    allocates only where the resampler grows its buffers for a longer block.
    Runs on the export's thread, one thread at a time. Used for one pass,
    then dropped. Not copyable or movable: the chain refers to members.
*/
class ExportRenderer
{
public:
    /** Frames of the edited timeline rendered per block. */
    static constexpr std::int32_t blockFrames = 65536;

    /** Builds the chain, the resampler and the buffers, and seeds the dither.

        @param reader    the recording; the caller keeps it alive and unused by others until the renderer is gone
        @param plan      the export's edit plan; the caller keeps it alive
        @param settings  the processing snapshot; copied into the chain
        @param options   what the export is to be
    */
    ExportRenderer (juce::AudioFormatReader& reader, const EditPlan& plan,
                    const RenderSettings& settings, const ExportOptions& options);

    ~ExportRenderer();

    //==============================================================================
    /** Renders the next block of the export, already quantised.

        @returns the frames of the block, 0 once the export is complete. The
                 block stands in the first that many samples of each
                 getOutput() channel and stays valid until the next call.
    */
    std::int32_t renderNextBlock();

    /** How handOverAll ended. */
    enum class HandOver
    {
        all,     /**< Every block was handed over (the hand-off still has to finish). */
        stopped, /**< keepGoing said to stop. */
        refused, /**< The hand-off's consumer refused a block. */
    };

    /** Renders the rest of the export block by block and hands each block over,
        asking keepGoing before each one with the fraction of the timeline
        rendered so far (progress()).

        @param handOff    takes copies of the blocks, with outputChannels() channels
        @param keepGoing  may be empty; false stops
    */
    HandOver handOverAll (BlockHandOff& handOff, const std::function<bool (double)>& keepGoing);

    /** The channels of the last block, outputChannels() of them. */
    const float* const* getOutput() const noexcept { return outputPointers.data(); }

    //==============================================================================
    /** The export's channel count: 1 mono, 2 stereo, else the recording's. */
    std::int32_t outputChannels() const noexcept { return numOutputChannels; }

    /** The recording's channel count (at least 1). */
    std::int32_t sourceChannels() const noexcept { return numSourceChannels; }

    /** The export's sample rate in Hz. */
    double outputRate() const noexcept { return rate; }

    /** Frames of the edited timeline rendered so far. */
    std::int64_t position() const noexcept { return timelinePosition; }

    /** Frames of the edited timeline in all (the plan's output length). */
    std::int64_t timelineLength() const noexcept { return plan.outputLength; }

    /** Fraction of the timeline rendered so far, 0 to 1 (1 for an empty timeline). */
    double progress() const noexcept;

    /** Samples clamped to full scale so far; never any at 32-bit float. */
    std::uint64_t clippedSamples() const noexcept { return quantiser.getClippedSamples(); }

    /** Frames the export has: the timeline's length, converted to the export
        rate and rounded up when resampling.
    */
    std::int64_t expectedLength() const noexcept;

    /** True when the export rate differs from the recording's. */
    bool isResampling() const noexcept { return resampler.isActive(); }

    /** The export's options, as given. */
    const ExportOptions& getOptions() const noexcept { return options; }

private:
    //==============================================================================
    /** Reads the recording for the chain: float samples, non-finite ones as 0. */
    struct SourceRead
    {
        juce::AudioFormatReader* reader;
        void operator() (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t numChannels) const;
    };

    /** Lays the n rendered frames out in the export's channels (mixdown, copies, pan). */
    void mapChannels (std::int32_t n) noexcept;

    /** Points the output at what the resampler made, where it is quantised in place; returns its frame count. */
    std::int32_t takeResampled();

    /** Rounds the n frames of the output to the export's depth. */
    void quantise (std::int32_t n) noexcept;

    using Buffer = std::vector<std::vector<float>>;
    static std::vector<float*> pointersTo (Buffer& buffer);

    const EditPlan& plan;
    const ExportOptions options;
    const std::int32_t numSourceChannels;
    const std::int32_t numOutputChannels;
    const double rate;
    SourceRead sourceRead;
    PolyphaseResampler resampler;
    RenderChain chain;
    ExportQuantiser quantiser;

    Buffer renderBuffer, scratchBuffer, mappedBuffer;
    std::vector<float*> renderPointers, scratchPointers, mappedPointers, outputPointers;
    bool mapsToItself = false; // the mapped channels are the rendered ones
    std::int64_t timelinePosition = 0;
    bool finished = false;

    ExportRenderer (const ExportRenderer&) = delete;
    ExportRenderer& operator= (const ExportRenderer&) = delete;
};
