/*
 * TransportSource records the rate a device prepares it at. ReadAheadTransport forwards playback
 * calls to it. It converts positions between the transport's counted samples and the source's
 * samples with the ratio of the two rates, and it keeps the source pointer and rate so a missing
 * source reads as position 0 and length 0.
 */
#include "app/ReadAheadTransport.h"

#include <cmath>

void TransportSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    // Atomic because this runs on the device's side while getCountingRate is read on the message
    // thread.
    countingRate.store (sampleRate);
    juce::AudioTransportSource::prepareToPlay (samplesPerBlockExpected, sampleRate);
}

//==============================================================================
ReadAheadTransport::ReadAheadTransport (TransportSource& t, juce::TimeSliceThread& readAheadThread)
    : transport (t), thread (readAheadThread)
{
}

void ReadAheadTransport::setSource (EditedAudioSource* newSource, double newSourceRate)
{
    if (newSource == nullptr)
    {
        // Clearing the source and rate leaves the position at 0 and the ratio at 1.
        transport.setSource (nullptr);
        source = nullptr;
        sourceRate = 0.0;
        return;
    }

    // The framework buffers readAheadSamples on the read-ahead thread and plays the source as
    // being at newSourceRate.
    transport.setSource (newSource, readAheadSamples, &thread, newSourceRate);
    source = newSource;
    sourceRate = newSourceRate;
}

void ReadAheadTransport::start() { transport.start(); }
void ReadAheadTransport::stop() { transport.stop(); }
bool ReadAheadTransport::isPlaying() const { return transport.isPlaying(); }
void ReadAheadTransport::setGain (float gain) { transport.setGain (gain); }

double ReadAheadTransport::deviceSamplesPerSourceSample() const noexcept
{
    const auto deviceRate = transport.getCountingRate();
    // Example: device 48000 Hz and source 24000 Hz give 2. Before any device prepares the
    // transport, the counting rate is 44100.
    return (deviceRate > 0.0 && sourceRate > 0.0) ? deviceRate / sourceRate : 1.0;
}

std::int64_t ReadAheadTransport::getReadPosition() const
{
    if (source == nullptr)
        return 0;
    // Counted samples are divided back and rounded to the nearest: counted 2000 at ratio 2 is
    // source sample 1000.
    return (std::int64_t) std::llround ((double) transport.getNextReadPosition() / deviceSamplesPerSourceSample());
}

void ReadAheadTransport::setReadPosition (std::int64_t position)
{
    if (source == nullptr)
        return;
    transport.setNextReadPosition ((juce::int64) std::llround ((double) position * deviceSamplesPerSourceSample()));
}

std::int64_t ReadAheadTransport::getTotalLength() const
{
    // Taken from the source itself, so it is already in source samples and needs no conversion.
    return source != nullptr ? source->getTotalLength() : 0;
}
