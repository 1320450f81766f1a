#include "render/ExportRenderer.h"

#include "render/BlockHandOff.h"
#include "render/EditRenderer.h"
#include "render/ParallelParts.h"
#include "render/PartStretches.h"
#include "render/RecordingReader.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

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
    stretchEnd = std::max<std::int64_t> (plan.outputLength, 0);
}

//==============================================================================
/**
    The renderers of an export split into parts: part p renders its stretch
    of the timeline block by block, in order, on a helper thread, and gives
    each block to the visitor there; the calling thread asks whether to go
    on after every block, and a part starts its next block only once it has.
*/
class ExportRenderer::Parts
{
public:
    Parts (std::vector<std::unique_ptr<juce::AudioFormatReader>> partReaders, const EditPlan& plan,
           const RenderSettings& settings, const ExportOptions& options, std::int64_t reachShortfall,
           const std::vector<std::int64_t>& cuts)
        : readers (std::move (partReaders)),
          length (plan.outputLength),
          threads ((int) readers.size() + 1) // the calling thread asks, the helpers render
    {
        for (std::size_t p = 0; p < readers.size(); ++p)
        {
            workers.push_back (std::make_unique<Worker> (*readers[p], plan, settings, options));
            workers.back()->renderer.shortenReachForTests (reachShortfall);
            workers.back()->from = cuts[p];
            workers.back()->to = cuts[p + 1];
        }
    }

    int count() const noexcept { return (int) workers.size(); }

    /** Renders every part, giving each block to `visit` (when not null),
        and asks keepGoing after each with the frames of the timeline done,
        which `done` follows. */
    HandOver run (const PartVisitor* visit, const std::function<bool (double)>& keepGoing, std::int64_t& done)
    {
        const auto fraction = [this] (std::int64_t frames) { return length < 1 ? 1.0 : (double) frames / (double) length; };
        if (keepGoing && ! keepGoing (fraction (done)))
            return HandOver::stopped;

        auto result = HandOver::all;
        threads.run ([&] (int thread)
        {
            if (thread > 0)
                render (thread - 1, visit);
            else
                result = askAfterEachBlock (keepGoing, fraction, done);
        });
        return result;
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
        std::int64_t from = 0, to = 0; // the stretch of the timeline
        bool unasked = false;          // keepGoing has not been asked about its last block yet
    };

    /** On the calling thread: asks keepGoing after each block any part has
        rendered, in the order they come, until every part is done. */
    HandOver askAfterEachBlock (const std::function<bool (double)>& keepGoing,
                                const std::function<double (std::int64_t)>& fraction, std::int64_t& done)
    {
        std::unique_lock<std::mutex> hold (lock);
        for (;;)
        {
            changed.wait (hold, [&] { return refused || ! asked.empty() || ended == workers.size(); });
            if (refused)
                return HandOver::refused;
            if (asked.empty())
            {
                done = framesDone;
                return HandOver::all;
            }

            const auto part = asked.front();
            asked.pop_front();
            done = framesDone;
            hold.unlock();
            const bool goOn = ! keepGoing || keepGoing (fraction (done));
            hold.lock();
            if (! goOn)
            {
                stopping = true;
                changed.notify_all();
                return HandOver::stopped;
            }
            workers[part]->unasked = false;
            changed.notify_all();
        }
    }

    /** On a helper: renders part p's stretch, a block at a time. */
    void render (std::size_t p, const PartVisitor* visit)
    {
        auto& worker = *workers[p];
        auto& renderer = worker.renderer;
        renderer.renderStretch (worker.from, worker.to);
        auto exportAt = renderer.exportFrameAt (worker.from);
        for (;;)
        {
            {
                std::unique_lock<std::mutex> hold (lock);
                changed.wait (hold, [&] { return stopping || ! worker.unasked; });
                if (stopping)
                    return;
            }

            const auto before = renderer.position();
            const auto frames = renderer.renderNextBlock();
            if (frames == 0)
                break;
            const bool taken = visit == nullptr || (*visit) ((int) p, exportAt, renderer.getOutput(), frames);
            exportAt += frames;

            {
                const std::lock_guard<std::mutex> hold (lock);
                framesDone += renderer.position() - before;
                if (taken)
                {
                    worker.unasked = true;
                    asked.push_back (p);
                }
                else
                {
                    refused = stopping = true;
                }
            }
            changed.notify_all();
            if (! taken)
                return;
        }

        {
            const std::lock_guard<std::mutex> hold (lock);
            ++ended;
        }
        changed.notify_all();
    }

    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    std::vector<std::unique_ptr<Worker>> workers;
    const std::int64_t length;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::size_t> asked; // parts whose last block keepGoing is to be asked about, in the order they came
    std::size_t ended = 0;          // parts done with their stretch
    std::int64_t framesDone = 0;
    bool stopping = false, refused = false;

