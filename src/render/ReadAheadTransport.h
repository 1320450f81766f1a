#pragma once

#include "render/EditedAudioSource.h"
#include "render/PlaybackRateConverter.h"
#include "render/PlaybackTransport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

//==============================================================================
/**
    One of the two playback transports: plays a source into the audio
    device's mix through a ring of rendered audio that its own read-ahead
    thread keeps filled.

    Three threads share it, and none of them ever waits for another:
    - the message thread attaches sources, starts, stops, seeks and sets the
      gain; each of these only publishes a request and returns at once (a
      source at a rate not heard before first gets its rate filter, a
      fraction of a millisecond);
    - the read-ahead thread (its own, named at construction) renders the
      source into the ring, up to readAheadSamples ahead of what the device
      plays, from the position the last request asked for;
    - the device's thread adds the ring's frames to its output, converted to
      the device's rate, with the gain moved from the last block's value to
      the new one over the block.

    The ring has one writer (the read-ahead thread) and one reader (the
    device), and every exchange between the threads is a single atomic word,
    so the device's callback takes no lock, allocates nothing and never
    waits. While playing, the position moves on with the device whether or
    not the frames were rendered in time (those not rendered play as
    silence), so two transports started or seeked together stay in step;
    only heard playback that starts before its first frames are rendered
    waits for them, rather than skip them. A
    seek while playing leaves no gap: the device plays on from what it had
    buffered until the ring holds the new position, then joins it where it
    has got to by then. A stop fades the last stopFadeFrames out. Rendering happens only
    on the read-ahead thread: a new source is rendered from the position it
    was seeked to while it is still silent, so a switch can wait for it
    without anyone blocking.

    Without an audio device (none prepared it, or the device stopped) the
    transport keeps its source, positions and requests, the read-ahead still
    renders ahead, and the position stands still.

    A source handed over is kept alive by the transport until its read-ahead
    thread has let go of it, so a caller may drop its own reference at once.

    A source at another rate than the device's plays through a rate filter
    designed on the message thread when the source is handed over (or the
    device is prepared at a new rate), before the device can take it up: the
    device's callback only picks the ready filter by its pointer. Filters are
    freed on the message thread once the device has moved off them.

    Positions are samples of the attached source at the rate it was attached
    with: the next position the device plays. Not copyable.
*/
class ReadAheadTransport final : public PlaybackTransport
{
public:
    /** Makes the transport and its ring; its read-ahead thread starts with
        startReadAhead().

        @param threadName  the name of its read-ahead thread
    */
    explicit ReadAheadTransport (const juce::String& threadName);

    /** Tells the read-ahead thread to stop and waits until it has ended (it
        finishes the chunk it renders; a read that takes long is waited for,
        never cut off), then lets go of every source and filter. The device
        must no longer call it.
    */
    ~ReadAheadTransport() override;

    /** Starts the read-ahead thread. Message thread. */
    void startReadAhead();

    //==============================================================================
    // PlaybackTransport: message thread only; each returns at once.
    void setSource (std::shared_ptr<EditedAudioSource> source, double sourceSampleRate) override;
    void start() override;
    void stop() override;
    bool isPlaying() const override;
    void setGain (float gain) override;
    std::int64_t getReadPosition() const override;
    void setReadPosition (std::int64_t position) override;
    double getSourceSampleRate() const override { return sourceRate; }
    std::int64_t getTotalLength() const override { return totalLength; }

    //==============================================================================
    // The device's side.

    /** The device is about to start calling addNextAudioBlock() at this
        rate. Called on the message thread (where the device is started),
        before the first callback; designs the rate filters that the sources
        held need at this rate.
    */
    void prepareToPlay (int samplesPerBlockExpected, double deviceSampleRate);

    /** The device has stopped calling; the transport plays on without it. */
    void releaseResources() noexcept;

    /** Adds the next block of playback to the given channels (the first two;
        further channels are left as they are). Audio thread; no allocation,
        no lock, no wait.
    */
    void addNextAudioBlock (const juce::AudioSourceChannelInfo& info) noexcept;

    //==============================================================================
    /** One step of the read-ahead: takes up the latest request and renders
        the next chunk of the source into the ring when there is room.
        Called in a loop by the read-ahead thread; tests may call it directly
        instead of starting the thread.

        @returns true when it did something and should be called again at once
    */
    bool renderAhead() noexcept;

    /** Frames the device played as silence while playing because nothing was
        rendered for them yet. Any thread.
    */
    std::int64_t getUnderrunFrames() const noexcept { return underrunFrames.load (std::memory_order_relaxed); }

    /** The bytes this transport holds for playback: its ring, the bridge
        over a seek and the rate converter (not its sources, their rate
        filters or its thread).
    */
    static constexpr std::size_t getBufferBytes() noexcept
    {
        return sizeof (float) * PlaybackRateConverter::numChannels * (std::size_t) (ringFrames + bridgeFrames)
             + sizeof (PlaybackRateConverter);
    }

    /** Frames of the source the ring holds. */
    static constexpr int ringFrames = readAheadSamples;

