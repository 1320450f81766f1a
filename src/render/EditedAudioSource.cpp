/*
 * Plays an edit plan's timeline as a positionable source. The constructor wraps the reader and
 * builds the render chain, and prepareToPlay() sizes two scratch buffers. Each getNextAudioBlock()
 * renders from the atomic position through renderEdit(), fades toward the stop position, spreads
 * the rendered channels onto the outputs, then advances the position and the rendered end. A seek
 * resets the position and both ends of the rendered range.
 */
#include "render/EditedAudioSource.h"

#include "render/EditRenderer.h"

#include <algorithm>

namespace
{
constexpr double stopFadeSeconds = 0.003;
constexpr int minScratchChannels = 2;
} // namespace

EditedAudioSource::EditedAudioSource (std::unique_ptr<juce::AudioFormatReader> reader, EditPlan editPlan,
                                      const RenderSettings& settings, ListenTarget listen)
    : recording (std::move (reader)),
      plan (std::move (editPlan)),
      chain (recording, recording.getSampleRate(), std::max<std::int32_t> (recording.getNumChannels(), 1),
             recording.getLength(), settings, listen),
      stopFadeLength (std::max<std::int64_t> (1, (std::int64_t) (recording.getSampleRate() * stopFadeSeconds)))
{
}

EditedAudioSource::~EditedAudioSource() = default;

void EditedAudioSource::prepareToPlay (int samplesPerBlockExpected, double)
{
    // At least readAheadChunk, so read-ahead chunks up to 2048 frames fit the prepared capacity.
    const auto frames = std::max (samplesPerBlockExpected, readAheadChunk);
    const auto channels = std::max (minScratchChannels, (int) recording.getNumChannels());
    renderBuffer.setSize (channels, frames, false, false, true);
    sourceBuffer.setSize (channels, frames, false, false, true);
    chain.prepare (frames);
}

void EditedAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const auto n = info.numSamples;
    if (n <= 0 || info.buffer == nullptr)
        return;

    const auto readerChannels = std::max (1, (int) recording.getNumChannels());
    const auto scratchChannels = std::max (minScratchChannels, readerChannels);
    // avoidReallocating keeps the prepared capacity, so only a block longer than prepared
    // allocates.
    renderBuffer.setSize (scratchChannels, n, false, false, true);
    sourceBuffer.setSize (scratchChannels, n, false, false, true);

    const auto outputs = info.buffer->getNumChannels();
    // With 1 output a stereo recording renders 1 channel. With 0 outputs it still renders 1.
    const auto rendered = std::min (readerChannels, std::max (outputs, 1));
    const auto start = position.load();

    renderEdit (plan.sections, start, n, renderBuffer.getArrayOfWritePointers(),
                sourceBuffer.getArrayOfWritePointers(), rendered, chain);

    // Fade out linearly over the last stopFadeLength frames before the stop
    // position; from the stop position on everything is silent.
    const auto stop = stopPosition.load();
    // Runs only when the block reaches the fade window, which starts stopFadeLength frames before
    // the stop.
    if (stop >= 0 && stop - stopFadeLength < start + n)
    {
        for (int i = 0; i < n; ++i)
        {
            // With stop 1000, fade 144 and start 900, frame 0 gets 100/144 ≈ 0.69. Frame 100 and
            // later get 0 after clamping.
            const auto g = std::clamp ((float) (stop - start - i) / (float) stopFadeLength, 0.0f, 1.0f);
            if (g < 1.0f)
                for (int c = 0; c < rendered; ++c)
                    renderBuffer.getWritePointer (c)[i] *= g;
        }
    }

    for (int c = 0; c < outputs; ++c)
        info.buffer->copyFrom (c, info.startSample, renderBuffer, std::min (c, rendered - 1), 0, n);

    position.store (start + n);
    // The rendered start stays at the last seek, so the range grows block by block.
    renderedEnd.exchange (start + n);
}

void EditedAudioSource::setNextReadPosition (juce::int64 newPosition)
{
    position.store (newPosition);

    // The end first: a reader in between then sees an empty or shrinking
    // range, never one that claims more than was rendered at the new place.
    renderedEnd.exchange (newPosition);
    renderedStart.exchange (newPosition);
}

juce::int64 EditedAudioSource::getNextReadPosition() const
{
    return position.load();
}

juce::int64 EditedAudioSource::getTotalLength() const
{
    return plan.outputLength;
}
