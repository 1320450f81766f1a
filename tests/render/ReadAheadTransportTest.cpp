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

/** What the test did, and when on the device's timeline: the device may
    have taken a command up anywhere from the frames it had played before the
    command was given to a block after those it had played once the test
    noted it (the test thread may be held up in between).
*/
struct Event
{
    enum Kind { start, pause, resume, stop, seek, rebuild } kind;
    std::int64_t earliest = 0; // frames the device had played before the command was given
    std::int64_t frame = 0;    // frames it had played when the test noted it
    std::int64_t target = 0;   // where a seek or a stop went, on the recording
};

/** Checks what the device played (the ramp: the frame at position p holds
    p + 1) against the events, judged by what was heard: within each stretch
    of playback every frame follows the one before; a seek jumps once to at
    most a bridge past its target; a pause or a stop is heard as a fade down
    the ramp (the gain falling by 1 / stopFadeFrames a frame) and then
    silence, starting once the command could have been taken up and ending
    within two blocks of its note; a pause resumes exactly after the frames
    its fade played; a stop resumes at its target; silence comes only while
    stopped.
*/
void expectEveryFrameOnce (const std::vector<float>& played, std::int64_t frames, const std::vector<Event>& events)
{
    constexpr double fadeStep = 1.0 / ReadAheadTransport::stopFadeFrames;
    double previous = 0.0;
    bool jumpAllowed = false;                 // a discontinuity may come next,
    double jumpFrom = 0.0, jumpTo = 0.0;      // landing in this range,
    std::int64_t jumpTimedFrom = -1;          // which moves on with the device's frames from here when >= 0
    std::int64_t soundFrom = 0;
    bool stopped = true;
    bool stopping = false;                    // a pause or stop may be heard from here on,
    std::int64_t stopHeardBy = 0;             // and must have fallen silent by this frame
    int fadeFrames = 0;                       // frames of its fade heard below full gain
    std::int64_t stopTarget = 0;
    std::size_t next = 0;
    int failures = 0;
    auto fail = [&] (const juce::String& what) {
        ADD_FAILURE() << what;
        ++failures;
    };
    auto allowJump = [&] (double from, double to, std::int64_t timedFrom = -1) {
        jumpAllowed = true;
        jumpFrom = from;
        jumpTo = to;
        jumpTimedFrom = timedFrom;
    };

    for (std::int64_t k = 0; k < frames && failures < 5; ++k)
    {
        for (; next < events.size() && events[next].earliest <= k; ++next)
        {
            const auto& e = events[next];
            switch (e.kind)
            {
                case Event::start:
                    stopped = false;
                    soundFrom = e.frame + 2 * block;
                    if (previous > 0.0)
                        allowJump ((double) stopTarget + 1.0, (double) stopTarget + 1.0);
                    break;
                case Event::resume:
                    // It goes on from the last frame its pause's fade played.
                    stopped = false;
                    soundFrom = e.frame + 2 * block;
                    break;
                case Event::pause:
                case Event::stop:
                    stopping = true;
                    stopHeardBy = e.frame + 2 * block;
                    fadeFrames = 0;
                    stopTarget = e.target;
                    break;
                case Event::seek:
                    // The playhead keeps time while the read-ahead renders the new
                    // place, so on a busy machine the seek lands later by as much
                    // as the device played meanwhile.
                    allowJump ((double) e.target + 1.0, (double) (e.target + 1 + ReadAheadTransport::bridgeFrames + 4 * block),
                               e.earliest);
                    break;
                case Event::rebuild:
                    break;
            }
        }

        if (stopping && k >= stopHeardBy)
        {
            fail ("device frame " + juce::String (k) + ": still playing two blocks after a stop");
            stopping = false;
            stopped = true;
        }

        const auto x = (double) played[(std::size_t) k];
        if (x == 0.0)
        {
            if (stopping)
            {
                // A fade of stopFadeFrames frames: the first at full gain, then
                // stopFadeFrames - 1 below it.
                if (fadeFrames != ReadAheadTransport::stopFadeFrames - 1)
                    fail ("device frame " + juce::String (k) + ": silent after " + juce::String (fadeFrames)
                          + " frames of a stop's fade");
                stopping = false;
                stopped = true;
            }
            else if (! stopped && k >= soundFrom)
            {
                fail ("a gap at device frame " + juce::String (k) + " after " + juce::String (previous));
            }
            continue;
        }

        if (stopping)
        {
            // Down the ramp, each frame's gain one step below the last.
            const auto gain = x / (previous + 1.0);
            if (std::abs (gain - (1.0 - (fadeFrames + 1) * fadeStep)) < 1.0e-4)
            {
                ++fadeFrames;
                previous += 1.0;
                continue;
            }
            if (fadeFrames > 0)
            {
                fail ("device frame " + juce::String (k) + " plays " + juce::String (x) + " in a stop's fade after "
                      + juce::String (previous));
                previous = std::round (x);
                continue;
            }
        }

        if (std::abs (x - (previous + 1.0)) < 0.25)
        {
            previous = std::round (x);
            continue;
        }

        const double lateBy = jumpTimedFrom >= 0 ? (double) (k - jumpTimedFrom) : 0.0;
        if (jumpAllowed && x > jumpFrom - 0.25 && x < jumpTo + lateBy + 0.25 && std::abs (x - std::round (x)) < 0.25)
        {
            previous = std::round (x);
            jumpAllowed = false;
            continue;
        }

        fail ("device frame " + juce::String (k) + " plays " + juce::String (x) + " after " + juce::String (previous));
        previous = std::round (x);
    }

    EXPECT_FALSE (jumpAllowed) << "an expected jump never came";
    EXPECT_FALSE (stopping) << "a stop was never heard";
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
    auto give = [&] (Event::Kind kind, auto&& command, std::int64_t target = 0) {
        const auto before = device.getFramesPlayed();
        command();
        events.push_back ({ kind, before, device.getFramesPlayed(), target });
    };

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
        auto installed = TransportSwitch::Installed::active;
        give (Event::rebuild, [&] { installed = p.transports.install (source()); });
        ASSERT_EQ (installed, TransportSwitch::Installed::standby);
        const auto giveUp = device.getFramesPlayed() + 8 * 48000;
        while (p.transports.getState() != TransportSwitch::idle && device.getFramesPlayed() < giveUp)
            run (33);
        EXPECT_EQ (p.transports.getState(), TransportSwitch::idle);
    };

    ASSERT_EQ (p.transports.install (source()), TransportSwitch::Installed::active);
    run (100);
    bool playing = false;
    give (Event::start, [&] { playing = p.commands.togglePlay(); });
    ASSERT_TRUE (playing);
    run (300);
    rebuild();
    run (200);
    give (Event::seek, [&] { p.commands.seekTo (480000); }, 480000);
    run (300);
    give (Event::pause, [&] { p.commands.togglePlay(); });
    run (200);
    give (Event::resume, [&] { playing = p.commands.togglePlay(); });
    ASSERT_TRUE (playing);
    run (300);
    rebuild();
    run (200);
    give (Event::seek, [&] { p.commands.seekTo (96000); }, 96000);
    run (300);
    give (Event::stop, [&] { p.commands.stopPlayback(); }, p.commands.getPlayStart());
    run (200);
    give (Event::start, [&] { playing = p.commands.togglePlay(); });
    ASSERT_TRUE (playing);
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

