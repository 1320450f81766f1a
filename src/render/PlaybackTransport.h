#pragma once

#include <cstdint>
#include <memory>

class EditedAudioSource;

//==============================================================================
/**
    What the playback logic needs of one of the two transports that play the
    edited timeline into the audio device's mix: a source slot with read-ahead
    buffering on the transport's own thread, start and stop, a gain, and a
    read position.

    The window implements it with ReadAheadTransport; the playback logic
    itself stays free of the audio device and threads, and is tested with a
    stand-in.

    Positions are samples of the attached source at the rate it was attached
    with: the position the device will play next, not the position the
    read-ahead has reached. Every call comes from the message thread.
*/
class PlaybackTransport
{
public:
    virtual ~PlaybackTransport() = default;

    /** Attaches a source to play through a read-ahead buffer of
        readAheadSamples on this transport's own read-ahead thread, or
        detaches the current one (null). The transport is stopped first by
        the caller. The transport shares the source's ownership: it keeps a
        detached source alive until its read-ahead has let go of it, so the
        caller may drop its own reference at once.

        @param source            the source to play, or null
        @param sourceSampleRate  the source's sample rate in Hz
    */
    virtual void setSource (std::shared_ptr<EditedAudioSource> source, double sourceSampleRate) = 0;

    /** Starts playing from the read position. */
    virtual void start() = 0;

    /** Stops playing; the read position stays. */
    virtual void stop() = 0;

    /** True while playing. */
    virtual bool isPlaying() const = 0;

    /** Sets the gain applied to what it plays; the transport moves to a new
        gain over its next audio block.
    */
    virtual void setGain (float gain) = 0;

    /** The next position the device plays, in source samples. */
    virtual std::int64_t getReadPosition() const = 0;

    /** Moves the read position, in source samples. */
    virtual void setReadPosition (std::int64_t position) = 0;

    /** The rate the current source was attached with; 0 without a source. */
    virtual double getSourceSampleRate() const = 0;

    /** The current source's length in source samples; 0 without a source. */
    virtual std::int64_t getTotalLength() const = 0;

    /** The size of the read-ahead buffer each transport plays through, in samples. */
    static constexpr int readAheadSamples = 32768;
};
