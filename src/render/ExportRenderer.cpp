#include "render/ExportRenderer.h"

#include "render/BlockHandOff.h"
#include "render/EditRenderer.h"
#include "render/RecordingReader.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace
{
std::int32_t channelsOf (const juce::AudioFormatReader& reader)
{
    return std::max (1, (std::int32_t) reader.numChannels);
}
} // namespace

//==============================================================================
void ExportRenderer::SourceRead::operator() (std::int64_t start, std::int32_t count,
                                             float* const* channels, std::int32_t numChannels) const
{
    readRecordingBlock (*reader, start, count, channels, numChannels);
}

std::vector<float*> ExportRenderer::pointersTo (Buffer& buffer)
{
    std::vector<float*> pointers;
    for (auto& channel : buffer)
        pointers.push_back (channel.data());
    return pointers;
}

ExportRenderer::ExportRenderer (juce::AudioFormatReader& reader, const EditPlan& editPlan,
                                const RenderSettings& settings, const ExportOptions& exportOptions)
    : plan (editPlan),
      snapshot (settings),
      options (exportOptions),
      numSourceChannels (channelsOf (reader)),
      numOutputChannels (std::max (1, exportOutputChannels (exportOptions, channelsOf (reader)))),
      rate (exportOptions.sampleRate > 0.0 ? exportOptions.sampleRate : reader.sampleRate),
      sourceRead { &reader },
      resampler (reader.sampleRate, rate, numOutputChannels),
      chain (sourceRead, reader.sampleRate, numSourceChannels, std::max<std::int64_t> (0, reader.lengthInSamples),
             settings, listenNone),
      quantiser (exportBitDepth (exportOptions), numOutputChannels)
{
    chain.prepare (blockFrames);

    const auto sourceCount = (std::size_t) numSourceChannels;
    const auto outputCount = (std::size_t) numOutputChannels;
    renderBuffer.assign (sourceCount, std::vector<float> ((std::size_t) blockFrames));
    scratchBuffer.assign (sourceCount, std::vector<float> ((std::size_t) blockFrames));
    renderPointers = pointersTo (renderBuffer);
    scratchPointers = pointersTo (scratchBuffer);

    const bool mixdown = numOutputChannels == 1 && numSourceChannels > 1;
    mapsToItself = ! mixdown && numOutputChannels <= numSourceChannels && ! exportIsPanned (options, numSourceChannels);
    if (mapsToItself)
    {
        mappedPointers.assign (renderPointers.begin(), renderPointers.begin() + numOutputChannels);
    }
    else
    {
        mappedBuffer.assign (outputCount, std::vector<float> ((std::size_t) blockFrames));
        mappedPointers = pointersTo (mappedBuffer);
    }

    // Resampled blocks stay where the resampler made them.
    outputPointers = mappedPointers;
}

//==============================================================================
/**
    The renderers of an export split into parts: part p renders the blocks
    p, p + parts, p + 2 x parts, ... on a thread of its own, one block ahead
    at most, and the rendering thread takes the blocks in order.
*/
class ExportRenderer::Parts
{
public:
    Parts (std::vector<std::unique_ptr<juce::AudioFormatReader>> partReaders, const EditPlan& plan,
           const RenderSettings& settings, const ExportOptions& options, std::int64_t reachShortfall)
        : readers (std::move (partReaders))
    {
        for (auto& reader : readers)
        {
            workers.push_back (std::make_unique<Worker> (*reader, plan, settings, options));
            workers.back()->renderer.shortenReachForTests (reachShortfall);
        }
        blockCount = (plan.outputLength + blockFrames - 1) / blockFrames;
    }

    ~Parts() { stop(); }

    /** Starts the threads; the blocks are rendered from the first on, each
        given to `visit` (when not null) on its part's thread. */
    void start (const PartVisitor* visit)
    {
        visitor = visit;
        for (std::size_t p = 0; p < workers.size(); ++p)
            workers[p]->thread = std::thread ([this, p] { render ((std::int64_t) p); });
    }

    int count() const noexcept { return (int) workers.size(); }

