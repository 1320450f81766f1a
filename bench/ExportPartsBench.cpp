// The export of a 10-minute 48 kHz stereo 24-bit recording in one run and in
// parts, side by side, for the tool settings a new user reaches first:
//   - the compressor as recommended (RMS detector, 150 ms release) with the
//     noise reduction by 10 dB;
//   - the compressor with a 2,000 ms release on the log envelope (24 s of
//     look-back) with the noise reduction by 10 dB;
//   - the same compressor alone;
//   - the noise reduction by 10 dB alone.
// Only the writing is timed (the read-back check is not). Each benchmark
// reports its wall time, the processor time of all its threads, the frames
// of the recording read per frame exported, the parts and its peak heap;
// the in-parts benchmark also the two ratios to the one run just before it
// and whether the two files are identical. Run it as it is, under
// `taskset -c 0-3` and under `taskset -c 0` for 4 cores and one.
//
// Side by side in the same run on the same file: ffmpeg's noise reduction
// by 10 dB and compressor (afftdn=nr=10,acompressor) writing a 24-bit WAV,
// set against our recommended compressor with the noise reduction in parts.
//
// The clean-up features the tools work from are made once and not timed.

#include "BenchTools.h"
#include "HeapCounter.h"
#include "HourRecording.h"

#include "analysis/CleanupFeaturesPass.h"
#include "render/EditedWavWriter.h"
#include "render/ParallelParts.h"
#include "render/RecordingReader.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

namespace
{
using namespace vellora::bench;

constexpr int minutes = 10;
constexpr float noiseReductionDb = 10.0f;

/** Counts the frames read through the readers it wraps. */
std::atomic<std::int64_t> framesRead { 0 };

/** A reader that counts what it reads, around the framework's WAV reader. */
class CountingReader : public juce::AudioFormatReader
{
public:
    explicit CountingReader (std::unique_ptr<juce::AudioFormatReader> wrapped)
        : juce::AudioFormatReader (nullptr, wrapped->getFormatName()), inner (std::move (wrapped))
    {
        sampleRate = inner->sampleRate;
        bitsPerSample = inner->bitsPerSample;
        lengthInSamples = inner->lengthInSamples;
        numChannels = inner->numChannels;
        usesFloatingPointData = inner->usesFloatingPointData;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        framesRead += numSamples;
        return inner->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
    }

private:
    std::unique_ptr<juce::AudioFormatReader> inner;
};

/** The WAV format whose readers count what they read. */
class CountingWav : public juce::WavAudioFormat
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat::createReaderFor (stream, deleteStreamIfOpeningFails));
        return reader != nullptr ? new CountingReader (std::move (reader)) : nullptr;
    }
};

juce::AudioFormatManager& countingFormats()
{
    static juce::AudioFormatManager manager;
    if (manager.getNumKnownFormats() == 0)
        manager.registerFormat (new CountingWav(), true);
    return manager;
}

juce::File recording()
{
    return recordingOfMinutes (minutes);
}

/** The clean-up features of the recording, made once. */
std::shared_ptr<const vellora::CleanupFeatures> features()
{
    static const auto made = []
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        RecordingReader file (openRecordingFile (formats, recording()));
        const vellora::RecordingReader reader = std::cref (file);
        return vellora::computeCleanupFeatures (reader, HourRecording::channels, file.getLength(), HourRecording::sampleRate,
                                                480, [] { return false; }, ParallelParts::partsForThisComputer (2) - 1);
    }();
    return made;
}

enum Setting
{
    recommendedWithNoise,
    slowestWithNoise,
    slowestAlone,
    noiseAlone,
};

RenderSettings settingsFor (Setting setting)
{
    RenderSettings s;
    s.cleanupFeatures = features();
    if (setting != slowestAlone)
    {
        s.clean[cleanNoise].On = true;
        s.clean[cleanNoise].A = noiseReductionDb;
    }
    auto& compressor = s.clean[cleanCompressor];
    if (setting == recommendedWithNoise)
    {
        compressor.On = true;
        compressor.A = 50.0f;
    }
    else if (setting != noiseAlone)
    {
        // The tool's own settings with the longest release on the log
        // envelope, and a threshold that gives it work: threshold, ratio,
        // knee, attack, release, output, dry/wet, look-ahead, RMS, automatic
        // make-up, expansion, log envelope.
        compressor = defaultCleanToolSettings (cleanCompressor);
        compressor.On = true;
        const float values[] = { -30.0f, 4.0f, 6.0f, 5.0f, 2000.0f, 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f };
        std::copy (std::begin (values), std::end (values), compressor.Values.begin());
    }
    return s;
}

