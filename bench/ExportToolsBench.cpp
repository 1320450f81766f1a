// The export of the one-hour 48 kHz stereo 24-bit recording with the repair
// tools a show is cleaned with: noise reduction by 10 dB, click repair, the
// de-esser, hum removal and loudness control at the Podcast preset (-16 LUFS,
// -1 dBTP), written as 24-bit and read back and checked, side by side in one
// run:
//   - rendered in parts on the cores the program may use (as it ships);
//   - rendered in one run from the start (one block after the other);
//   - the same tools chained in ffmpeg: afftdn, adeclick, deesser and a
//     two-pass loudnorm (a measuring pass through the chain, then the
//     writing pass), writing a 24-bit WAV.
// Run it as it is, under `taskset -c 0-3` and under `taskset -c 0` for the
// figures on 4 cores and on one.
//
// The analyses the tools act on (clean-up features, click map, sibilance
// map, hum track, loudness curve) are made once before the first benchmark
// and not timed. The loudness curve is worked out from the recording's own
// levels, which gives the loudness stage the same work as the app's curve.
//
// Each benchmark reports its peak memory: ours the most heap held during the
// export and its check, ffmpeg's the largest resident size of its processes.
// Ours also report the processor time of all their threads, which shows
// what rendering in parts costs beyond one run, however busy the computer.

#include "BenchTools.h"
#include "HeapCounter.h"
#include "HourRecording.h"

#include "analysis/AutoThreshold.h"
#include "analysis/CleanupFeaturesPass.h"
#include "analysis/ClickMap.h"
#include "analysis/HumScan.h"
#include "analysis/HumTrack.h"
#include "analysis/LevelAnalyzer.h"
#include "analysis/LoudnessCurve.h"
#include "analysis/SibilanceFeatures.h"
#include "analysis/SibilanceMap.h"
#include "jobs/AnalysisJob.h"
#include "render/EditedWavWriter.h"
#include "render/LoudnessLevels.h"
#include "render/ParallelParts.h"
#include "render/ReadBackCheck.h"
#include "render/RecordingFormats.h"
#include "render/RecordingReader.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>

namespace
{
using namespace vellora::bench;

constexpr double mainsHz = 50.0;
constexpr int humHarmonics = 8;
constexpr float noiseReductionDb = 10.0f;
constexpr float podcastLufs = -16.0f, podcastPeak = -1.0f;
constexpr float humPauseThresholdDb = -45.0f;

// Our quickest export in parts and in one run, for the others to be set against.
double ourPartsSeconds = 0.0, ourInOrderSeconds = 0.0;

juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    if (manager.getNumKnownFormats() == 0)
        registerRecordingFormats (manager);
    return manager;
}

/** The tools' settings over the hour's analyses, made once. */
const RenderSettings& toolsOfHour()
{
    static const auto settings = []
    {
        const auto recording = hourRecording();
        RecordingReader file (openRecordingFile (formats(), recording));
        const vellora::RecordingReader reader = std::cref (file);
        const auto length = file.getLength();
        const auto helpers = ParallelParts::partsForThisComputer (2) - 1;

        RenderSettings s;
        s.cleanupFeatures = vellora::computeCleanupFeatures (reader, HourRecording::channels, length,
                                                             HourRecording::sampleRate, 480, [] { return false; }, helpers);
        s.clean[cleanNoise].On = true;
        s.clean[cleanNoise].A = noiseReductionDb;
        s.clean[cleanClicks].On = true;
        s.clickMap = vellora::computeClickMap (s.cleanupFeatures, 50.0f);

        vellora::LevelAnalyzer levels;
        readIntoAnalyser (formats(), recording, 80.0f, levels, {});
        const auto threshold = pickThresholdFromPercentiles (levels.levels);

        s.sibilance.on = true;
        std::vector<std::unique_ptr<RecordingReader>> files;
        std::vector<vellora::RecordingReader> reads;
        for (int i = 0; i < ParallelParts::partsForThisComputer (vellora::mostSibilanceReaders); ++i)
        {
            files.push_back (std::make_unique<RecordingReader> (openRecordingFile (formats(), recording)));
            reads.push_back (std::cref (*files.back()));
        }
        const auto above = vellora::computeSibilanceFeatures (reads, HourRecording::channels, length, HourRecording::sampleRate,
                                                              levels.blockSize, 5000.0, {});
        s.sibilanceMap = std::make_shared<const vellora::SibilanceMap> (vellora::computeSibilanceMap (
            above, levels.rms, levels.levels, threshold, levels.blockSize, length, s.sibilance));

        s.hum.on = true;
        s.hum.mainsHz = mainsHz;
        s.hum.harmonics = humHarmonics;
        const auto pauses = vellora::collectHumPauses (levels.levels, levels.blockSize, humPauseThresholdDb, length,
                                                       HourRecording::sampleRate);
        s.humTrack = std::make_shared<const vellora::HumTrack> (
            vellora::trackHum (reader, HourRecording::channels, length, HourRecording::sampleRate, mainsHz, pauses, {}));

        s.loudness.on = true;
        s.loudness.integrated = podcastLufs;
        s.loudness.truePeak = podcastPeak;
        const auto loudness = *measureProcessedLevels ([recording] { return openRecordingFile (formats(), recording); },
                                                       RenderSettings(), [] { return false; });
        std::vector<std::uint8_t> speech (loudness.blockLoudness.size()), kept (loudness.blockLoudness.size(), 1);
        for (std::size_t i = 0; i < speech.size(); ++i)
            speech[i] = loudness.blockLoudness[i] > -45.0f ? 1 : 0;
        s.loudnessCurve = std::make_shared<const vellora::LoudnessCurve> (vellora::computeLoudnessCurve (
            loudness.blockLoudness, loudness.truePeaks, speech, kept, levels.blockSize, s.loudness, 0.0f));
        return s;
    }();
    return settings;
}

