#pragma once

#include "model/EditPlan.h"
#include "render/ListenTarget.h"
#include "render/RecordingReader.h"
#include "render/RenderChain.h"
#include "render/RenderSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <memory>

//==============================================================================
/**
    Plays the edited timeline of one edit plan: reads the recording through
    its own file reader and its own render chain, and joins the plan's
    sections with their gains and crossfades.

    Each of the two playback transports plays one of these through its
    read-ahead ring (ReadAheadTransport). It publishes, without locks, which
    stretch of the output it has rendered since the last seek, so the
    transport switch can tell when a standby transport is ready, and it fades
    out over 3 ms before a stop position and is silent from there on.

    Threads: getNextAudioBlock() and the read position are used by the
    transport's read-ahead thread; the stop position and the rendered range
    are atomics that the message thread writes and reads meanwhile. After
    prepareToPlay(), rendering blocks no longer than the prepared size neither
    allocates nor locks.

    A source never changes its plan or its chain: a changed edit or changed
    settings make a new source. Not copyable.
*/
class EditedAudioSource final : public juce::PositionableAudioSource
{
public:
    /** Builds the source and its render chain (message thread).

        @param reader    reads the recording; owned from now on (null plays silence)
        @param plan      the edited timeline to play
        @param settings  what the render chain does
        @param listen    the tool whose headphones are on
    */
    EditedAudioSource (std::unique_ptr<juce::AudioFormatReader> reader, EditPlan plan,
                       const RenderSettings& settings, ListenTarget listen);

    ~EditedAudioSource() override;

    //==============================================================================
    /** Sizes the scratch buffers for blocks of the expected length (and at
        least the read-ahead's chunk), so that rendering does not allocate.
    */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;

    /** Nothing to release: the buffers stay for the next prepare. */
    void releaseResources() override {}

    /** Renders the next block of the edited timeline into the given channels.
        A mono recording plays on every output channel; recording channels
        beyond the output's are dropped.
    */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Moves to an output position; the rendered range becomes empty there. */
    void setNextReadPosition (juce::int64 newPosition) override;

    /** The next output position to render. */
    juce::int64 getNextReadPosition() const override;

    /** The length of the edited timeline in samples. */
    juce::int64 getTotalLength() const override;

    /** Always false: looping is done by the transport commands. */
    bool isLooping() const override { return false; }

    /** Ignored. */
    void setLooping (bool) override {}

    //==============================================================================
    /** The plan this source plays. */
    const EditPlan& getPlan() const noexcept { return plan; }

    /** The recording's sample rate in Hz (0 without a reader). */
    double getSampleRate() const noexcept { return recording.getSampleRate(); }

    /** Sets the output position at which playback ends, or -1 for none. The
        last 3 ms before it fade linearly to 0 and everything after it is
        silent. Any thread.
    */
    void setStopPosition (std::int64_t outputPosition) noexcept { stopPosition.store (outputPosition); }

    /** The stop position on the output timeline; -1 when none. */
    std::int64_t getStopPosition() const noexcept { return stopPosition.load(); }

    /** First output position rendered since the last seek. Any thread. */
    std::int64_t getRenderedStart() const noexcept { return renderedStart.load(); }

    /** One past the last output position rendered since the last seek. Any thread. */
    std::int64_t getRenderedEnd() const noexcept { return renderedEnd.load(); }

    /** Samples over which the sound fades out before a stop position: 3 ms, at least 1. */
    std::int64_t getStopFadeLength() const noexcept { return stopFadeLength; }

    /** The longest chunk the read-ahead renders at once. */
    static constexpr int readAheadChunk = 2048;

private:
    RecordingReader recording;
    EditPlan plan;
    RenderChain chain;
    std::atomic<std::int64_t> position { 0 };
    std::atomic<std::int64_t> stopPosition { -1 };
    std::atomic<std::int64_t> renderedStart { 0 };
    std::atomic<std::int64_t> renderedEnd { 0 };
    std::int64_t stopFadeLength = 1;
    juce::AudioBuffer<float> renderBuffer, sourceBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditedAudioSource)
};
