// Opening and decoding an hour of MP3 (48 kHz stereo at 192 kbit/s, 90 MB,
// with no info frame, so its length comes from reading every frame header):
//   - BM_OpenHourMp3: openRecordingFile, which runs on the message thread
//     when a recording is opened, against BM_ReadHourMp3Bytes, reading the
//     same file once in 64 KB blocks (what any look at every frame costs at
//     least);
//   - BM_DecodeHourMp3: reading all its samples in the first analysis's
//     blocks of 65,536 frames, as the analysis thread does;
//   - BM_SeekMp3: one read of 4,096 frames at a far position of the hour, as
//     playback asks after the user moves the playhead.
// The file is made once in the temporary folder from the stereo sine of the
// test data, its frames laid end to end.

#include "BenchTools.h"

#include "render/RecordingFormats.h"
#include "render/RecordingReader.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int copies = 3600;       // one second each
constexpr int infoFrameBytes = 576; // the encoder's info frame at 192 kbit/s, 48 kHz

juce::File hourOfMp3()
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vellora-bench-hour.mp3");
    const auto source = juce::File (VELLORA_BENCH_DATA_DIR).getChildFile ("sine-1k-48k-stereo.mp3");

    juce::MemoryBlock second;
    source.loadFileAsData (second);
    const auto frameBytes = second.getSize() - (size_t) infoFrameBytes;
    if (file.getSize() == (juce::int64) frameBytes * copies)
        return file;

    file.deleteFile();
    juce::FileOutputStream out (file);
    for (int i = 0; i < copies; ++i)
        out.write (static_cast<const char*> (second.getData()) + infoFrameBytes, frameBytes);
    return file;
}

juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    if (manager.getNumKnownFormats() == 0)
        registerRecordingFormats (manager);
    return manager;
}

void BM_OpenHourMp3 (benchmark::State& state)
{
    const auto file = hourOfMp3();
    for (auto _ : state)
    {
        const auto reader = openRecordingFile (formats(), file);
        if (reader == nullptr)
            state.SkipWithError ("not opened");
        else
            state.counters["seconds_of_sound"] = (double) reader->lengthInSamples / reader->sampleRate;
    }
    state.counters["MB"] = (double) file.getSize() / 1.0e6;
}

void BM_ReadHourMp3Bytes (benchmark::State& state)
{
    const auto file = hourOfMp3();
    juce::HeapBlock<char> block (65536);
    for (auto _ : state)
    {
        juce::FileInputStream in (file);
        juce::int64 total = 0;
        for (int n; (n = in.read (block.get(), 65536)) > 0;)
            total += n;
        benchmark::DoNotOptimize (total);
    }
}

void BM_DecodeHourMp3 (benchmark::State& state)
{
    const auto file = hourOfMp3();
    const auto reader = openRecordingFile (formats(), file);
    constexpr int blockFrames = 65536;
    juce::AudioBuffer<float> block (2, blockFrames);

    for (auto _ : state)
        for (juce::int64 p = 0; p < reader->lengthInSamples; p += blockFrames)
            readRecordingBlock (*reader, p, blockFrames, block.getArrayOfWritePointers(), 2);

    state.counters["x_real_time"] = benchmark::Counter ((double) reader->lengthInSamples / reader->sampleRate * (double) state.iterations(),
                                                        benchmark::Counter::kIsRate);
}

void BM_SeekMp3 (benchmark::State& state)
{
    const auto file = hourOfMp3();
    const auto reader = openRecordingFile (formats(), file);
    constexpr int blockFrames = 4096;
    juce::AudioBuffer<float> block (2, blockFrames);
    juce::Random random (1);

    for (auto _ : state)
    {
        const auto start = (juce::int64) (random.nextDouble() * (double) (reader->lengthInSamples - blockFrames));
        readRecordingBlock (*reader, start, blockFrames, block.getArrayOfWritePointers(), 2);
    }
}
} // namespace

BENCHMARK (BM_OpenHourMp3)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
BENCHMARK (BM_ReadHourMp3Bytes)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
BENCHMARK (BM_DecodeHourMp3)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_SeekMp3)->Unit (benchmark::kMillisecond)->Iterations (50)->UseRealTime();