/** Processor time used by this process so far, every thread's, s. */
double processSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + 1e-6 * (double) usage.ru_utime.tv_usec
         + (double) usage.ru_stime.tv_sec + 1e-6 * (double) usage.ru_stime.tv_usec;
}

/** Exports the hour with the tools and checks it, rendering at most `mostParts` blocks at once. */
void exportWithTools (benchmark::State& state, int mostParts, double& quickest)
{
    const auto& settings = toolsOfHour();
    if (! settings.noiseActive() || ! settings.humActive() || ! settings.loudnessActive() || settings.sibilanceMap == nullptr || settings.sibilanceMap->stretches.empty()
        || settings.clickMap == nullptr)
    {
        state.SkipWithError ("a tool would change nothing");
        return;
    }
    const auto recording = hourRecording();
    const auto target = benchFolder ("export-tools").getChildFile ("ours.wav");
    const auto plan = buildEditMap ({ { 0, HourRecording::frames } }, HourRecording::frames, 0, muteLayout, {}, 0);
    const ExportOptions options { 0.0, 24, 0, 0.0f };

    double peak = 0.0;
    for (auto _ : state)
    {
        const auto before = markHeapPeak();
        const auto processorBefore = processSeconds();
        const auto start = std::chrono::steady_clock::now();
        const auto written = writeEditedWav (formats(), recording, target, plan, {}, settings, options, mostParts);
        if (written.isNotEmpty())
        {
            state.SkipWithError (written.toRawUTF8());
            break;
        }
        const auto writeSeconds = secondsSince (start);
        const auto check = checkSavedFile (formats(), recording, target, plan, settings, options, {}, mostParts);
        if (! check.passed)
        {
            state.SkipWithError (check.report.toRawUTF8());
            break;
        }
        noteQuickest (quickest, secondsSince (start));
        peak = (double) (heapPeakBytes() - before);
        state.counters["processor_s"] = processSeconds() - processorBefore;
        state.counters["write_s"] = writeSeconds;
        state.counters["true_peak_dBTP"] = check.truePeakDb;
    }
    state.counters["parts"] = ParallelParts::partsForThisComputer (mostParts);
    state.counters["peak_heap_MB"] = peak / 1e6;
    target.deleteFile();
}

void BM_ExportToolsHourInParts (benchmark::State& state)
{
    exportWithTools (state, ExportRenderer::mostParts, ourPartsSeconds);
}

void BM_ExportToolsHourInOneRun (benchmark::State& state)
{
    exportWithTools (state, 1, ourInOrderSeconds);
    if (ourPartsSeconds > 0.0)
        state.counters["parts_x_faster"] = ourInOrderSeconds / ourPartsSeconds;
}

/** The largest resident size of any child process waited for so far, MB. */
double childPeakMb()
{
    rusage usage {};
    getrusage (RUSAGE_CHILDREN, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

void BM_FfmpegToolsTwoPassHour (benchmark::State& state)
{
    const auto ffmpeg = findProgram ("ffmpeg");
    if (ffmpeg.isEmpty())
    {
        state.SkipWithError ("ffmpeg is not installed");
        return;
    }
    const auto recording = hourRecording();
    const auto target = benchFolder ("export-tools").getChildFile ("ffmpeg.wav");
    const juce::String tools = "afftdn=nr=10,adeclick,deesser,";
    const juce::String aim = "loudnorm=I=-16:TP=-1:LRA=11";

    double quickest = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();

        juce::ChildProcess first;
        first.start (juce::StringArray { ffmpeg, "-hide_banner", "-nostats", "-i", recording.getFullPathName(), "-af",
                                         tools + aim + ":print_format=json", "-f", "null", "-" },
                     juce::ChildProcess::wantStdErr);
        const auto json = first.readAllProcessOutput();
        first.waitForProcessToFinish (-1);
        const auto parsed = juce::JSON::parse (json.fromLastOccurrenceOf ("[Parsed_loudnorm", false, false)
                                                   .fromFirstOccurrenceOf ("{", true, false));
        const auto measured = [&] (const char* key) { return parsed.getProperty (key, "0").toString(); };

        const auto written = runTool ({ ffmpeg, "-hide_banner", "-nostats", "-loglevel", "error", "-y", "-i",
                                        recording.getFullPathName(), "-af",
                                        tools + aim + ":measured_I=" + measured ("input_i") + ":measured_TP="
                                            + measured ("input_tp") + ":measured_LRA=" + measured ("input_lra")
                                            + ":measured_thresh=" + measured ("input_thresh") + ":offset="
                                            + measured ("target_offset") + ":linear=true",
                                        "-ar", "48000", "-c:a", "pcm_s24le", target.getFullPathName() });
        if (! written || ! target.existsAsFile())
        {
            state.SkipWithError ("ffmpeg failed");
            break;
        }
        noteQuickest (quickest, secondsSince (start));
    }
    state.counters["peak_rss_MB"] = childPeakMb();
    if (ourPartsSeconds > 0.0)
        state.counters["ours_x_faster"] = quickest / ourPartsSeconds;
    if (ourInOrderSeconds > 0.0)
        state.counters["one_run_x_faster"] = quickest / ourInOrderSeconds;
    target.deleteFile();
}
} // namespace

BENCHMARK (BM_ExportToolsHourInParts)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_ExportToolsHourInOneRun)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_FfmpegToolsTwoPassHour)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
