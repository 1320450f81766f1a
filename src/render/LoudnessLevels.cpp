#include "render/LoudnessLevels.h"

#include "analysis/LevelAnalyzer.h"
#include "render/EditRenderer.h"
#include "render/LevelsInParts.h"
#include "render/ParallelParts.h"
#include "render/RecordingReader.h"
#include "render/RenderChain.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** The most threads a measurement uses, however many processors there are. */
constexpr int mostThreads = 16;

/** A reader as a block reader: float samples, silence outside the recording. */
struct ReaderSource
{
    juce::AudioFormatReader* reader;

    void operator() (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t n) const
    {
        readRecordingBlock (*reader, start, count, channels, n);
    }
};

/** What one thread renders with: its own reader and chain, and room for the edit's scratch. */
struct Renderer
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    ReaderSource source { nullptr }; // the chain refers to it: a renderer stays where it is made
    std::unique_ptr<RenderChain> chain;
    std::vector<std::vector<float>> scratch, lead;
    std::vector<float*> scratchPointers, leadPointers;
    std::int64_t next = -1; // where the last stretch ended
};

/** The readers and chains of a measurement, one per thread, and how they render. */
class Renderers
{
public:
    /** Opens a reader for each thread when the chain can be rendered in
        parts, else one; empty when none opens.
        @param signalLength  frames to be measured; -1 for the recording's length
    */
    Renderers (const LoudnessReaderOpener& openReader, const RenderSettings& settings, int threads,
               std::int64_t signalLength)
    {
        auto wanted = 1;
        for (int r = 0; r < wanted; ++r)
        {
            auto reader = openReader ? openReader() : nullptr;
            if (reader == nullptr)
                break;
            auto& renderer = *renderers.emplace_back (std::make_unique<Renderer>());
            renderer.reader = std::move (reader);
            renderer.source.reader = renderer.reader.get();

            if (r == 0)
            {
                numChannels = std::max (1, (int) renderer.reader->numChannels);
                stretchFrames = LevelsInParts::stretchFramesFor (numChannels);
                rate = renderer.reader->sampleRate;
                sourceLength = std::max<std::int64_t> (0, renderer.reader->lengthInSamples);
                length = signalLength >= 0 ? signalLength : sourceLength;

                // The chain itself says whether, and from how far back, a
                // stretch comes out the same from wherever it starts.
                renderer.chain = buildRenderChain (renderer.source, rate, numChannels, sourceLength,
                                                   settings, listenNone);
                reach = renderer.chain->partReach();

                // No more threads than parts.
                const auto blockSize = std::max<std::int64_t> (1, std::llround (rate * vellora::LevelAnalyzer::blockSeconds));
                const auto partFrames = LevelsInParts::defaultPartBlocks * blockSize;
                if (reach.has_value())
                    wanted = (int) std::clamp<std::int64_t> ((length + partFrames - 1) / partFrames, 1, std::max (1, threads));
            }
        }
        if (renderers.empty())
            return;

        for (auto& owned : renderers)
        {
            auto& renderer = *owned;
            if (renderer.chain == nullptr)
                renderer.chain = buildRenderChain (renderer.source, rate, numChannels, sourceLength,
                                                   settings, listenNone);
            renderer.chain->prepare (stretchFrames);
            for (auto* buffer : { &renderer.scratch, &renderer.lead })
                buffer->assign ((std::size_t) numChannels, std::vector<float> ((std::size_t) stretchFrames));
            for (auto& channel : renderer.scratch)
                renderer.scratchPointers.push_back (channel.data());
            for (auto& channel : renderer.lead)
                renderer.leadPointers.push_back (channel.data());
        }
    }

    bool isEmpty() const noexcept { return renderers.empty(); }
    int count() const noexcept { return (int) renderers.size(); }
    int channels() const noexcept { return numChannels; }
    double sampleRate() const noexcept { return rate; }
    std::int64_t signalLength() const noexcept { return length; }