    /** Ends the threads, waiting for the blocks being rendered. */
    void stop()
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            stopping = true;
        }
        changed.notify_all();
        for (auto& worker : workers)
            if (worker->thread.joinable())
                worker->thread.join();
    }

    std::int64_t blocks() const noexcept { return blockCount; }

    /** Waits for block `index` and gives its channels and frames, or null
        when the visitor refused it; the block stays until `release`.
    */
    const float* const* waitFor (std::int64_t index, std::int32_t& frames)
    {
        auto& worker = *workers[(std::size_t) (index % (std::int64_t) workers.size())];
        std::unique_lock<std::mutex> hold (lock);
        changed.wait (hold, [&] { return worker.ready == index; });
        frames = worker.frames;
        return worker.refused ? nullptr : worker.renderer.getOutput();
    }

    /** Lets the part that rendered block `index` go on to its next one. */
    void release (std::int64_t index)
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            workers[(std::size_t) (index % (std::int64_t) workers.size())]->ready = -1;
        }
        changed.notify_all();
    }

    std::uint64_t clippedSamples() const noexcept
    {
        std::uint64_t clipped = 0;
        for (const auto& worker : workers)
            clipped += worker->renderer.clippedSamples();
        return clipped;
    }

private:
    struct Worker
    {
        Worker (juce::AudioFormatReader& reader, const EditPlan& plan, const RenderSettings& settings,
                const ExportOptions& options)
            : renderer (reader, plan, settings, options)
        {
            // The parts already keep the cores busy.
            renderer.resampler.workAlone();
        }

        ExportRenderer renderer;
        std::int64_t ready = -1; // the block waiting in the renderer's output
        std::int32_t frames = 0;
        bool refused = false;
        std::thread thread;
    };

    void render (std::int64_t part)
    {
        auto& worker = *workers[(std::size_t) part];
        const auto step = (std::int64_t) workers.size();
        for (auto index = part; index < blockCount; index += step)
        {
            {
                // The block before stays in the output until it is taken.
                std::unique_lock<std::mutex> hold (lock);
                changed.wait (hold, [&] { return stopping || worker.ready < 0; });
                if (stopping)
                    return;
            }
            const auto frames = worker.renderer.renderBlockAt (index * blockFrames);
            const bool refused = visitor != nullptr
                              && ! (*visitor) ((int) part, worker.renderer.exportFrameAt (index * blockFrames),
                                               worker.renderer.getOutput(), frames);
            {
                const std::lock_guard<std::mutex> hold (lock);
                worker.frames = frames;
                worker.refused = refused;
                worker.ready = index;
            }
            if (refused)
            {
                changed.notify_all();
                return;
            }
            changed.notify_all();
        }
    }

    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    std::vector<std::unique_ptr<Worker>> workers;
    std::int64_t blockCount = 0;
    const PartVisitor* visitor = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    bool stopping = false;
};

ExportRenderer::~ExportRenderer() = default;

void ExportRenderer::renderInParts (const ReaderOpener& openReader, int partCount)
{
    if (partCount < 2 || ! rendersBlocksAlone() || timelinePosition != 0)
        return;

    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    for (int p = 0; p < partCount; ++p)
        if (auto reader = openReader ? openReader() : nullptr)
            readers.push_back (std::move (reader));
    if (readers.size() < 2)
        return;

    parts = std::make_unique<Parts> (std::move (readers), plan, snapshot, options, reachShortfall);
}

PartReach ExportRenderer::partReach() const noexcept
{
    // The dither's generator runs on through the export, sample after sample.
    if (exportBitDepth (options) == 16)
        return std::nullopt;

    // Each converted frame reaches tapsPerSide() frames to either side of its
    // own (one more where its nearest phase is the next frame's first), so the
    // first frame of a block reaches back one frame less than that.
    return resampler.isActive() ? followedBy (chain.partReach(), resampler.tapsPerSide() - 1) : chain.partReach();
}

bool ExportRenderer::rendersBlocksAlone() const noexcept
{
    return partReach().has_value();
}

std::int32_t ExportRenderer::renderBlockAt (std::int64_t start)
{
    timelinePosition = std::clamp<std::int64_t> (start, 0, std::max<std::int64_t> (plan.outputLength, 0));
    finished = false;
    const auto reach = std::max<std::int64_t> (0, partReach().value_or (0) - reachShortfall);
    if (resampler.isActive())
        return renderResampledBlockAt (timelinePosition, reach);

    readThrough (timelinePosition - reach, timelinePosition);
    return renderNextBlock();
}