    ParallelParts threads; // last: its helpers go first
};

ExportRenderer::~ExportRenderer() = default;

void ExportRenderer::renderInParts (const ReaderOpener& openReader, int partCount, double extraWork)
{
    if (partCount < 2 || ! rendersBlocksAlone() || timelinePosition != 0)
        return;

    auto cuts = partStretches (plan.outputLength, lookBack(), partCount, extraWork, blockFrames);
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    while (readers.size() + 1 < cuts.size())
    {
        auto reader = openReader ? openReader() : nullptr;
        if (reader == nullptr)
            break;
        readers.push_back (std::move (reader));
    }
    if (readers.size() < 2)
        return;
    if (readers.size() + 1 < cuts.size())
    {
        // Fewer readers than parts: cut again for as many as there are.
        cuts = partStretches (plan.outputLength, lookBack(), (int) readers.size(), extraWork, blockFrames);
        readers.resize (cuts.size() - 1);
    }

    parts = std::make_unique<Parts> (std::move (readers), plan, snapshot, options, reachShortfall, cuts);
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

std::int64_t ExportRenderer::lookBack() const noexcept
{
    return partReach().value_or (0) + chain.lookBack();
}

bool ExportRenderer::rendersBlocksAlone() const noexcept
{
    return partReach().has_value();
}

void ExportRenderer::renderStretch (std::int64_t start, std::int64_t end)
{
    const auto length = std::max<std::int64_t> (plan.outputLength, 0);
    start = std::clamp<std::int64_t> (start, 0, length);
    stretchEnd = std::clamp<std::int64_t> (end, start, length);
    stretchAlone = true;
    finished = start >= stretchEnd;
    const auto reach = std::max<std::int64_t> (0, partReach().value_or (0) - reachShortfall);
    if (! resampler.isActive())
    {
        readThrough (start - reach, start);
        timelinePosition = start;
        return;
    }

    // The converter takes the timeline from its reach before the stretch on,
    // after the chain has read through its own reach before that; before the
    // timeline lies silence, as for an export made in one run.
    const auto converterReach = std::min<std::int64_t> (reach, resampler.tapsPerSide() - 1);
    const auto from = start - converterReach;
    readThrough (from - (reach - converterReach), from);
    resampler.startAt (from, resampler.outputLengthFor (start));
    if (from < 0)
        resampler.appendSilence ((std::int32_t) -from);
    feedTimeline (from, start);
    timelinePosition = start;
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

void ExportRenderer::feedTimeline (std::int64_t from, std::int64_t to)
{
    for (auto at = std::max<std::int64_t> (from, 0); at < std::min (to, plan.outputLength);)
    {
        const auto n = (std::int32_t) std::min<std::int64_t> (blockFrames, std::min (to, plan.outputLength) - at);
        renderEdit (plan.sections, at, n, renderPointers.data(), scratchPointers.data(), numSourceChannels, chain);
        mapChannels (n);
        resampler.feed (mappedPointers.data(), n);
        at += n;
    }
}

void ExportRenderer::feedAfterStretch()
{
    const auto to = stretchEnd + resampler.tapsPerSide() + 1;
    feedTimeline (stretchEnd, to);
    if (to > plan.outputLength)
        resampler.appendSilence ((std::int32_t) (to - std::max (stretchEnd, plan.outputLength)));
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
        if (timelinePosition < stretchEnd)
        {
            const auto n = (std::int32_t) std::min<std::int64_t> (blockFrames, stretchEnd - timelinePosition);
            // The edit renderer places the kept sections with their gains and
            // fades and leaves exact zeros between them; the recording reaches
            // it only through the chain.
            renderEdit (plan.sections, timelinePosition, n, renderPointers.data(), scratchPointers.data(),
                        numSourceChannels, chain);
            timelinePosition += n;
            mapChannels (n);
            const bool last = stretchAlone && timelinePosition == stretchEnd;

            if (resampler.isActive())
            {
                resampler.feed (mappedPointers.data(), n);
                if (last)
                    feedAfterStretch();
                resampler.process (resampler.outputLengthFor (std::min (resampler.inputFed(), stretchEnd)));
                frames = takeResampled();
            }
            else
            {
                frames = n;
            }
            finished = last;
        }
        else
        {
            // The whole stretch is in: what follows it lets the resampler make
            // its last frames, up to the exact length.
            if (resampler.isActive())
            {
                feedAfterStretch();
                resampler.process (resampler.outputLengthFor (stretchEnd));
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
    const auto result = parts->run (&visit, keepGoing, timelinePosition);
    finished = result == HandOver::all;
    return result;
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