    /** Source frames played on after a seek until the new position is rendered. */
    static constexpr int bridgeFrames = 8192;

    /** Frames over which a stop fades out. */
    static constexpr int stopFadeFrames = 256;

    /** Sources that may be alive at once: the current one, and earlier ones
        the read-ahead thread may still be rendering.
    */
    static constexpr int sourceSlots = 4;

    /** How long the read-ahead thread rests when there is nothing to render, ms. */
    static constexpr int idleWaitMs = 2;

    /** Rate filters kept ready: enough for every source held, and a recent
        one or two, so that going back to a rate designs nothing.
    */
    static constexpr int filterSlots = sourceSlots + 2;

    /** How long the destructor waits for the read-ahead thread before it
        notes in the log that it goes on waiting, ms.
    */
    static constexpr int stopPatienceMs = 2000;

private:
    class Thread;

    bool renderFor (std::uint64_t request) noexcept;
    void publishRequest (std::int64_t position) noexcept;
    void releaseUnusedSources() noexcept;
    void prepareFilters();
    void freeRetiredFilters() noexcept;

    // The device's thread.
    void adopt (std::uint64_t request, bool audible) noexcept;
    void land (std::int64_t position) noexcept;
    void useFilterFor (double ratio) noexcept;
    void pullInput (float* frame) noexcept;
    int renderFrames (const juce::AudioSourceChannelInfo& info, int count, float fromGain, float toGain) noexcept;
    double sourceFramesPerDeviceFrame() const noexcept;
    std::int64_t bridgedPosition() const noexcept;
    bool ringHolds (std::int64_t from, int deviceFrames) const noexcept;

    static constexpr int channels = PlaybackRateConverter::numChannels;

    //==============================================================================
    // Shared: each a single atomic word (see the .cpp for the layout).
    std::atomic<std::uint64_t> request { 0 };   // message thread -> both: epoch, source slot, position asked for
    std::atomic<std::uint64_t> play { 0 };      // device -> both: the request taken up, and the position played
    std::atomic<std::uint64_t> fill { 0 };      // read-ahead -> device: how far the ring holds that request's frames
    std::atomic<std::uint32_t> run { 0 };       // message thread -> device: a count of starts and stops, and the playing bit
    std::atomic<float> gain { 1.0f };
    std::atomic<bool> attached { false };       // a device prepared the transport and has not stopped
    std::atomic<int> busySlot { 0 };            // the source slot the read-ahead thread is using, 0 none
    std::atomic<std::int64_t> underrunFrames { 0 };
    std::array<std::atomic<EditedAudioSource*>, sourceSlots + 1> slotSources {};
    std::array<std::atomic<std::int64_t>, sourceSlots + 1> slotLengths {};
    std::array<std::atomic<double>, sourceSlots + 1> slotRates {};
    juce::AudioBuffer<float> ring;              // written by the read-ahead thread only, read by the device only
    std::atomic<double> preparedRate { 0.0 };   // the device's rate as last prepared, Hz; 0 before
    std::array<std::atomic<const PlaybackRateFilter*>, filterSlots> filters {};  // message thread -> device: designed and ready
    std::atomic<const PlaybackRateFilter*> filterInUse { nullptr };   // device -> message thread: the converter's filter
    std::atomic<const PlaybackRateFilter*> filterTaking { nullptr };  // device -> message thread: one it is about to use

    // Message thread.
    std::array<std::shared_ptr<EditedAudioSource>, sourceSlots + 1> owners;
    std::array<std::unique_ptr<const PlaybackRateFilter>, filterSlots> filterOwners;  // those published in `filters`
    std::vector<std::unique_ptr<const PlaybackRateFilter>> retiredFilters;           // no longer published, maybe still in use
    int currentSlot = 0;
    std::uint32_t epoch = 0;
    std::uint32_t runCount = 0;
    double sourceRate = 0.0;
    std::int64_t totalLength = 0;

    // The read-ahead thread.
    std::uint32_t renderEpoch = 0;
    std::int64_t renderEnd = 0;

    // The device's thread (and prepareToPlay / releaseResources, which never overlap it).
    double deviceRate = 0.0;
    std::uint32_t adoptedEpoch = 0;
    int adoptedSlot = 0;
    std::int64_t startPosition = 0;        // where the request taken up starts
    std::int64_t sourceLength = 0;         // the length of its source
    double adoptedRate = 0.0;              // the rate of its source
    std::int64_t inputNext = 0;            // the next source frame to read from the ring
    std::int64_t fillEnd = 0;              // how far the ring holds it, read once per block
    bool wasPlaying = false;
    float lastGain = 1.0f;
    int missingFrames = 0;                 // frames not rendered in time, in the block under way
    bool bridging = false;                 // playing on from the bridge until the new position is rendered
    int bridgeCount = 0, bridgeRead = 0;
    std::int64_t bridgeClock = 0;          // device frames played from the bridge since the request was taken up
    std::array<std::array<float, bridgeFrames>, channels> bridge {};
    PlaybackRateConverter converter;

    std::unique_ptr<Thread> thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadAheadTransport)
};