    /** The cuts for a signal: in parts when there is more than one renderer, else one part for all. */
    LevelsInParts::Cuts cuts() const noexcept
    {
        LevelsInParts::Cuts c;
        if (renderers.size() < 2)
            c.partBlocks = std::numeric_limits<std::int32_t>::max();
        return c;
    }

    /** Renders a stretch with renderer r through `render` (start, count, output, scratch, chain);
        after a jump, the chain first reads its reach ahead of the stretch. */
    template <typename Render>
    void stretch (int r, std::int64_t start, std::int32_t count, float* const* channels, const Render& render)
    {
        auto& renderer = *renderers[(std::size_t) r];
        if (start != renderer.next && reach.value_or (0) > 0)
        {
            // The seam for stages that must look back: what they read ahead
            // of the stretch is rendered and dropped.
            for (auto at = std::max<std::int64_t> (0, start - *reach); at < start;)
            {
                const auto n = (std::int32_t) std::min<std::int64_t> (stretchFrames, start - at);
                render (at, n, renderer.leadPointers.data(), renderer.scratchPointers.data(), *renderer.chain);
                at += n;
            }
        }
        render (start, count, channels, renderer.scratchPointers.data(), *renderer.chain);
        renderer.next = start + count;
    }

private:
    std::optional<std::int64_t> reach;
    std::vector<std::unique_ptr<Renderer>> renderers;
    int numChannels = 1;
    std::int32_t stretchFrames = LevelsInParts::renderFrames; // fewer for a wide recording
    double rate = 0.0;
    std::int64_t sourceLength = 0, length = 0;
};
} // namespace

int loudnessMeasureThreads()
{
    return ParallelParts::partsForThisComputer (mostThreads);
}

std::optional<LoudnessLevels> measureProcessedLevels (const LoudnessReaderOpener& openReader,
                                                      const RenderSettings& settings,
                                                      const std::function<bool()>& shouldStop, int threads)
{
    Renderers renderers (openReader, settings, threads, -1);
    if (renderers.isEmpty())
        return std::nullopt;

    const auto channels = renderers.channels();
    const auto read = [channels] (std::int64_t start, std::int32_t n, float* const* out, float* const*, RenderChain& chain)
    { chain.read (start, n, out, channels); };

    auto levels = LevelsInParts::measure (
        renderers.sampleRate(), channels, renderers.signalLength(), loudnessJobCutoffHz, renderers.count(),
        [&] (int r, std::int64_t start, std::int32_t n, float* const* out) { renderers.stretch (r, start, n, out, read); },
        shouldStop, renderers.cuts());
    if (! levels.has_value())
        return std::nullopt;
    return LoudnessLevels { std::move (levels->truePeaks), std::move (levels->blockLoudness) };
}

std::optional<vellora::LoudnessMeasurement> measureRenderedLoudness (const LoudnessReaderOpener& openReader,
                                                                     const RenderSettings& settings,
                                                                     const EditPlan& plan,
                                                                     const std::function<bool()>& shouldStop,
                                                                     int threads)
{
    Renderers renderers (openReader, settings, threads, std::max<std::int64_t> (0, plan.outputLength));
    if (renderers.isEmpty())
        return std::nullopt;

    const auto channels = renderers.channels();
    const auto edit = [channels, &plan] (std::int64_t start, std::int32_t n, float* const* out, float* const* scratch,
                                         RenderChain& chain)
    { renderEdit (plan.sections, start, n, out, scratch, channels, chain); };

    const auto levels = LevelsInParts::measure (
        renderers.sampleRate(), channels, renderers.signalLength(), loudnessJobCutoffHz,
        renderers.count(),
        [&] (int r, std::int64_t start, std::int32_t n, float* const* out) { renderers.stretch (r, start, n, out, edit); },
        shouldStop, renderers.cuts());
    if (! levels.has_value())
        return std::nullopt;
    return vellora::measureLoudness (levels->blockLoudness, levels->truePeaks, {}, settings.loudness.gate);
}
