// The first analysis of a one-hour 48 kHz stereo 24-bit recording, read in blocks of
// 65,536 frames through the framework's WAV reader: our level analyser on one thread,
// then the first analysis as the program runs it (the reading ahead on a thread of its
// own, the analysis shared out among the processors), side by side with libebur128
// measuring integrated loudness and true peak of the same audio, and with reading the
// file alone. The first analysis checks that its numbers are those of one thread.
// The recording is made once in the temporary folder from the speech test data
// (HourRecording.h).

#include "BenchTools.h"
#include "HeapCounter.h"
#include "HourRecording.h"

#include "analysis/LevelAnalyzer.h"
#include "jobs/AnalysisJob.h"
#include "render/ParallelParts.h"
#include "render/RecordingFormats.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace
{
using vellora::bench::noteQuickest;
using vellora::bench::secondsSince;

constexpr double sampleRate = vellora::bench::HourRecording::sampleRate;
constexpr int channels = vellora::bench::HourRecording::channels;
constexpr int blockFrames = 65536;
constexpr float firstAnalysisCutoffHz = 80.0f;

/** Reads the whole recording in blocks, handing each block to the consumer. */
template <typename Consumer>
void readRecording (const juce::File& file, Consumer&& consume)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> buffer (channels, blockFrames);
    for (juce::int64 pos = 0; pos < reader->lengthInSamples; pos += blockFrames)
    {
        const int n = static_cast<int> (std::min<juce::int64> (blockFrames, reader->lengthInSamples - pos));
        reader->read (&buffer, 0, n, pos, true, true);
        consume (buffer, n);
    }
}

// Quickest times of the runs so far, for the first analysis to set its own against.
double readSeconds = 0.0, oneThreadSeconds = 0.0, ebur128Seconds = 0.0;
// What one thread made of the hour, for the first analysis to compare with.
std::optional<vellora::LevelAnalyzer> oneThread;

void setHourCounters (benchmark::State& state, double peakHeapBytes, double resultBytes)
{
    state.counters["peak_heap_MB"] = peakHeapBytes / 1e6;
    state.counters["result_MB"] = resultBytes / 1e6;
}

//==============================================================================
void BM_ReadHourRecording (benchmark::State& state)
{
    const auto file = vellora::bench::hourRecording();
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        float sum = 0.0f;
        readRecording (file, [&] (const juce::AudioBuffer<float>& b, int) { sum += b.getSample (0, 0); });
        benchmark::DoNotOptimize (sum);
        noteQuickest (readSeconds, secondsSince (start));
    }
}

void BM_LevelAnalyzerHour (benchmark::State& state)
{
    const auto file = vellora::bench::hourRecording();
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto heapBefore = vellora::bench::markHeapPeak();
        vellora::LevelAnalyzer analyser;
        analyser.prepare (sampleRate, channels, firstAnalysisCutoffHz);
        readRecording (file, [&] (const juce::AudioBuffer<float>& b, int n)
                       { analyser.process (b.getArrayOfReadPointers(), channels, n); });
        analyser.finish();
        benchmark::DoNotOptimize (analyser.truePeaks.data());

        double resultBytes = 0.0;
        for (const auto* v : { &analyser.levels, &analyser.samplePeaks, &analyser.truePeaks,
                               &analyser.rms, &analyser.highRms, &analyser.blockLoudness })
            resultBytes += static_cast<double> (v->size() * sizeof (float));
        setHourCounters (state, static_cast<double> (vellora::bench::heapPeakBytes() - heapBefore), resultBytes);
        // To compare with libebur128's reading of the same audio.
        state.counters["true_peak_dBTP"] = *std::max_element (analyser.truePeaks.begin(), analyser.truePeaks.end());
        noteQuickest (oneThreadSeconds, secondsSince (start));
        oneThread = std::move (analyser);
    }
}

void BM_Ebur128Hour (benchmark::State& state)
{
    const auto file = vellora::bench::hourRecording();
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto heapBefore = vellora::bench::markHeapPeak();
        ebur128_state* meter = ebur128_init (channels, static_cast<unsigned long> (sampleRate),
                                             EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
        std::vector<float> interleaved (static_cast<std::size_t> (blockFrames) * channels);
        readRecording (file, [&] (const juce::AudioBuffer<float>& b, int n)
                       {
                           for (int c = 0; c < channels; ++c)
                           {
                               const float* in = b.getReadPointer (c);
                               for (int i = 0; i < n; ++i)
                                   interleaved[static_cast<std::size_t> (i * channels + c)] = in[i];
                           }
                           ebur128_add_frames_float (meter, interleaved.data(), static_cast<std::size_t> (n));
                       });
        double loudness = 0.0, peak = 0.0, channelPeak = 0.0;
        ebur128_loudness_global (meter, &loudness);
        for (unsigned c = 0; c < channels; ++c)
        {
            ebur128_true_peak (meter, c, &channelPeak);
            peak = std::max (peak, channelPeak);
        }
        ebur128_destroy (&meter);
        state.counters["loudness_LUFS"] = loudness;
        state.counters["true_peak_dBTP"] = 20.0 * std::log10 (peak);
        // libebur128 allocates with malloc, so only the reading side shows here.
        setHourCounters (state, static_cast<double> (vellora::bench::heapPeakBytes() - heapBefore), 0.0);
        noteQuickest (ebur128Seconds, secondsSince (start));
    }
}

void BM_FirstAnalysisHour (benchmark::State& state)
{
    const auto file = vellora::bench::hourRecording();
    juce::AudioFormatManager formats;
    registerRecordingFormats (formats);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto heapBefore = vellora::bench::markHeapPeak();
        vellora::LevelAnalyzer analyser;
        if (readIntoAnalyser (formats, file, AnalysisJob::highPassCutoffHz, analyser, {}).isNotEmpty())
        {
            state.SkipWithError ("the first analysis failed");
            break;
        }
        const auto seconds = secondsSince (start);
        setHourCounters (state, static_cast<double> (vellora::bench::heapPeakBytes() - heapBefore), 0.0);

        // Number for number what one thread makes of the same file.
        if (oneThread.has_value())
            state.counters["same_as_one_thread"] = analyser.levels == oneThread->levels && analyser.samplePeaks == oneThread->samplePeaks
                                                       && analyser.truePeaks == oneThread->truePeaks && analyser.rms == oneThread->rms
                                                       && analyser.highRms == oneThread->highRms
                                                       && analyser.blockLoudness == oneThread->blockLoudness;
        state.counters["processors"] = ParallelParts::partsForThisComputer (1024);
        if (ebur128Seconds > 0.0)
            state.counters["x_faster_than_ebur128"] = ebur128Seconds / seconds;
        if (readSeconds > 0.0)
            state.counters["x_read_alone"] = seconds / readSeconds;
        if (oneThreadSeconds > 0.0)
            state.counters["x_faster_than_one_thread"] = oneThreadSeconds / seconds;
    }
}
} // namespace

BENCHMARK (BM_ReadHourRecording)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_LevelAnalyzerHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
BENCHMARK (BM_Ebur128Hour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
BENCHMARK (BM_FirstAnalysisHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (3)->UseRealTime();
