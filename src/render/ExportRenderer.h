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

    /** The most parts rendered at once (fewer on a computer with fewer
        processors): each part writes or compares its own blocks, so every
        processor can render one. */
    static constexpr int mostParts = 8;

    /** The most work that starting the parts may add, as a share of the
        export's: each part but the first reads the chain's look-back before
        its stretch, so a setting with a long one (a slow release on the log
        envelope) is rendered in fewer parts, or in one run. */
    static constexpr double mostExtraWork = 0.12;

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

    /** Renders the rest of the export block by block, in one run, and hands
        each block over in order, asking keepGoing before each one with the
        fraction of the timeline rendered so far (progress()). An export split
        into parts is given out by visitParts instead.

        @param handOff    takes copies of the blocks, with outputChannels() channels
        @param keepGoing  may be empty; false stops
    */
    HandOver handOverAll (BlockHandOff& handOff, const std::function<bool (double)>& keepGoing);

    /** The channels of the last block, outputChannels() of them. */
    const float* const* getOutput() const noexcept { return outputPointers.data(); }

    //==============================================================================
    /** Opens one more reader of the recording, or gives null. */
    using ReaderOpener = std::function<std::unique_ptr<juce::AudioFormatReader>()>;

    /** Splits the export into parts for visitParts: one long stretch of the
        timeline per part (see partStretches), each rendered in order on a
        thread of its own with a renderer and a reader of its own, the same
        samples bit for bit. Only an export whose stretches can be rendered
        alone is split (see rendersBlocksAlone), into no more parts than keep
        the look-back they pay (lookBack) within mostExtraWork of the export;
        when that leaves one part, or fewer than two readers open, nothing
        changes and the export renders in one run.

        Call before rendering starts, on the thread that renders.

        @param openReader     opens a reader of the same recording for each part
        @param parts          the most parts rendered at once
        @param mostExtraWork  the most the parts' look-backs may add, as a share of the export
    */
    void renderInParts (const ReaderOpener& openReader, int parts, double mostExtraWork = ExportRenderer::mostExtraWork);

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
        in order, the parts at the same time, so the blocks come in no overall
        order: `start` says where each goes). keepGoing is asked on the
        calling thread before the first block and after every block visited,
        with the fraction of the timeline rendered (1 after the last); a part
        starts its next block only once keepGoing has been asked about its
        last one, so a stop leaves at most one more block per part.
    */
    HandOver visitParts (const PartVisitor& visit, const std::function<bool (double)>& keepGoing);

    /** True when any stretch of the export can be rendered on its own and
        still comes out as in one run from the start: every step from the
        recording to the file states how far back of a stretch it must start
        (partReach).
    */
    bool rendersBlocksAlone() const noexcept;

    /** How many frames of the timeline before a block must be rendered, in
        order, for the block to come out as in one run from the start: the
        render chain's reach, and the rate converter's filter when resampling.
        No value at 16 bits: the dither's generator runs on through the whole
        export.
    */
    PartReach partReach() const noexcept;

    /** What a part pays to start a stretch anywhere but at the beginning,
        in frames of the timeline read before it: partReach, and the chain's
        look-back (RenderChain::lookBack). */
    std::int64_t lookBack() const noexcept;

    /** For tests of the rule: stretches rendered alone start this many
        frames later than partReach asks (never after the stretch's own first
        frame). Call before renderInParts.
    */
    void shortenReachForTests (std::int64_t frames) noexcept { reachShortfall = frames; }

    /** From now on renderNextBlock gives the blocks of the stretch [start,
        end) of the timeline, quantised, then 0: for a renderer that renders
        stretches alone. The partReach frames before the stretch go through
        the chain first. When resampling, the blocks are the export frames
        that lie on the stretch (exportFrameAt (start) is the first), the
        last of them coming with the stretch's last block.
    */
    void renderStretch (std::int64_t start, std::int64_t end);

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

    /** Frames of the edited timeline rendered so far (by all the parts together, in parts). */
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

    /** Renders [from, to) of the timeline through the chain and drops it, so that the stages have read it. */
    void readThrough (std::int64_t from, std::int64_t to);

    /** Renders [from, to) of the timeline (within it) through the chain and feeds it to the rate converter. */
    void feedTimeline (std::int64_t from, std::int64_t to);

    /** Feeds the rate converter what follows the stretch, up to the frames its
        last frames reach: the timeline's own, silence past its end. */
    void feedAfterStretch();

    /** Rounds the n frames of the output to the export's depth. */
    void quantise (std::int32_t n) noexcept;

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
    std::int64_t stretchEnd = 0;  // renderNextBlock stops here: the timeline's end, or a part's stretch's
    bool stretchAlone = false;    // a part's stretch: its last frames come with its last block
    bool finished = false;
    std::int64_t reachShortfall = 0;
    std::unique_ptr<Parts> parts;

    ExportRenderer (const ExportRenderer&) = delete;
    ExportRenderer& operator= (const ExportRenderer&) = delete;
};
