/*
 * Pans the wrapped source's output after it fills each block. setPan() stores the target
 * atomically, and each block ramps the first two channels from the previous block's pan to that
 * target.
 */
#include "render/PanAudioSource.h"

#include <algorithm>
#include <cmath>

PanAudioSource::PanAudioSource (juce::AudioSource& source)
    : input (source)
{
}

PanAudioSource::~PanAudioSource() = default;

void PanAudioSource::setPan (float newPan) noexcept
{
    pan.store (std::isnan (newPan) ? 0.0f : std::clamp (newPan, -1.0f, 1.0f));
}

void PanAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    input.prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void PanAudioSource::releaseResources()
{
    input.releaseResources();
}

void PanAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    input.getNextAudioBlock (info);

    const auto target = pan.load();
    if (info.buffer == nullptr || info.buffer->getNumChannels() <= 1)
    {
        lastPan = target;
        return;
    }

    // At centre both ramps run from 1 to 1, so skipping them changes nothing.
    if (target == 0.0f && lastPan == 0.0f)
        return;

    // A pan of 0.5 gives the left channel min(1, 0.5) = 0.5 and the right channel min(1, 1.5) = 1.
    info.buffer->applyGainRamp (0, info.startSample, info.numSamples,
                                std::min (1.0f, 1.0f - lastPan), std::min (1.0f, 1.0f - target));
    info.buffer->applyGainRamp (1, info.startSample, info.numSamples,
                                std::min (1.0f, 1.0f + lastPan), std::min (1.0f, 1.0f + target));
    lastPan = target;
}
