// Playback renders the edited timeline through the render chain on the
// read-ahead threads, and every change of what is heard builds a new source
// on the message thread. With every tool off the chain must cost next to
// nothing, and a rebuild must fit well inside one display frame.
//
// The transports' own figures run against a stand-in device pulling 10 ms
// blocks at 48 kHz in real time: what a rebuild, a seek and a stop cost the
// message thread while it plays (each must stay under 2 ms, the worst one as
// well as the mean), the device callback's slowest block over a minute of
// switching (VELLORA_SWITCHING_SECONDS shortens it), and the memory each
// transport holds.
//
// The device callback around a change of rate: a device at 48 kHz in blocks
// of 128 frames is handed sources at 44.1 and 32 kHz in turn, so that each
// new source asks for another rate conversion; the callbacks that take the
// new source up are timed against the steady ones around them.

#include "SyntheticRecording.h"

#include "render/EditRenderer.h"
#include "render/EditedAudioSource.h"
#include "render/PlaybackMix.h"
#include "render/ReadAheadTransport.h"
#include "render/RecordingFormats.h"
#include "render/RenderChain.h"
#include "render/TransportCommands.h"
#include "render/TransportSwitch.h"
#include "render/FakeAudioDevice.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
using namespace vellora::bench;

void RenderEditedHourThroughChain (benchmark::State& state)
{
    const auto blockSize = (std::int32_t) state.range (0);
    const auto plan = planWithCuts (oneHour);
    SyntheticRecording recording;
    RenderChain chain (recording, sampleRate, numChannels, oneHour, RenderSettings(), listenNone);
    chain.prepare (blockSize);

    TimelineBuffers buffers (blockSize);
    for (auto _ : state)
        renderTimeline (plan, buffers, blockSize, chain);

    // Seconds of edited audio rendered per second: how many times real time.
    state.counters["xRealTime"] = benchmark::Counter ((double) plan.outputLength / sampleRate,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}

/** A 16-bit stereo WAV of one minute in the temporary folder, for the life of the benchmark. */
struct RecordingFile
{
    juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("vellora-bench", ".wav");

    RecordingFile()
    {
        constexpr int seconds = 60;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, numChannels, 16, {}, 0));
        SyntheticRecording noise;
        juce::AudioBuffer<float> buffer (numChannels, 48000);
        for (int s = 0; s < seconds; ++s)
        {
            noise (s * 48000, 48000, buffer.getArrayOfWritePointers(), numChannels);
            writer->writeFromAudioSampleBuffer (buffer, 0, 48000);
        }
    }

    ~RecordingFile() { file.deleteFile(); }
};

void RebuildPlayback (benchmark::State& state)
{
    RecordingFile recording;
    juce::AudioFormatManager formats;
    registerRecordingFormats (formats);

    // An edit of the size an hour of talk makes, over the minute on disk.
    const auto plan = planWithCuts (60 * 48000, 600);
    RenderSettings settings;
    settings.clean[cleanClicks].On = true;
    std::int64_t seekTo = 0;

    for (auto _ : state)
    {
        auto source = std::make_unique<EditedAudioSource> (
            std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (recording.file)), plan, settings,
            listenNone);
        if (source->getSampleRate() != sampleRate)
        {
            state.SkipWithError ("the recording did not open");
            break;
        }
        source->prepareToPlay (512, sampleRate);
        source->setNextReadPosition (seekTo);
        seekTo = (seekTo + 100003) % plan.outputLength;
        benchmark::DoNotOptimize (source.get());
    }
}

//==============================================================================
/** The window's playback: two transports, their mix, the switch and the
    commands, playing a minute-long recording on disk into a stand-in device.
*/
struct RunningPlayback
{
    RecordingFile recording;
    juce::AudioFormatManager formats;
    EditPlan plan = planWithCuts (60 * 48000, 600);
    RenderSettings settings;
    ReadAheadTransport a { "Vellora read-ahead" }, b { "Vellora read-ahead B" };
    PlaybackMix mix { a, b };
    SystemPlaybackClock clock;
    TransportSwitch transports { a, b, clock };
    TransportCommands commands { transports };
    vellora::test::FakeAudioDevice device { mix, sampleRate, 480, 0 };

    RunningPlayback()
    {
        registerRecordingFormats (formats);
        settings.clean[cleanClicks].On = true;
        a.startReadAhead();
        b.startReadAhead();
        device.start();
        transports.install (makeSource());
        commands.togglePlay();
        device.waitFrames (48000 / 4);
    }

    ~RunningPlayback() { device.stop(); }

