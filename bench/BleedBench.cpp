// The bleed job on two hour-long 48 kHz stereo 24-bit tracks, as the window
// runs it on its background thread: both files opened with readers of their
// own, the band envelopes of this recording and then of the other track, the
// profile, and the map at the default sensitivity. This recording is the
// other track heard 60 ms later and 20 dB down, so the whole hour leaks.
// Reported: the job's wall and processor time against real time, the heap it
// held at most, the map alone (it follows the Sensitivity slider on the
// message thread), and how soon the job ends once told to stop.

#include "BenchTools.h"
#include "HeapCounter.h"
#include "HourRecording.h"

#include "analysis/BleedMap.h"
#include "analysis/BleedProfile.h"
#include "analysis/BleedTrackFeatures.h"
#include "render/RecordingFormats.h"
#include "render/RecordingReader.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace
{
using namespace vellora::bench;

constexpr int leakDelayFrames = 2880;   // 60 ms at 48 kHz
constexpr float leakGain = 0.1f;        // -20 dB
constexpr std::int32_t blockSize = 480; // the level blocks of a 48 kHz recording

/** The hour recording heard 60 ms later and 20 dB down, written once beside it. */
juce::File leakingHour()
{
    const auto source = hourRecording();
    const auto file = source.getSiblingFile ("vellora-bench-1h-bleed-60ms-20dB.wav");
    if (file.existsAsFile() && file.getSize() > HourRecording::frames * HourRecording::channels * 3)
        return file;

    juce::AudioFormatManager formats;
    registerRecordingFormats (formats);
    const RecordingReader reader (openRecordingFile (formats, source));
    const auto partial = file.getSiblingFile (file.getFileName() + ".part");
    partial.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (partial.createOutputStream().release(),
                                                                          HourRecording::sampleRate, HourRecording::channels,
                                                                          HourRecording::bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        std::fprintf (stderr, "can't write %s\n", partial.getFullPathName().toRawUTF8());
        std::exit (1);
    }
    constexpr int blockFrames = 65536;
    juce::AudioBuffer<float> block (HourRecording::channels, blockFrames);
    for (juce::int64 pos = 0; pos < HourRecording::frames; pos += blockFrames)
    {
        const auto n = (int) std::min<juce::int64> (blockFrames, HourRecording::frames - pos);
        reader (pos - leakDelayFrames, n, block.getArrayOfWritePointers(), HourRecording::channels);
        block.applyGain (0, n, leakGain);
        writer->writeFromAudioSampleBuffer (block, 0, n);
    }
    writer.reset();
    partial.moveFileTo (file);
    return file;
}

/** What one run of the job gives. */
struct JobResult
{
    bool completed = false;
    vellora::BleedProfile profile;
    vellora::BleedMap map;
};

/** The job's body: features of both tracks, the profile and the map. */
JobResult runBleedJob (const vellora::StopQuery& stop)
{
    juce::AudioFormatManager formats;
    registerRecordingFormats (formats);
    const RecordingReader mine (openRecordingFile (formats, leakingHour()));
    const RecordingReader theirs (openRecordingFile (formats, hourRecording()));
    const auto period = blockSize / mine.getSampleRate();

    JobResult out;
    const auto a = vellora::bleedTrackFeatures (std::cref (mine), mine.getNumChannels(), mine.getLength(),
                                                mine.getSampleRate(), period, stop);
    if (stop())
        return out;
    const auto b = vellora::bleedTrackFeatures (std::cref (theirs), theirs.getNumChannels(), theirs.getLength(),
                                                theirs.getSampleRate(), period, stop);
    if (stop())
        return out;
    out.profile = vellora::computeBleedProfile (a, b, 10.0, stop);
    if (stop())
        return out;
    out.map = vellora::computeBleedMap (out.profile, blockSize, mine.getLength(), mine.getSampleRate(), {});
    out.completed = true;
    return out;
}

double processorSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

//==============================================================================
void BM_BleedJobHour (benchmark::State& state)
{
    leakingHour();
    for (auto _ : state)
    {
        markHeapPeak();
        const auto heapBefore = heapBytesNow();
        const auto cpuStart = processorSeconds();
        const auto start = std::chrono::steady_clock::now();
        const auto result = runBleedJob ([] { return false; });
        const auto wall = secondsSince (start), cpu = processorSeconds() - cpuStart;

        state.counters["wall_s"] = wall;
        state.counters["cpu_s"] = cpu;
        state.counters["times_real_time"] = 3600.0 / wall;
        state.counters["cpu_times_real_time"] = 3600.0 / cpu;
        state.counters["peak_heap_MB"] = (double) (heapPeakBytes() - heapBefore) / 1e6;
        state.counters["valid"] = result.profile.valid ? 1 : 0;
        state.counters["delay_ms"] = 1000.0 * result.profile.delaySeconds;
        state.counters["leak_dB"] = result.profile.leakDb;
        state.counters["marks"] = (double) result.map.stretches.size();
    }
}

/** The profile of the hour, made once for the map's timing. */
const vellora::BleedProfile& hourProfile()
{
    static const auto profile = runBleedJob ([] { return false; }).profile;
    return profile;
}

void BM_BleedMapHour (benchmark::State& state)
{
    const auto& profile = hourProfile();
    BleedSettings settings;
    std::size_t marks = 0;
    for (auto _ : state)
    {
        settings.sensitivity = settings.sensitivity == 50.0f ? 60.0f : 50.0f; // as a slider moves
        const auto map = vellora::computeBleedMap (profile, blockSize, HourRecording::frames, HourRecording::sampleRate, settings);
        marks = map.stretches.size();
        benchmark::DoNotOptimize (map.stretches.data());
    }
    state.counters["valid"] = profile.valid ? 1 : 0;
    state.counters["marks"] = (double) marks;
}

/** Tells the job to stop `state.range (0)` seconds after it started, and
    reports how long it took to end after that: 3 s in it reads this
    recording, 9 s in the other track, 13 s in it compares them (on a quiet
    machine; "finished" says the job was done before it was told). */
void BM_BleedJobStop (benchmark::State& state)
{
    leakingHour();
    const auto after = std::chrono::seconds (state.range (0));
    for (auto _ : state)
    {
        std::atomic<bool> stop { false }, finished { false };
        std::thread job ([&] {
            runBleedJob ([&] { return stop.load (std::memory_order_relaxed); });
            finished = true;
        });
        std::this_thread::sleep_for (after);
        const auto told = std::chrono::steady_clock::now();
        const bool finishedBefore = finished;
        stop = true;
        job.join();
        state.counters["stop_ms"] = 1000.0 * secondsSince (told);
        state.counters["finished"] = finishedBefore ? 1 : 0;
    }
}
} // namespace

BENCHMARK (BM_BleedJobHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
BENCHMARK (BM_BleedMapHour)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_BleedJobStop)->Arg (3)->Arg (9)->Arg (13)->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (3)->UseRealTime();
