#pragma once

#include "render/EditedAudioSource.h"
#include "render/PlaybackTransport.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

//==============================================================================
/**
    The framework's transport as the window's audio graph holds it: it plays
    one source through a read-ahead buffer into the mixer, and remembers the
    rate it counts positions at (the audio device's, once a device prepared
    it), so that positions can be told in the source's own samples.

    prepareToPlay comes from the audio device's side; the rest from the
    message thread. Not copyable.
*/
class TransportSource final : public juce::AudioTransportSource
{
public:
    TransportSource() = default;

    /** The rate the framework's transport counts at until a device prepares it, Hz. */
    static constexpr double unpreparedRate = 44100.0;

    /** Notes the device's rate, then prepares as the framework's transport does. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;

    /** The rate positions are counted at: the device's, once one prepared the
        transport, else unpreparedRate. Hz.
    */
    double getCountingRate() const noexcept { return countingRate.load(); }

private:
    std::atomic<double> countingRate { unpreparedRate };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportSource)
};

//==============================================================================
/**
    One of the two playback transports as the transport switch drives it: a
    framework transport with its own read-ahead thread, buffering
    PlaybackTransport::readAheadSamples of its source.

    The framework counts positions at the device's rate, and converts them
    from and to the source's samples by truncation; this turns them back into
    the source's samples, exact when the two rates are equal or the device's
    is a multiple of the source's, else within a sample. Without an audio
    device the transport is never prepared: it keeps its source and
    positions but plays nothing.

    Message thread only. The transport and the thread must outlive it. Not copyable.
*/
class ReadAheadTransport final : public PlaybackTransport
{
public:
    /** @param transport        the framework transport, an input of the window's mixer
        @param readAheadThread  the thread that fills its read-ahead buffer
    */
    ReadAheadTransport (TransportSource& transport, juce::TimeSliceThread& readAheadThread);

    // PlaybackTransport
    void setSource (EditedAudioSource* source, double sourceSampleRate) override;
    void start() override;
    void stop() override;
    bool isPlaying() const override;
    void setGain (float gain) override;
    std::int64_t getReadPosition() const override;
    void setReadPosition (std::int64_t position) override;
    double getSourceSampleRate() const override { return sourceRate; }
    std::int64_t getTotalLength() const override;

private:
    /** Counted samples per source sample; 1 without a source. */
    double deviceSamplesPerSourceSample() const noexcept;

    TransportSource& transport;
    juce::TimeSliceThread& thread;
    EditedAudioSource* source = nullptr;
    double sourceRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadAheadTransport)
};