/** The last one-run figures, for the in-parts benchmark after it. */
struct OneRun
{
    double wallSeconds = 0.0, processorSeconds = 0.0;
};
OneRun lastOneRun;

// Our recommended compressor with the noise reduction, in parts: the quickest
// wall time, for the peer to set its time against.
double ourRecommendedSeconds = 0.0;

juce::File target (bool inParts)
{
    return benchFolder ("export-parts").getChildFile (inParts ? "in parts.wav" : "one run.wav");
}

void exportTenMinutes (benchmark::State& state, Setting setting, bool inParts)
{
    const auto settings = settingsFor (setting);
    const bool compressed = setting != noiseAlone, noise = setting != slowestAlone;
    if ((compressed && ! settings.compressorActive()) || (noise && ! settings.noiseActive()))
    {
        state.SkipWithError ("a tool would change nothing");
        return;
    }

    const auto file = recording();
    const auto length = (std::int64_t) minutes * 60 * (std::int64_t) HourRecording::sampleRate;
    const auto plan = buildEditMap ({ { 0, length } }, length, 0, muteLayout, {}, 0);
    const ExportOptions options { 0.0, 24, 0, 0.0f };
    const auto mostParts = inParts ? ExportRenderer::mostParts : 1;

    double wall = 0.0, processor = 0.0, peak = 0.0, read = 0.0;
    for (auto _ : state)
    {
        const auto before = markHeapPeak();
        framesRead = 0;
        const auto processorBefore = processSeconds();
        const auto start = std::chrono::steady_clock::now();
        const auto written = writeEditedWav (countingFormats(), file, target (inParts), plan, {}, settings, options, mostParts);
        wall = secondsSince (start);
        processor = processSeconds() - processorBefore;
        read = (double) framesRead.load() / (double) length;
        peak = (double) (heapPeakBytes() - before);
        if (written.isNotEmpty())
        {
            state.SkipWithError (written.toRawUTF8());
            return;
        }
        state.SetIterationTime (wall);
    }

    // How many parts the export was split into, as the writer decides it.
    {
        auto reader = openRecordingFile (countingFormats(), file);
        ExportRenderer renderer (*reader, plan, settings, options);
        renderer.renderInParts ([&] { return openRecordingFile (countingFormats(), file); },
                                ParallelParts::partsForThisComputer (mostParts));
        state.counters["parts"] = renderer.numParts();
        state.counters["look_back_s"] = (double) renderer.lookBack() / HourRecording::sampleRate;
    }

    if (setting == recommendedWithNoise && inParts)
        noteQuickest (ourRecommendedSeconds, wall);

    state.counters["wall_s"] = wall;
    state.counters["processor_s"] = processor;
    state.counters["read_per_exported"] = read;
    state.counters["peak_heap_MB"] = peak / 1e6;
    if (! inParts)
    {
        lastOneRun = { wall, processor };
        return;
    }

    if (lastOneRun.wallSeconds > 0.0)
    {
        state.counters["wall_vs_one_run"] = wall / lastOneRun.wallSeconds;
        state.counters["processor_vs_one_run"] = processor / lastOneRun.processorSeconds;
    }
    juce::MemoryBlock a, b;
    state.counters["identical"] = target (false).loadFileAsData (a) && target (true).loadFileAsData (b) && a == b ? 1.0 : 0.0;
    target (false).deleteFile();
    target (true).deleteFile();
}

void BM_ExportTenMinutes (benchmark::State& state)
{
    exportTenMinutes (state, (Setting) state.range (0), state.range (1) != 0);
}

void BM_FfmpegNoiseCompressorTenMinutes (benchmark::State& state)
{
    timeFfmpegFilter (state, recording(), minutes * 60.0, "afftdn=nr=10,acompressor", "export-parts", ourRecommendedSeconds);
}
} // namespace

// Setting (0 recommended compressor + noise, 1 slowest compressor + noise,
// 2 slowest compressor alone, 3 noise alone), then 0 one run / 1 in parts.
BENCHMARK (BM_ExportTenMinutes)
    ->Args ({ recommendedWithNoise, 0 })
    ->Args ({ recommendedWithNoise, 1 })
    ->Args ({ slowestWithNoise, 0 })
    ->Args ({ slowestWithNoise, 1 })
    ->Args ({ slowestAlone, 0 })
    ->Args ({ slowestAlone, 1 })
    ->Args ({ noiseAlone, 0 })
    ->Args ({ noiseAlone, 1 })
    ->ArgNames ({ "setting", "parts" })
    ->Unit (benchmark::kSecond)
    ->Iterations (1)
    ->UseManualTime();
BENCHMARK (BM_FfmpegNoiseCompressorTenMinutes)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