// A transport that goes while its read-ahead thread is inside a slow read
// waits for the read to return and the thread to end: the thread is never
// cut off, however long that takes.
TEST (ReadAheadTransport, GoingAwayWaitsForItsReadAheadInsteadOfCuttingItOff)
{
    const auto audio = rampAudio (1, length);
    Gate gate;
    auto transport = std::make_unique<ReadAheadTransport> ("test read-ahead");
    transport->setSource (std::make_shared<EditedAudioSource> (std::make_unique<GatedReader> (audio, rate, gate),
                                                               wholePlan (length), RenderSettings(), listenNone),
                          rate);
    gate.closed = true;
    transport->startReadAhead();
    for (int i = 0; i < 5000 && ! gate.entered; ++i)
        sleepMs (1);
    ASSERT_TRUE (gate.entered);

    std::atomic<bool> gone { false };
    std::thread closing ([&] {
        transport.reset();
        gone = true;
    });

    // Longer than any limit a stop might have had.
    sleepMs (ReadAheadTransport::stopPatienceMs + 1000);
    EXPECT_FALSE (gone) << "the transport went while its thread was inside a read";
    EXPECT_FALSE (gate.destroyed);

    gate.closed = false;
    closing.join();
    EXPECT_TRUE (gone);
    EXPECT_TRUE (gate.destroyed) << "the source was let go of once the thread had ended";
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
// One transport plays one source after another, as the window hands them
// over, while the rates change: a source handed over before the device is
// prepared, a new source at another rate, the same rate again, a device
// restarted at another rate with the sources it holds, and equal rates.
TEST (ReadAheadTransport, PlaysAtTheDevicesRateWithoutFoldingBackWhateverChanges)
{
    struct Step
    {
        double sourceRate, deviceRate, toneHz;
        bool passes;       // the tone lies below both Nyquist frequencies
        bool newSource;    // handed a new source (else the device restarts under the one it has)
    };
    const Step steps[] = {
        { 44100.0, 48000.0, 1000.0, true, true },
        { 96000.0, 48000.0, 1000.0, true, true },
        { 96000.0, 48000.0, 36000.0, false, true },
        { 44100.0, 48000.0, 1000.0, true, true },
        { 44100.0, 32000.0, 1000.0, true, false },
        { 48000.0, 44100.0, 5000.0, true, true },
        { 44100.0, 44100.0, 5000.0, true, true },
    };

    // Driven by hand: this thread is the window, the device and the read-ahead.
    ReadAheadTransport transport ("test read-ahead");
    juce::AudioBuffer<float> buffer (2, block);
    auto deviceBlock = [&] {
        buffer.clear();
        transport.addNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, block));
    };
    double preparedRate = 0.0;
    std::shared_ptr<const Channels> audio;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.sourceRate) + " Hz -> " + juce::String (step.deviceRate) + " Hz, tone "
                      + juce::String (step.toneHz));
        transport.stop();
        if (step.newSource)
        {
            const auto frames = (std::int64_t) step.sourceRate;
            auto tone = std::make_shared<Channels> (1, std::vector<float> ((std::size_t) frames));
            for (std::int64_t i = 0; i < frames; ++i)
                (*tone)[0][(std::size_t) i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * step.toneHz
                                                                       * (double) i / step.sourceRate));
            audio = tone;
            transport.setSource (std::make_shared<EditedAudioSource> (makeReader (audio, step.sourceRate),
                                                                      wholePlan (frames), RenderSettings(), listenNone),
                                 step.sourceRate);
        }
        if (step.deviceRate != preparedRate)
        {
            transport.releaseResources();
            transport.prepareToPlay (block, step.deviceRate);
            preparedRate = step.deviceRate;
        }
        transport.setReadPosition (0);

        // The device takes the request up while stopped; then the ring fills.
        deviceBlock();
        transport.start();

        std::vector<float> out;
        const auto deviceFrames = (std::int64_t) (0.5 * step.deviceRate);
        while ((std::int64_t) out.size() < deviceFrames)
        {
            while (transport.renderAhead()) {}
            deviceBlock();
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }

        // The position counts the source's samples the device has passed.
        const auto expectedPosition = (double) out.size() * step.sourceRate / step.deviceRate;
        EXPECT_NEAR ((double) transport.getReadPosition(), expectedPosition, 1.0);

        // Away from the start, the output is the tone at the device's rate,
        // or (above the device's Nyquist frequency) nothing.
        double error = 0.0, energy = 0.0;
        for (std::size_t k = 64; k < out.size(); ++k)
        {
            const auto ideal = step.passes ? 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * step.toneHz * (double) k / step.deviceRate) : 0.0;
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
