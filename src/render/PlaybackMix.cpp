/*
 * Sums two transports into one device block: each transport adds its output to the cleared buffer,
 * and start and stop calls reach both.
 */
#include "render/PlaybackMix.h"

PlaybackMix::PlaybackMix (ReadAheadTransport& first, ReadAheadTransport& second)
    : a (first), b (second)
{
}

PlaybackMix::~PlaybackMix() = default;

void PlaybackMix::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    a.prepareToPlay (samplesPerBlockExpected, sampleRate);
    b.prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void PlaybackMix::releaseResources()
{
    a.releaseResources();
    b.releaseResources();
}

void PlaybackMix::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // The transports add rather than overwrite, so without this the previous samples would stay in
    // the mix.
    info.clearActiveBufferRegion();
    a.addNextAudioBlock (info);
    b.addNextAudioBlock (info);
}
