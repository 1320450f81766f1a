// The compressor and tone stage in the render chain, and the voice tools'
// questions the message thread asks of every snapshot.
//   - The chain with the compressor on (recommended for the hour: RMS
//     detector, 150 ms release), over the one-hour 48 kHz stereo 24-bit
//     recording read from disk, then the same with the tone shaping on too,
//     side by side with ffmpeg's acompressor at the same threshold, ratio,
//     attack and release writing to null.
//   - One thread's cost of 2048-frame reads at the longest look-back, a
//     2000 ms release on the log envelope, as times real time.
//   - Every voice tool's query of rendersSameAs on a three-hour recording's
//     clean-up features, each voice block on (the message thread asks them
//     on every rebuild): the first time a features record is asked about,
//     when its speech levels are gathered, and every time after.

#include "BenchTools.h"
#include "HourRecording.h"
#include "SyntheticRecording.h"

#include "analysis/LevelPercentile.h"
#include "render/CompressorStage.h"
#include "render/RecordingFormats.h"
#include "render/RecordingReader.h"
#include "render/RenderChain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
using namespace vellora::bench;

constexpr std::int32_t frameHop = 480;        // the level-block size at 48 kHz
constexpr std::int32_t exportBlock = 65536;   // what the export reads at a time

double ourCompressorSeconds = 0.0, ourToneSeconds = 0.0;

std::unique_ptr<RecordingReader> openHour (juce::AudioFormatManager& formats)
{
    registerRecordingFormats (formats);
    return std::make_unique<RecordingReader> (openRecordingFile (formats, hourRecording()));
}

/** The hour's frame levels and level percentiles, as the clean-up pass gives
    them: all the compressor's recommendation reads. Worked out once.
*/
std::shared_ptr<const vellora::CleanupFeatures> hourLevels()
{
    static const auto features = [] {
        juce::AudioFormatManager formats;
        const auto reader = openHour (formats);
        auto f = std::make_shared<vellora::CleanupFeatures>();
        f->length = HourRecording::frames;
        f->channels = HourRecording::channels;
        f->hop = frameHop;
        juce::AudioBuffer<float> block (HourRecording::channels, exportBlock);
        for (std::int64_t p = 0; p < HourRecording::frames; p += exportBlock)
        {
            const auto n = (int) std::min<std::int64_t> (exportBlock, HourRecording::frames - p);
            (*reader) (p, n, block.getArrayOfWritePointers(), HourRecording::channels);
            for (int frame = 0; frame < n; frame += frameHop)
            {
                const auto m = std::min (frameHop, n - frame);
                double sum = 0.0;
                for (int c = 0; c < HourRecording::channels; ++c)
                    for (int i = frame; i < frame + m; ++i)
                        sum += (double) block.getSample (c, i) * block.getSample (c, i);
                const auto rms = std::sqrt (sum / (m * HourRecording::channels));
                f->levelDb.push_back (rms > 1e-5 ? (float) (20.0 * std::log10 (rms)) : -100.0f);
            }
        }
        f->quietLevelDb = vellora::levelPercentile (f->levelDb, 0.10);
        f->loudLevelDb = vellora::levelPercentile (f->levelDb, 0.95);
        return std::shared_ptr<const vellora::CleanupFeatures> (f);
    }();
    return features;
}

RenderSettings recommendedFor (std::shared_ptr<const vellora::CleanupFeatures> features, bool tone)
{
    RenderSettings settings;
    settings.cleanupFeatures = std::move (features);
    settings.compressorMeter = std::make_shared<vellora::CompressorMeter>();
    auto& compressor = settings.clean[cleanCompressor];
    compressor.On = true;
    compressor.A = 50.0f;
    if (tone)
    {
        auto& colour = settings.clean[cleanTone];
        colour.On = true;
        colour.A = 30.0f;
    }
    return settings;
}

void chainOverHour (benchmark::State& state, bool tone, double& quickest)
{
    const auto settings = recommendedFor (hourLevels(), tone);
    const auto params = compressorParamsFor (settings.cleanupFeatures, settings.clean[cleanCompressor]);
    if (! settings.compressorActive() || (tone && ! settings.toneActive()))
    {
        state.SkipWithError ("the recommendation left a tool off");
        return;
    }

    juce::AudioBuffer<float> buffer (HourRecording::channels, exportBlock);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        juce::AudioFormatManager formats;
        const auto reader = openHour (formats);
        RenderChain chain (*reader, HourRecording::sampleRate, HourRecording::channels, HourRecording::frames, settings, listenNone);
        chain.prepare (exportBlock);
        for (std::int64_t p = 0; p < HourRecording::frames; p += exportBlock)
        {
            const auto n = (std::int32_t) std::min<std::int64_t> (exportBlock, HourRecording::frames - p);
            chain.read (p, n, buffer.getArrayOfWritePointers(), HourRecording::channels);
        }
        benchmark::DoNotOptimize (buffer.getSample (0, 0));
        noteQuickest (quickest, secondsSince (start));
    }

    state.counters["threshold_dB"] = params.thresholdDb;
    state.counters["ratio"] = params.ratio;
    state.counters["makeup_dB"] = params.makeupDb;
    state.counters["xRealTime"] = benchmark::Counter (3600.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CompressorChainHour (benchmark::State& state) { chainOverHour (state, false, ourCompressorSeconds); }
void BM_CompressorAndToneChainHour (benchmark::State& state) { chainOverHour (state, true, ourToneSeconds); }

/** ffmpeg's compressor at the recommendation's threshold, ratio, attack and release, to null. */
void BM_FfmpegAcompressorHour (benchmark::State& state)
{
    const auto ffmpeg = findProgram ("ffmpeg");
    if (ffmpeg.isEmpty())
    {
        state.SkipWithError ("ffmpeg is not installed");
        return;
    }

    const auto features = hourLevels();
    CleanToolSettings block;
    block.A = 50.0f;
    const auto params = compressorParamsFor (features, block);
    const auto filter = juce::String ("acompressor=threshold=") + juce::String (std::pow (10.0, params.thresholdDb / 20.0), 6)
                      + ":ratio=" + juce::String (params.ratio, 3) + ":attack=5:release=150:knee=2:detection=rms"
                      + ":makeup=" + juce::String (std::clamp (std::pow (10.0, params.makeupDb / 20.0), 1.0, 64.0), 4);

    double quickest = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        if (! runTool ({ ffmpeg, "-hide_banner", "-loglevel", "error", "-i", hourRecording().getFullPathName(),
                         "-af", filter, "-f", "null", "-" }))
        {
            state.SkipWithError ("ffmpeg failed");
            return;
        }
        noteQuickest (quickest, secondsSince (start));
    }
    if (ourCompressorSeconds > 0.0)
        state.counters["compressor_x_faster"] = quickest / ourCompressorSeconds;
    if (ourToneSeconds > 0.0)
        state.counters["with_tone_x_faster"] = quickest / ourToneSeconds;
}

