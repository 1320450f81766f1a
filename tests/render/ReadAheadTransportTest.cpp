// The playback transports as the window runs them: two read-ahead threads,
// the mix, the switch and the commands, with a stand-in device pulling at
// 48 kHz. What the device plays is checked frame by frame: every frame of
// the recording once, in order, through switches, seeks, pauses and stops.

#include "AllocationCounter.h"
#include "FakeAudioDevice.h"
#include "PlaybackFakes.h"

#include "render/PlaybackMix.h"
#include "render/ReadAheadTransport.h"
#include "render/TransportCommands.h"
#include "render/TransportSwitch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

using namespace vellora::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480; // 10 ms
constexpr std::int64_t length = 40 * 48000;

EditPlan wholePlan (std::int64_t frames)
{
    return buildEditMap ({ { 0, frames } }, frames, 0, cutLayout);
}

void sleepMs (int ms)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (ms));
}

/** The window's playback graph: two transports on their own read-ahead
    threads, their mix, the switch and the commands.
*/
struct Playback
{
    explicit Playback (PlaybackClock& c) : transports (a, b, c), commands (transports)
    {
        a.startReadAhead();
        b.startReadAhead();
    }

    ReadAheadTransport a { "Vellora read-ahead" };
    ReadAheadTransport b { "Vellora read-ahead B" };
    PlaybackMix mix { a, b };
    TransportSwitch transports;
    TransportCommands commands;
};

/** What the test did, and when on the device's timeline. */
struct Event
{
    enum Kind { start, pause, resume, stop, seek, rebuild } kind;
    std::int64_t frame = 0;   // frames the device had played when it was done
    std::int64_t target = 0;  // where a seek or a stop went, on the recording
};

/** Checks what the device played (the ramp: the frame at position p holds
    p + 1) against the events: within each stretch of playback every frame
    follows the one before; a seek jumps once to at most a bridge past its
    target; a pause resumes exactly after the frames its fade played; a stop
    resumes at its target; silence comes only while stopped.
*/
void expectEveryFrameOnce (const std::vector<float>& played, std::int64_t frames, const std::vector<Event>& events)
{
    double previous = 0.0;
    bool jumpAllowed = false;                 // a discontinuity may come next,
    double jumpFrom = 0.0, jumpTo = 0.0;      // landing in this range,
    std::int64_t jumpTimedFrom = -1;          // which moves on with the device's frames from here when >= 0
    std::int64_t fadeUntil = -1, soundFrom = 0;
    bool stopped = true;
    std::int64_t stopTarget = 0;
    std::size_t next = 0;
    int failures = 0;
    auto allowJump = [&] (double from, double to, std::int64_t timedFrom = -1) {
        jumpAllowed = true;
        jumpFrom = from;
        jumpTo = to;
        jumpTimedFrom = timedFrom;
    };

    for (std::int64_t k = 0; k < frames && failures < 5; ++k)
    {
        for (; next < events.size() && events[next].frame <= k; ++next)
        {
            const auto& e = events[next];
            switch (e.kind)
            {
                case Event::start:
                case Event::resume:
                    stopped = false;
                    soundFrom = e.frame + 2 * block;
                    if (e.kind == Event::resume)
                        allowJump (previous + ReadAheadTransport::stopFadeFrames, previous + ReadAheadTransport::stopFadeFrames);
                    else if (previous > 0.0)
                        allowJump ((double) stopTarget + 1.0, (double) stopTarget + 1.0);
                    break;
                case Event::pause:
                case Event::stop:
                    stopped = true;
                    fadeUntil = e.frame + 2 * block + ReadAheadTransport::stopFadeFrames;
                    stopTarget = e.target;
                    break;
                case Event::seek:
                    // The playhead keeps time while the read-ahead renders the new
                    // place, so on a busy machine the seek lands later by as much
                    // as the device played meanwhile.
                    allowJump ((double) e.target + 1.0, (double) (e.target + 1 + ReadAheadTransport::bridgeFrames + 4 * block),
                               e.frame);
                    break;
                case Event::rebuild:
                    break;
            }
        }

        const auto x = (double) played[(std::size_t) k];
        if (x == 0.0)
        {
            if (! stopped && k >= soundFrom)
            {
                ADD_FAILURE() << "a gap at device frame " << k << " after " << previous;
                ++failures;
            }
            continue;
        }

        if (std::abs (x - (previous + 1.0)) < 0.25)
        {
            previous = std::round (x);
            continue;
        }

        if (k < fadeUntil)
            continue;

        const double lateBy = jumpTimedFrom >= 0 ? (double) (k - jumpTimedFrom) : 0.0;
        if (jumpAllowed && x > jumpFrom - 0.25 && x < jumpTo + lateBy + 0.25 && std::abs (x - std::round (x)) < 0.25)
        {
            previous = std::round (x);
            jumpAllowed = false;
            continue;
        }

        ADD_FAILURE() << "device frame " << k << " plays " << x << " after " << previous;
        ++failures;
        previous = std::round (x);
    }

    EXPECT_FALSE (jumpAllowed) << "an expected jump never came";
}

