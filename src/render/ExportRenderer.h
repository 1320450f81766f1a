#pragma once

#include "model/EditPlan.h"
#include "render/ExportOptions.h"
#include "render/ExportQuantiser.h"
#include "render/PartReach.h"
#include "render/PolyphaseResampler.h"
#include "render/RenderChain.h"
#include "render/RenderSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <functional>
#include <memory>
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

    /** The most blocks worth rendering at once: the thread that writes or
        compares them runs beside the parts. */
    static constexpr int mostParts = 6;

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
    /** Opens one more reader of the recording, or gives null. */
    using ReaderOpener = std::function<std::unique_ptr<juce::AudioFormatReader>()>;

    /** From now on handOverAll renders several blocks at once, each part on
        a thread of its own with a renderer and a reader of its own, and hands
        them over in order, the same samples bit for bit. Only an export whose
        blocks can be rendered alone is split (see rendersBlocksAlone); for
        any other, and when fewer than two readers open, nothing changes.

        Call before rendering starts, on the thread that renders.

        @param openReader  opens a reader of the same recording for each part
        @param parts       the most blocks rendered at once
    */
    void renderInParts (const ReaderOpener& openReader, int parts);

    /** True when renderInParts split the export. */
    bool isRenderedInParts() const noexcept { return parts != nullptr; }

    /** The number of parts of an export rendered in parts, else 1. */
    int numParts() const noexcept;

    /** Takes a block of an export rendered in parts: which part rendered it,
        the export frame it starts at, its outputChannels() channels and its
        frames. False refuses it and every block after it.
    */
    using PartVisitor = std::function<bool (int part, std::int64_t start, const float* const* block, std::int32_t frames)>;

    /** For an export rendered in parts: renders every block and gives it to
        `visit` on the thread of the part that rendered it (each part's blocks
        in order, the parts at the same time), asking keepGoing on the calling
        thread before each block with the fraction of the timeline done, in
        the timeline's order.
    */
    HandOver visitParts (const PartVisitor& visit, const std::function<bool (double)>& keepGoing);

    /** True when each block of the export can be rendered on its own, in any
        order, and still comes out as in one run from the start: every step
        from the recording to the file states how far back of a block it
        must start (partReach).
    */
    bool rendersBlocksAlone() const noexcept;

    /** How many frames of the timeline before a block must be rendered, in
        order, for the block to come out as in one run from the start: the
        render chain's reach, and the rate converter's filter when resampling.
        No value at 16 bits: the dither's generator runs on through the whole
        export.
    */
    PartReach partReach() const noexcept;

    /** For tests of the rule: blocks rendered alone start this many frames
        later than partReach asks (never after the block's own first frame).
        Call before renderInParts.
    */
    void shortenReachForTests (std::int64_t frames) noexcept { reachShortfall = frames; }

    /** Renders the block of the timeline that starts at `start` (a multiple
        of blockFrames), quantised, for a renderer that renders blocks alone:
        the partReach frames before it go through the chain first. When
        resampling, the block is the export frames that lie on that stretch of
        the timeline (exportFrameAt (start) is the first).
        @returns the frames of the block, as renderNextBlock does
    */
    std::int32_t renderBlockAt (std::int64_t start);

    /** The first export frame at or after a frame of the timeline: the
        frame itself, or converted to the export rate and rounded up. */
    std::int64_t exportFrameAt (std::int64_t timelineFrame) const noexcept;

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

    /** Samples clamped to full scale so far, the parts' included; never any at 32-bit float. */
    std::uint64_t clippedSamples() const noexcept;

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

    /** renderBlockAt when resampling: the timeline around the block goes through a rate converter started afresh. */
    std::int32_t renderResampledBlockAt (std::int64_t start, std::int64_t reach);

    /** Renders [from, to) of the timeline through the chain and drops it, so that the stages have read it. */
    void readThrough (std::int64_t from, std::int64_t to);

    /** Rounds the n frames of the output to the export's depth. */
    void quantise (std::int32_t n) noexcept;

    /** Takes the parts' blocks in order, each with `take` (false refuses it). */
    HandOver takeParts (const PartVisitor* visit, const std::function<bool (const float* const*, std::int32_t)>& take,
                        const std::function<bool (double)>& keepGoing);

    class Parts;

    using Buffer = std::vector<std::vector<float>>;
    static std::vector<float*> pointersTo (Buffer& buffer);

    const EditPlan& plan;
    const RenderSettings snapshot; // for the parts' renderers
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
    std::int64_t reachShortfall = 0;
    std::unique_ptr<Parts> parts;

    ExportRenderer (const ExportRenderer&) = delete;
    ExportRenderer& operator= (const ExportRenderer&) = delete;
};
