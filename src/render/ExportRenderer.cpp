#include "render/ExportRenderer.h"

#include "render/BlockHandOff.h"
#include "render/EditRenderer.h"
#include "render/RecordingReader.h"

#include <algorithm>
#include <cstring>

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

ExportRenderer::~ExportRenderer() = default;

//==============================================================================
double ExportRenderer::progress() const noexcept
{
    if (plan.outputLength < 1)
        return 1.0;
    return (double) timelinePosition / (double) plan.outputLength;
}

std::int64_t ExportRenderer::expectedLength() const noexcept
{
    return resampler.isActive() ? resampler.outputLengthFor (plan.outputLength) : plan.outputLength;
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