void ExportRenderer::readThrough (std::int64_t from, std::int64_t to)
{
    for (auto at = std::max<std::int64_t> (from, 0); at < std::min (to, plan.outputLength);)
    {
        const auto n = (std::int32_t) std::min<std::int64_t> (blockFrames, to - at);
        renderEdit (plan.sections, at, n, renderPointers.data(), scratchPointers.data(), numSourceChannels, chain);
        at += n;
    }
}

std::int32_t ExportRenderer::renderResampledBlockAt (std::int64_t start, std::int64_t reach)
{
    const auto end = std::min<std::int64_t> (start + blockFrames, plan.outputLength);
    timelinePosition = std::max (start, end);
    finished = end >= plan.outputLength;
    if (start >= end)
        return 0;

    // The block is the export's frames that lie on [start, end) of the
    // timeline: the converter takes the timeline from its reach before the
    // block on, after the chain has read through its own reach before that,
    // and the converter's reach after the block; before the timeline and
    // past its end lies silence, as for an export made in one run.
    const auto converterReach = std::min<std::int64_t> (reach, resampler.tapsPerSide() - 1);
    const auto from = start - converterReach;
    const auto to = end + resampler.tapsPerSide() + 1;
    readThrough (from - (reach - converterReach), from);
    resampler.startAt (from, resampler.outputLengthFor (start));
    if (from < 0)
        resampler.appendSilence ((std::int32_t) -from);
    const auto renderedTo = std::min (to, plan.outputLength);
    for (auto at = std::max<std::int64_t> (from, 0); at < renderedTo;)
    {
        const auto n = (std::int32_t) std::min<std::int64_t> (blockFrames, renderedTo - at);
        renderEdit (plan.sections, at, n, renderPointers.data(), scratchPointers.data(), numSourceChannels, chain);
        mapChannels (n);
        resampler.feed (mappedPointers.data(), n);
        at += n;
    }
    if (to > renderedTo)
        resampler.appendSilence ((std::int32_t) (to - renderedTo));

    resampler.process (resampler.outputLengthFor (end));
    const auto frames = takeResampled();
    quantise (frames);
    return frames;
}

std::int64_t ExportRenderer::exportFrameAt (std::int64_t timelineFrame) const noexcept
{
    return resampler.isActive() ? resampler.outputLengthFor (timelineFrame) : timelineFrame;
}

int ExportRenderer::numParts() const noexcept
{
    return parts != nullptr ? parts->count() : 1;
}

std::uint64_t ExportRenderer::clippedSamples() const noexcept
{
    return quantiser.getClippedSamples() + (parts != nullptr ? parts->clippedSamples() : 0);
}

//==============================================================================
double ExportRenderer::progress() const noexcept
{
    if (plan.outputLength < 1)
        return 1.0;
    return (double) timelinePosition / (double) plan.outputLength;
}

std::int64_t ExportRenderer::expectedLength() const noexcept
{
    return exportFrameAt (plan.outputLength);
}

std::int32_t ExportRenderer::renderNextBlock()
{
    std::int32_t frames = 0;
    while (frames == 0 && ! finished)
    {
        if (timelinePosition < plan.outputLength)
        {
            const auto n = (std::int32_t) std::min<std::int64_t> (blockFrames, plan.outputLength - timelinePosition);
            // The edit renderer places the kept sections with their gains and
            // fades and leaves exact zeros between them; the recording reaches
            // it only through the chain.
            renderEdit (plan.sections, timelinePosition, n, renderPointers.data(), scratchPointers.data(),
                        numSourceChannels, chain);
            timelinePosition += n;
            mapChannels (n);

            if (resampler.isActive())
            {
                resampler.feed (mappedPointers.data(), n);
                resampler.process (resampler.outputLengthFor (resampler.inputFed()));
                frames = takeResampled();
            }
            else
            {
                frames = n;
            }
        }
        else
        {
            // The whole timeline is in: a run of silence lets the resampler
            // make its last frames, up to the exact length.
            if (resampler.isActive())
            {
                resampler.appendSilence (resampler.tapsPerSide() + 1);
                resampler.process (resampler.outputLengthFor (resampler.inputFed()));
                frames = takeResampled();
            }
            finished = true;
        }
    }

    quantise (frames);
    return frames;
}

