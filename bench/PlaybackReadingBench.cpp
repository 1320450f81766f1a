// Playback's reading of the one-hour 48 kHz stereo 24-bit recording
// (HourRecording.h), through the reader playback uses: the one the window's
// playback rebuild opens over the file held since it was opened, which reads
// it in large reads ahead and looks at it after each, to go silent once it
// changed on disk.
//   - BM_PlaybackSourceHour: an EditedAudioSource made as the rebuild makes
//     it (that reader, the hour with 600 pauses cut, every tool off, no
//     headphones), pulled from start to end in read-ahead chunks (2048
//     frames), as the read-ahead thread pulls it;
//   - BM_PlaybackReaderHour/2048 and /32768: the RecordingReader over that
//     reader, the whole hour in blocks of that many frames;
//   - BM_FfmpegDecodeHour: ffmpeg decoding the same file to 32-bit floats
//     (nothing written), side by side in the same run.
// Run it as it is and under `taskset -c 0` for the one-core figure.

#include "BenchTools.h"
#include "HourRecording.h"
#include "SyntheticRecording.h"

#include "render/EditedAudioSource.h"
#include "render/RecordingAsOpened.h"
#include "render/RecordingFormats.h"
#include "render/RecordingReader.h"
#include "storage/OpenedFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace
{
using namespace vellora::bench;

// Our quickest reading of the hour in read-ahead chunks, for the peer.
double ourSeconds = 0.0;

/** The window's recording: its file opened once and held. */
struct OpenedHour
{
    juce::AudioFormatManager formats;
    juce::File file = hourRecording();
    std::shared_ptr<const OpenedFile> opened = OpenedFile::open (file);

    OpenedHour() { registerRecordingFormats (formats); }

    /** The reader the playback rebuild opens. */
    std::unique_ptr<juce::AudioFormatReader> playbackReader()
    {
        return RecordingAsOpened (formats, opened).openReader (RecordingAsOpened::OnChange::silence);
    }
};

void setHourCounters (benchmark::State& state, double seconds)
{
    state.counters["times_real_time"] = (double) HourRecording::frames / HourRecording::sampleRate / seconds;
}

void BM_PlaybackSourceHour (benchmark::State& state)
{
    OpenedHour hour;
    const auto plan = planWithCuts (HourRecording::frames, 600);
    constexpr int chunk = EditedAudioSource::readAheadChunk;
    juce::AudioBuffer<float> buffer (HourRecording::channels, chunk);

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        EditedAudioSource source (hour.playbackReader(), plan, RenderSettings(), listenNone);
        if (source.getSampleRate() != HourRecording::sampleRate)
        {
            state.SkipWithError ("the recording did not open");
            break;
        }
        source.prepareToPlay (chunk, HourRecording::sampleRate);
        source.setNextReadPosition (0);
        const auto length = source.getTotalLength();
        float sum = 0.0f;
        for (juce::int64 at = 0; at < length; at += chunk)
        {
            const auto n = (int) std::min<juce::int64> (chunk, length - at);
            source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, n));
            sum += buffer.getSample (0, 0);
        }
        benchmark::DoNotOptimize (sum);
        const auto seconds = secondsSince (start);
        noteQuickest (ourSeconds, seconds);
        state.counters["output_s"] = (double) length / HourRecording::sampleRate;
        setHourCounters (state, seconds);
    }
}

void BM_PlaybackReaderHour (benchmark::State& state)
{
    OpenedHour hour;
    const auto block = (std::int32_t) state.range (0);
    juce::AudioBuffer<float> buffer (HourRecording::channels, block);

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const RecordingReader reader (hour.playbackReader());
        if (reader.getLength() != HourRecording::frames)
        {
            state.SkipWithError ("the recording did not open");
            break;
        }
        float sum = 0.0f;
        for (std::int64_t at = 0; at < HourRecording::frames; at += block)
        {
            const auto n = (std::int32_t) std::min<std::int64_t> (block, HourRecording::frames - at);
            reader (at, n, buffer.getArrayOfWritePointers(), HourRecording::channels);
            sum += buffer.getSample (0, 0);
        }
        benchmark::DoNotOptimize (sum);
        setHourCounters (state, secondsSince (start));
    }
}

void BM_FfmpegDecodeHour (benchmark::State& state)
{
    timeFfmpegToNothing (state, hourRecording(), 3600.0, { "-c:a", "pcm_f32le" }, ourSeconds);
}
} // namespace

BENCHMARK (BM_PlaybackSourceHour)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_PlaybackReaderHour)->Arg (2048)->Arg (32768)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_FfmpegDecodeHour)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