    /** What a rebuild makes on the message thread: a reader, a source and its chain. */
    std::unique_ptr<EditedAudioSource> makeSource()
    {
        return std::make_unique<EditedAudioSource> (
            std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (recording.file)), plan, settings, listenNone);
    }

    /** The window's timer, for a while: the switch is stepped every 33 ms. */
    void runTimer (int ms)
    {
        const auto until = device.getFramesPlayed() + (std::int64_t) ms * 48;
        while (device.getFramesPlayed() < until)
        {
            transports.checkTransportSwap();
            std::this_thread::sleep_for (std::chrono::milliseconds (33));
        }
    }
};

/** Times one message-thread operation per iteration; the worst goes into a counter. */
template <typename Operation, typename Between>
void timeOnMessageThread (benchmark::State& state, Operation&& operation, Between&& between)
{
    double worstMs = 0.0;
    for (auto _ : state)
    {
        const auto started = std::chrono::steady_clock::now();
        operation();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        state.SetIterationTime (took.count());
        worstMs = std::max (worstMs, took.count() * 1000.0);
        between();
    }
    state.counters["worstMs"] = worstMs;
}

void MessageThreadRebuildWhilePlaying (benchmark::State& state)
{
    RunningPlayback playback;
    double installMs = 0.0, worstInstallMs = 0.0;
    timeOnMessageThread (
        state,
        [&] {
            // As the window's rebuild does: a reader, the source, then the
            // switch; the switch's own share is noted apart.
            auto source = playback.makeSource();
            const auto started = std::chrono::steady_clock::now();
            if (playback.transports.install (std::move (source)) == TransportSwitch::Installed::postponed)
                state.SkipWithError ("postponed");
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
            installMs += took.count();
            worstInstallMs = std::max (worstInstallMs, took.count());
        },
        [&] {
            // Let the switch complete before the next rebuild.
            while (playback.transports.getState() != TransportSwitch::idle)
                playback.runTimer (33);
            playback.runTimer (100);
        });
    state.counters["installMs"] = installMs / (double) std::max<benchmark::IterationCount> (1, state.iterations());
    state.counters["worstInstallMs"] = worstInstallMs;
    state.counters["underruns"] = (double) (playback.a.getUnderrunFrames() + playback.b.getUnderrunFrames());
}

void MessageThreadSeekWhilePlaying (benchmark::State& state)
{
    RunningPlayback playback;
    std::int64_t target = 0;
    timeOnMessageThread (
        state, [&] { playback.commands.seekTo (target); },
        [&] {
            target = (target + 480007) % (60 * 48000);
            playback.runTimer (50);
        });
    state.counters["underruns"] = (double) (playback.a.getUnderrunFrames() + playback.b.getUnderrunFrames());
}

void MessageThreadStopWhilePlaying (benchmark::State& state)
{
    RunningPlayback playback;
    timeOnMessageThread (
        state, [&] { playback.commands.stopPlayback(); },
        [&] {
            playback.runTimer (50);
            playback.commands.togglePlay();
            playback.runTimer (100);
        });
}

void DeviceCallbackOverAMinuteOfSwitching (benchmark::State& state)
{
    const auto* fromEnvironment = std::getenv ("VELLORA_SWITCHING_SECONDS");
    const auto seconds = fromEnvironment != nullptr ? std::max (1, std::atoi (fromEnvironment)) : 60;

    for (auto _ : state)
    {
        RunningPlayback playback;
        int rebuilds = 0, seeks = 0;
        const auto until = playback.device.getFramesPlayed() + (std::int64_t) seconds * 48000;
        while (playback.device.getFramesPlayed() < until)
        {
            // A change of what is heard every 300 ms, and a seek every 2 s.
            if (playback.transports.install (playback.makeSource()) != TransportSwitch::Installed::postponed)
                ++rebuilds;
            playback.runTimer (300);
            if (rebuilds % 7 == 0)
            {
                playback.commands.seekTo ((std::int64_t) rebuilds * 48000 % (50 * 48000));
                ++seeks;
            }
        }
        state.counters["worstCallbackMs"] = playback.device.getWorstCallbackMs();
        state.counters["rebuilds"] = rebuilds;
        state.counters["seeks"] = seeks;
        state.counters["underruns"] = (double) (playback.a.getUnderrunFrames() + playback.b.getUnderrunFrames());
    }
}

