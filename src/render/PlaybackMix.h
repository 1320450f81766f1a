#pragma once

#include "render/ReadAheadTransport.h"

#include <juce_audio_basics/juce_audio_basics.h>

//==============================================================================
/**
    The mix of the two playback transports that the pan source plays: each
    transport adds its block to the device's buffer, so mixing needs no
    scratch buffer of its own.

    Threads: prepareToPlay() (which has the transports design the rate
    filters they need) and releaseResources() come from the device's start
    and stop on the message thread, getNextAudioBlock() from the device's
    thread: no allocation, no lock. The transports must outlive it. Not
    copyable.
*/
class PlaybackMix final : public juce::AudioSource
{
public:
    /** @param first, second  the two transports; not owned */
    PlaybackMix (ReadAheadTransport& first, ReadAheadTransport& second);

    ~PlaybackMix() override;

    /** Tells both transports the device's block size and rate. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;

    /** Tells both transports the device has stopped. */
    void releaseResources() override;

    /** Clears the block, then lets each transport add its playback. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    ReadAheadTransport& a;
    ReadAheadTransport& b;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaybackMix)
};