//==============================================================================
/** A reader over audio in memory that stops inside every read while its gate is closed. */
struct Gate
{
    std::atomic<bool> closed { false };
    std::atomic<bool> entered { false };
    std::atomic<bool> destroyed { false };
};

class GatedReader final : public juce::AudioFormatReader
{
public:
    GatedReader (std::shared_ptr<const Channels> audio, double sampleRateHz, Gate& g)
        : juce::AudioFormatReader (nullptr, "gated"), inner (std::move (audio), sampleRateHz), gate (g)
    {
        sampleRate = inner.sampleRate;
        bitsPerSample = inner.bitsPerSample;
        usesFloatingPointData = true;
        numChannels = inner.numChannels;
        lengthInSamples = inner.lengthInSamples;
    }

    ~GatedReader() override { gate.destroyed = true; }

    bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int numSamples) override
    {
        while (gate.closed)
        {
            gate.entered = true;
            sleepMs (1);
        }
        return inner.readSamples (dest, numDest, offset, start, numSamples);
    }

private:
    MemoryFormatReader inner;
    Gate& gate;
};
} // namespace

//==============================================================================
TEST (ReadAheadTransport, TheDeviceHearsEveryFrameOnceWhileSourcesSwitchSeekAndStop)
{
    const auto audio = rampAudio (1, length);
    SystemPlaybackClock clock;
    Playback p (clock);
    FakeAudioDevice device (p.mix, rate, block, 20 * 48000, &AllocationCounter::countOnThisThread);
    device.start();

    auto source = [&] {
        return std::make_unique<EditedAudioSource> (makeReader (audio, rate), wholePlan (length), RenderSettings(), listenNone);
    };

    std::vector<Event> events;
    auto note = [&] (Event::Kind kind, std::int64_t target = 0) { events.push_back ({ kind, device.getFramesPlayed(), target }); };

    // The window's timer: the switch is stepped every 33 ms.
    auto run = [&] (int ms) {
        const auto until = device.getFramesPlayed() + ms * 48;
        while (device.getFramesPlayed() < until)
        {
            p.transports.checkTransportSwap();
            sleepMs (33);
        }
    };
    auto rebuild = [&] {
        ASSERT_EQ (p.transports.install (source()), TransportSwitch::Installed::standby);
        note (Event::rebuild);
        const auto giveUp = device.getFramesPlayed() + 8 * 48000;
        while (p.transports.getState() != TransportSwitch::idle && device.getFramesPlayed() < giveUp)
            run (33);
        EXPECT_EQ (p.transports.getState(), TransportSwitch::idle);
    };

    ASSERT_EQ (p.transports.install (source()), TransportSwitch::Installed::active);
    run (100);
    ASSERT_TRUE (p.commands.togglePlay());
    note (Event::start);
    run (300);
    rebuild();
    run (200);
    p.commands.seekTo (480000);
    note (Event::seek, 480000);
    run (300);
    p.commands.togglePlay();
    note (Event::pause);
    run (200);
    ASSERT_TRUE (p.commands.togglePlay());
    note (Event::resume);
    run (300);
    rebuild();
    run (200);
    p.commands.seekTo (96000);
    note (Event::seek, 96000);
    run (300);
    const auto playStart = p.commands.getPlayStart();
    p.commands.stopPlayback();
    note (Event::stop, playStart);
    run (200);
    ASSERT_TRUE (p.commands.togglePlay());
    note (Event::start);
    run (300);
    device.stop();

    expectEveryFrameOnce (device.getKept(), std::min<std::int64_t> (device.getFramesPlayed(), 20 * 48000), events);
    EXPECT_EQ (p.a.getUnderrunFrames() + p.b.getUnderrunFrames(), 0);
    if (AllocationCounter::isAvailable())
    {
        EXPECT_EQ (device.getCallbackAllocations(), 0u);
    }
}