void DeviceCallbackAroundARateChange (benchmark::State& state)
{
    constexpr int deviceBlock = 128;
    constexpr double deviceRate = 48000.0;
    constexpr int steadyBlocks = 16;
    RecordingFile recording;
    juce::AudioFormatManager formats;
    registerRecordingFormats (formats);
    const auto plan = buildEditMap ({ { 0, 60 * 48000 } }, 60 * 48000, 0, cutLayout);

    // Its thread is not started: this thread renders ahead between the callbacks.
    ReadAheadTransport transport ("Vellora read-ahead");
    transport.prepareToPlay (deviceBlock, deviceRate);
    juce::AudioBuffer<float> buffer (2, deviceBlock);
    using Clock = std::chrono::steady_clock;
    auto callback = [&] {
        buffer.clear();
        const auto started = Clock::now();
        transport.addNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, deviceBlock));
        return std::chrono::duration<double, std::micro> (Clock::now() - started).count();
    };
    auto renderAhead = [&] {
        while (transport.renderAhead()) {}
    };

    double changeUs = 0.0, worstChangeUs = 0.0, steadyUs = 0.0, worstSteadyUs = 0.0, handOverMs = 0.0;
    std::int64_t steadyCount = 0, changes = 0;
    bool playing = false;
    for (auto _ : state)
    {
        // What the message thread does: a new source at the other rate.
        std::shared_ptr<EditedAudioSource> source = std::make_unique<EditedAudioSource> (
            std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (recording.file)), plan, RenderSettings(),
            listenNone);
        const auto sourceRate = changes % 2 == 0 ? 44100.0 : 32000.0;
        const auto handOverStarted = Clock::now();
        transport.setSource (std::move (source), sourceRate);
        transport.setReadPosition (changes * 48000 % (50 * 48000));
        handOverMs += std::chrono::duration<double, std::milli> (Clock::now() - handOverStarted).count();
        if (! playing)
        {
            transport.start();
            playing = true;
        }

        // The callback that takes the request up, then the one that lands on
        // the new source once its first frames are rendered.
        auto us = callback();
        renderAhead();
        us = std::max (us, callback());
        state.SetIterationTime (us / 1.0e6);
        changeUs += us;
        worstChangeUs = std::max (worstChangeUs, us);
        ++changes;

        for (int i = 0; i < steadyBlocks; ++i)
        {
            renderAhead();
            const auto steady = callback();
            steadyUs += steady;
            worstSteadyUs = std::max (worstSteadyUs, steady);
            ++steadyCount;
        }
    }

    state.counters["changeUs"] = changeUs / (double) std::max<std::int64_t> (changes, 1);
    state.counters["worstChangeUs"] = worstChangeUs;
    state.counters["steadyUs"] = steadyUs / (double) std::max<std::int64_t> (steadyCount, 1);
    state.counters["worstSteadyUs"] = worstSteadyUs;
    state.counters["handOverMs"] = handOverMs / (double) std::max<std::int64_t> (changes, 1);
    state.counters["underruns"] = (double) transport.getUnderrunFrames();
}

void MemoryPerTransport (benchmark::State& state)
{
    for (auto _ : state)
    {
        ReadAheadTransport transport ("Vellora read-ahead");
        benchmark::DoNotOptimize (&transport);
    }
    // The object itself (bridge and rate converter inside) and its ring.
    const auto ringBytes = sizeof (float) * PlaybackRateConverter::numChannels * (std::size_t) ReadAheadTransport::ringFrames;
    state.counters["bytes"] = (double) (sizeof (ReadAheadTransport) + ringBytes);
    state.counters["ringBytes"] = (double) ringBytes;
    // Each rate of the sources it holds that differs from the device's adds one filter.
    state.counters["filterBytes"] = (double) sizeof (PlaybackRateFilter);
}
} // namespace

BENCHMARK (RenderEditedHourThroughChain)->Arg (2048)->Arg (32768)->Unit (benchmark::kMillisecond);
BENCHMARK (RebuildPlayback)->Unit (benchmark::kMillisecond);
BENCHMARK (MessageThreadRebuildWhilePlaying)->UseManualTime()->Iterations (40)->Unit (benchmark::kMillisecond);
BENCHMARK (MessageThreadSeekWhilePlaying)->UseManualTime()->Iterations (200)->Unit (benchmark::kMillisecond);
BENCHMARK (MessageThreadStopWhilePlaying)->UseManualTime()->Iterations (100)->Unit (benchmark::kMillisecond);
BENCHMARK (DeviceCallbackOverAMinuteOfSwitching)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (DeviceCallbackAroundARateChange)->UseManualTime()->Iterations (200)->Unit (benchmark::kMicrosecond);
BENCHMARK (MemoryPerTransport)->Unit (benchmark::kMicrosecond);