/** 2048-frame reads, one after the other, through a stage with a 2000 ms
    release on the log envelope (24,001 steps of look-back), on this thread.
*/
void BM_CompressorReads2048AtLongestRelease (benchmark::State& state)
{
    CompressorParams params;
    params.on = true;
    params.thresholdDb = -20.0f;
    params.ratio = 4.0f;
    params.releaseMs = 2000.0f;
    params.logEnvelope = true;
    params.lookAheadMs = 10.0f;

    SyntheticRecording recording;
    CompressorStage stage (recording, sampleRate, numChannels, oneHour, params, {}, false, false);
    constexpr std::int32_t block = 2048;
    stage.prepare (block);
    juce::AudioBuffer<float> buffer (numChannels, block);

    std::int64_t position = 0;
    for (auto _ : state)
    {
        stage.process (position, block, buffer.getArrayOfWritePointers(), numChannels);
        position = (position + block) % oneHour;
    }
    state.counters["xRealTime"] = benchmark::Counter ((double) block / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

/** Clean-up features of three hours: the hour's levels three times over and a speech spectrum. */
std::shared_ptr<vellora::CleanupFeatures> threeHourFeatures()
{
    const auto hour = hourLevels();
    auto f = std::make_shared<vellora::CleanupFeatures> (*hour);
    for (int i = 0; i < 2; ++i)
        f->levelDb.insert (f->levelDb.end(), hour->levelDb.begin(), hour->levelDb.end());
    f->length = 3 * HourRecording::frames;
    f->medianPitchHz = 120.0f;
    f->formantSpacingHz = 1000.0f;
    f->speechPower.resize (1025);
    f->speechDb.resize (1025);
    f->noisePower = { std::vector<float> (1025, 1e-9f), std::vector<float> (1025, 1e-9f) };
    for (size_t k = 0; k < 1025; ++k)
    {
        // A voice's slope, a resonance near 450 Hz and a bump near 3 kHz.
        const double hz = std::max (1.0, (double) k * 48000.0 / 2048.0);
        const double db = -20.0 - 6.0 * std::log2 (hz / 200.0) * (hz > 200.0) + 6.0 * std::exp (-std::pow (std::log2 (hz / 450.0) / 0.1, 2))
                        + 4.0 * std::exp (-std::pow (std::log2 (hz / 3000.0) / 0.15, 2));
        f->speechDb[k] = (float) db;
        f->speechPower[k] = (float) std::pow (10.0, db / 10.0);
    }
    return f;
}

RenderSettings everyVoiceBlockOn (std::shared_ptr<const vellora::CleanupFeatures> features)
{
    RenderSettings s;
    s.cleanupFeatures = std::move (features);
    for (const auto id : { cleanEq, cleanCompressor, cleanTone, cleanMush, cleanBoxiness })
    {
        auto& block = s.clean[(size_t) id];
        block = defaultCleanToolSettings (id);
        block.On = true;
        block.Manual = false;
        block.A = 70.0f;
    }
    return s;
}

void BM_VoiceToolQueriesThreeHours (benchmark::State& state)
{
    const bool firstTime = state.range (0) != 0;
    const auto base = threeHourFeatures();
    auto settings = everyVoiceBlockOn (base);
    bool same = true;
    for (auto _ : state)
    {
        if (firstTime)
        {
            // A record never asked about before, as when the clean-up job delivers.
            state.PauseTiming();
            settings = everyVoiceBlockOn (std::make_shared<vellora::CleanupFeatures> (*base));
            state.ResumeTiming();
        }
        const auto copy = settings;
        same = same && settings.rendersSameAs (copy);
    }
    if (! same || ! settings.voiceToolsActive())
        state.SkipWithError ("the voice tools did not all work");
    state.counters["frames"] = (double) base->levelDb.size();
}
} // namespace

BENCHMARK (BM_CompressorChainHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
BENCHMARK (BM_CompressorAndToneChainHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
BENCHMARK (BM_FfmpegAcompressorHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
BENCHMARK (BM_CompressorReads2048AtLongestRelease)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_VoiceToolQueriesThreeHours)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (20);