TEST (ReadAheadTransport, NeitherTheDeviceNorTheWindowWaitsForAStuckReadAhead)
{
    const auto audio = rampAudio (1, length);
    Gate gate;
    SystemPlaybackClock clock;
    Playback p (clock);
    FakeAudioDevice device (p.mix, rate, block, 0);
    device.start();

    ASSERT_EQ (p.transports.install (std::make_unique<EditedAudioSource> (std::make_unique<GatedReader> (audio, rate, gate),
                                                                           wholePlan (length), RenderSettings(), listenNone)),
               TransportSwitch::Installed::active);
    p.commands.togglePlay();
    device.waitFrames (10 * block);

    // The read-ahead thread is caught inside the source.
    gate.closed = true;
    for (int i = 0; i < 5000 && ! gate.entered; ++i)
        sleepMs (1);
    ASSERT_TRUE (gate.entered);

    // Every command the window gives returns while the read-ahead is stuck;
    // on another thread, so that a wait shows as a failure, not a hang.
    auto commands = std::async (std::launch::async, [&] {
        p.commands.seekTo (48000);
        p.commands.togglePlay();
        p.commands.togglePlay();
        p.commands.stopPlayback();
        p.transports.install (std::make_unique<EditedAudioSource> (makeReader (audio, rate), wholePlan (length),
                                                                   RenderSettings(), listenNone));
        p.commands.seekTo (96000);
        return p.transports.getPlayheadSample();
    });
    const auto returned = commands.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    EXPECT_TRUE (returned) << "a command waited for the read-ahead";

    // The device went on meanwhile, and the source the read-ahead is inside of
    // is still alive though the switch let go of it.
    device.waitFrames (10 * block);
    EXPECT_FALSE (gate.destroyed);

    gate.closed = false;
    if (! returned)
        commands.wait();
    EXPECT_EQ (commands.get(), 96000);

    // Once the read-ahead has let go, the next command frees it.
    for (int i = 0; i < 5000 && ! gate.destroyed; ++i)
    {
        p.commands.seekTo (96000);
        sleepMs (1);
    }
    EXPECT_TRUE (gate.destroyed);
}

TEST (ReadAheadTransport, WithoutADeviceEveryCommandReturnsAndThePlayheadStandsStill)
{
    const auto audio = rampAudio (1, length);
    FakeClock clock;
    Playback p (clock);
    auto source = [&] {
        return std::make_unique<EditedAudioSource> (makeReader (audio, rate), wholePlan (length), RenderSettings(), listenNone);
    };

    ASSERT_EQ (p.transports.install (source()), TransportSwitch::Installed::active);
    EXPECT_TRUE (p.commands.togglePlay());
    EXPECT_TRUE (p.transports.isPlaying());
    sleepMs (100);
    EXPECT_EQ (p.transports.getPlayheadSample(), 0);

    p.commands.seekTo (48000);
    EXPECT_EQ (p.transports.getPlayheadSample(), 48000);

    // A rebuild while "playing" still switches, once the read-ahead has
    // rendered the new source: well before the switch would give up.
    ASSERT_EQ (p.transports.install (source()), TransportSwitch::Installed::standby);
    int steps = 0;
    for (; steps < 140 && p.transports.getState() != TransportSwitch::idle; ++steps)
    {
        clock.advance (33);
        sleepMs (10);
        p.transports.checkTransportSwap();
    }
    EXPECT_EQ (p.transports.getState(), TransportSwitch::idle);
    EXPECT_LT (steps, 140);
    EXPECT_EQ (p.transports.getPlayheadSample(), 48000);

    EXPECT_TRUE (p.commands.stopPlayback());
    EXPECT_FALSE (p.transports.isPlaying());
    EXPECT_EQ (p.transports.getPlayheadSample(), 0);
}