ExportRenderer::HandOver ExportRenderer::handOverAll (BlockHandOff& handOff, const std::function<bool (double)>& keepGoing)
{
    if (parts != nullptr)
    {
        return takeParts (nullptr, [&] (const float* const* rendered, std::int32_t n)
        {
            auto* const* block = handOff.nextBlock (n);
            for (std::int32_t c = 0; c < numOutputChannels; ++c)
                std::memcpy (block[c], rendered[c], sizeof (float) * (std::size_t) n);
            return handOff.handOver (n);
        }, keepGoing);
    }

    for (;;)
    {
        if (keepGoing && ! keepGoing (progress()))
            return HandOver::stopped;

        const auto n = renderNextBlock();
        if (n == 0)
            return HandOver::all;

        auto* const* block = handOff.nextBlock (n);
        for (std::int32_t c = 0; c < numOutputChannels; ++c)
            std::memcpy (block[c], outputPointers[(std::size_t) c], sizeof (float) * (std::size_t) n);
        if (! handOff.handOver (n))
            return HandOver::refused;
    }
}

ExportRenderer::HandOver ExportRenderer::visitParts (const PartVisitor& visit, const std::function<bool (double)>& keepGoing)
{
    if (parts == nullptr)
        return HandOver::refused;
    return takeParts (&visit, [] (const float* const*, std::int32_t) { return true; }, keepGoing);
}

ExportRenderer::HandOver ExportRenderer::takeParts (const PartVisitor* visit,
                                                    const std::function<bool (const float* const*, std::int32_t)>& take,
                                                    const std::function<bool (double)>& keepGoing)
{
    parts->start (visit);
    for (std::int64_t index = 0;; ++index)
    {
        if (keepGoing && ! keepGoing (progress()))
        {
            parts->stop();
            return HandOver::stopped;
        }
        if (index >= parts->blocks())
        {
            parts->stop();
            finished = true;
            return HandOver::all;
        }

        std::int32_t n = 0;
        const auto* const* rendered = parts->waitFor (index, n);
        const bool taken = rendered != nullptr && take (rendered, n);
        parts->release (index);
        timelinePosition = std::min (plan.outputLength, (index + 1) * blockFrames);
        if (! taken)
        {
            parts->stop();
            return HandOver::refused;
        }
    }
}

//==============================================================================
void ExportRenderer::mapChannels (std::int32_t n) noexcept
{
    if (mapsToItself)
        return;

    if (numOutputChannels == 1 && numSourceChannels > 1)
    {
        // The mean of the channels.
        const float factor = 1.0f / (float) numSourceChannels;
        float* out = mappedPointers[0];
        for (std::int32_t i = 0; i < n; ++i)
        {
            float sum = renderPointers[0][i];
            for (std::int32_t c = 1; c < numSourceChannels; ++c)
                sum += renderPointers[(std::size_t) c][i];
            out[i] = sum * factor;
        }
        return;
    }

    for (std::int32_t c = 0; c < numOutputChannels; ++c)
    {
        const float* from = renderPointers[(std::size_t) std::min (c, numSourceChannels - 1)];
        std::memcpy (mappedPointers[(std::size_t) c], from, sizeof (float) * (std::size_t) n);
    }

    // The same linear law as the playback pan: the far side is turned down,
    // the near side stays as it is.
    if (exportIsPanned (options, numSourceChannels) && numOutputChannels >= 2)
    {
        const float left = std::min (1.0f, 1.0f - options.pan);
        const float right = std::min (1.0f, 1.0f + options.pan);
        for (std::int32_t i = 0; i < n; ++i)
        {
            mappedPointers[0][i] *= left;
            mappedPointers[1][i] *= right;
        }
    }
}

std::int32_t ExportRenderer::takeResampled()
{
    const auto frames = resampler.getNumOutputFrames();
    if (frames <= 0)
        return 0;

    for (std::int32_t c = 0; c < numOutputChannels; ++c)
        outputPointers[(std::size_t) c] = resampler.getOutput (c);
    return frames;
}

void ExportRenderer::quantise (std::int32_t n) noexcept
{
    if (n > 0)
        quantiser.process (outputPointers.data(), numOutputChannels, n);
}
