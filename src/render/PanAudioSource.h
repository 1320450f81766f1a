#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

//==============================================================================
/**
    Applies the playback pan between the device's source player and the mix
    of the two transports.

    The far side gets quieter and neither side ever louder: the left channel
    is scaled by min(1, 1 - pan) and the right by min(1, 1 + pan). A change of
    pan ramps over the next block, so it never clicks; at the centre the
    samples pass untouched. Only the first two channels are panned; a mono
    buffer is never changed.

    Threads: setPan() on the message thread, getNextAudioBlock() on the audio
    thread; the pan is an atomic float read once per block. No allocation, no
    lock. Not copyable.
*/
class PanAudioSource final : public juce::AudioSource
{
public:
    /** @param input  the source to pan; not owned, must outlive this object */
    explicit PanAudioSource (juce::AudioSource& input);

    ~PanAudioSource() override;

    /** Sets the pan: -1 full left, 0 centre, +1 full right. Values outside are
        limited to that range; a value that is not a number counts as centre.
        The main window passes its pan setting divided by 50.
    */
    void setPan (float newPan) noexcept;

    /** The pan last set, -1 to +1. */
    float getPan() const noexcept { return pan.load(); }

    /** Forwards to the input. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;

    /** Forwards to the input. */
    void releaseResources() override;

    /** Lets the input fill the block, then pans it. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    juce::AudioSource& input;
    std::atomic<float> pan { 0.0f };
    float lastPan = 0.0f;  // the pan the previous block ended with (audio thread)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanAudioSource)
};