//==============================================================================
TEST (ReadAheadTransport, PlaysAtTheDevicesRateWithoutFoldingBack)
{
    struct Case
    {
        double sourceRate, deviceRate, toneHz;
        bool passes; // the tone lies below both Nyquist frequencies
    };
    const Case cases[] = {
        { 44100.0, 48000.0, 1000.0, true },
        { 48000.0, 44100.0, 5000.0, true },
        { 96000.0, 48000.0, 1000.0, true },
        { 96000.0, 48000.0, 36000.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sourceRate) + " Hz -> " + juce::String (c.deviceRate) + " Hz, tone " + juce::String (c.toneHz));
        const auto frames = (std::int64_t) c.sourceRate;
        auto audio = std::make_shared<Channels> (1, std::vector<float> ((std::size_t) frames));
        for (std::int64_t i = 0; i < frames; ++i)
            (*audio)[0][(std::size_t) i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * c.toneHz * (double) i / c.sourceRate));

        // Driven by hand: this thread is the read-ahead between the device's blocks.
        ReadAheadTransport transport ("test read-ahead");
        transport.prepareToPlay (block, c.deviceRate);
        transport.setSource (std::make_shared<EditedAudioSource> (makeReader (audio, c.sourceRate), wholePlan (frames),
                                                                  RenderSettings(), listenNone),
                             c.sourceRate);
        transport.setReadPosition (0);

        // The device takes the request up while stopped; then the ring fills.
        juce::AudioBuffer<float> buffer (2, block);
        transport.addNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, block));
        transport.start();

        std::vector<float> out;
        const auto deviceFrames = (std::int64_t) (0.5 * c.deviceRate);
        while ((std::int64_t) out.size() < deviceFrames)
        {
            while (transport.renderAhead()) {}
            buffer.clear();
            transport.addNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, block));
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }

        // The position counts the source's samples the device has passed.
        const auto expectedPosition = (double) out.size() * c.sourceRate / c.deviceRate;
        EXPECT_NEAR ((double) transport.getReadPosition(), expectedPosition, 1.0);

        // Away from the start, the output is the tone at the device's rate,
        // or (above the device's Nyquist frequency) nothing.
        double error = 0.0, energy = 0.0;
        for (std::size_t k = 64; k < out.size(); ++k)
        {
            const auto ideal = c.passes ? 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * c.toneHz * (double) k / c.deviceRate) : 0.0;
            error += (out[k] - ideal) * (out[k] - ideal);
            energy += 0.125; // a sine of amplitude 0.5
        }
        EXPECT_LT (10.0 * std::log10 (error / energy + 1.0e-30), -60.0);
    }
}

TEST (ReadAheadTransport, HeardPlaybackWaitsForItsFirstFramesAndSilentPlaybackKeepsTime)
{
    const auto audio = rampAudio (1, length);
    for (const auto gain : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (gain);
        // Driven by hand: started before the read-ahead has rendered anything.
        ReadAheadTransport transport ("test read-ahead");
        transport.prepareToPlay (block, rate);
        transport.setSource (std::make_shared<EditedAudioSource> (makeReader (audio, rate), wholePlan (length),
                                                                  RenderSettings(), listenNone),
                             rate);
        transport.setGain (gain);
        transport.setReadPosition (24000);
        transport.start();

        juce::AudioBuffer<float> buffer (2, block);
        buffer.clear();
        transport.addNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, block));
        EXPECT_EQ (buffer.getMagnitude (0, block), 0.0f);
        EXPECT_EQ (transport.getReadPosition(), gain > 0.0f ? 24000 : 24000 + block);

        while (transport.renderAhead()) {}
        buffer.clear();
        transport.addNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, block));
        EXPECT_EQ (transport.getReadPosition(), gain > 0.0f ? 24000 + block : 24000 + 2 * block);
        if (gain > 0.0f)
        {
            EXPECT_EQ (buffer.getSample (0, 0), 24001.0f) << "nothing was skipped";
            EXPECT_EQ (buffer.getSample (1, block - 1), 24000.0f + block);
        }
        EXPECT_EQ (transport.getUnderrunFrames(), 0);
    }
}
