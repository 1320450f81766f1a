// Loudness control on the one-hour 48 kHz stereo 24-bit recording, side by
// side with the reference tools on the same file:
//   - the measurement job (the render chain, the level analysis and the
//     loudness figures) against libebur128 measuring integrated loudness,
//     loudness range and true peak;
//   - the whole road to a file on target (measurement, curve, checks of the
//     rendered result with their corrections until the After column is
//     final, the export with the pauses muted, its read-back check) against
//     ffmpeg's loudnorm in two passes, the second writing a 24-bit WAV; both
//     results are read by libebur128;
//   - what the main window does on the message thread after each change for
//     that hour (Before, the curve and its estimate).
// Each reports the heap it held at most (ours) or the most memory its
// processes held (ffmpeg). Run it as is, under `taskset -c 0-3` and under
// `taskset -c 0`: the measurements use every processor they may run on.
// A missing ffmpeg skips its benchmark.

#include "BenchTools.h"
#include "HeapCounter.h"
#include "HourRecording.h"

#include "analysis/LevelAnalyzer.h"
#include "analysis/LoudnessCurve.h"
#include "analysis/LoudnessMeasurement.h"
#include "model/LoudnessBlockMask.h"
#include "render/EditedWavWriter.h"
#include "render/LoudnessLevels.h"
#include "render/ReadBackCheck.h"
#include "render/RecordingFormats.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <chrono>
#include <cmath>

#include <sys/resource.h>

namespace
{
using namespace vellora::bench;

// At 48 kHz each cut of 38,400 frames lasts 0.8 s and each fade of 480 frames lasts 10 ms.
// blockSize is the frames per loudness block, as passed to loudnessBlockMask and
// computeLoudnessCurve.
constexpr int numCuts = 600;
constexpr std::int64_t cutLength = 38400, fadeLength = 480;
constexpr float podcastLufs = -16.0f, podcastPeak = -1.0f;
constexpr std::int32_t blockSize = 480;

// Quickest times of our measurement and of our whole road. BM_Libebur128MeasurementHour and
// BM_FfmpegLoudnormTwoPassHour read them for their ratios. They stay 0 when ours did not run, and
// then those ratios are not reported.
double ourMeasureSeconds = 0.0, ourRoadSeconds = 0.0;

std::unique_ptr<juce::AudioFormatReader> readerOf (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader owns the stream it is given, so the released input stream needs no other owner.
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}

/** The kept sections of an hour with 600 cuts of 0.8 s spread evenly. */
std::vector<Interval> keptSections()
{
    std::vector<Interval> kept;
    // The 600 cuts split the hour into 601 equal spans, each cut starting at the end of a span.
    // For 172,800,000 frames the spacing is 287,520, so the first kept section is [0, 287,520) and
    // the second starts at 325,920.
    const auto spacing = HourRecording::frames / (numCuts + 1);
    std::int64_t start = 0;
    for (int i = 1; i <= numCuts; ++i)
    {
        kept.push_back ({ start, i * spacing });
        // The next kept section starts where the cut ends. std::min keeps that start within the
        // recording.
        start = std::min (i * spacing + cutLength, HourRecording::frames);
    }
    // The tail after the last cut makes the total 601 sections.
    kept.push_back ({ start, HourRecording::frames });
    return kept;
}

/** libebur128's integrated loudness, loudness range and true peak of a file, read in blocks of 65,536 frames. */
struct Reading
{
    // truePeakDb keeps -200 when the true peak is not asked for.
    double integrated = 0.0, range = 0.0, truePeakDb = -200.0;
};

Reading readWithLibebur128 (const juce::File& file, bool truePeak = true)
{
    auto reader = readerOf (file);
    const auto channels = (int) reader->numChannels;
    auto* state = ebur128_init ((unsigned) channels, (unsigned long) reader->sampleRate,
                                EBUR128_MODE_I | EBUR128_MODE_LRA | (truePeak ? EBUR128_MODE_TRUE_PEAK : 0));
    constexpr int block = 65536;
    juce::AudioBuffer<float> buffer (channels, block);
    // JUCE hands out one array per channel, while libebur128 takes interleaved frames. This buffer
    // holds one block of them, channel after channel within each frame.
    std::vector<float> interleaved ((size_t) (channels * block));
    for (juce::int64 p = 0; p < reader->lengthInSamples; p += block)
    {
        // Every block is 65,536 frames except the last, which holds whatever remains.
        const auto n = (int) std::min<juce::int64> (block, reader->lengthInSamples - p);
        reader->read (&buffer, 0, n, p, true, true);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                interleaved[(size_t) (i * channels + c)] = buffer.getSample (c, i);
        ebur128_add_frames_float (state, interleaved.data(), (size_t) n);
    }

    Reading r;
    ebur128_loudness_global (state, &r.integrated);
    ebur128_loudness_range (state, &r.range);
    if (truePeak)
    {
        double peak = 0.0;
        for (int c = 0; c < channels; ++c)
        {
            double channelPeak = 0.0;
            ebur128_true_peak (state, (unsigned) c, &channelPeak);
            peak = std::max (peak, channelPeak);
        }
        // The largest linear peak over all channels becomes decibels. For example, a peak of 0.5
        // gives about -6.02 dBTP.
        r.truePeakDb = 20.0 * std::log10 (peak);
    }
    ebur128_destroy (&state);
    return r;
}

/** The hour's processed level blocks, as the measurement job makes them (every tool off). */
LoudnessLevels measureHour()
{
    // The reader factory lets the measurement open the file itself, with default settings and a
    // predicate that always answers false.
    return *measureProcessedLevels ([] { return readerOf (hourRecording()); }, RenderSettings(), [] { return false; });
}

LoudnessTargets podcastTargets()
{
    // Only the integrated and true-peak aims are set: -16 LUFS and -1 dBTP. Every other field
    // keeps its default.
    LoudnessTargets t;
    t.on = true;
    t.integrated = podcastLufs;
    t.truePeak = podcastPeak;
    return t;
}

/** One speech flag per block: the block's loudness above a level the talking reaches. */
std::vector<std::uint8_t> speechOf (const std::vector<float>& loudness)
{
    std::vector<std::uint8_t> speech (loudness.size());
    for (size_t i = 0; i < loudness.size(); ++i)
        speech[i] = loudness[i] > -45.0f ? 1 : 0;
    return speech;
}

//==============================================================================
void BM_LoudnessMeasurementJobHour (benchmark::State& state)
{
    for (auto _ : state)
    {
        // The timed span covers reading and processing the file as well as the loudness figures
        // computed from its blocks.
        const auto start = std::chrono::steady_clock::now();
        const auto levels = measureHour();
        const auto m = vellora::measureLoudness (levels.blockLoudness, levels.truePeaks, {}, true);
        // Over the two repetitions the quicker time is kept.
        noteQuickest (ourMeasureSeconds, secondsSince (start));
        state.counters["integrated_LUFS"] = m.integratedLufs;
        state.counters["range_LU"] = m.loudnessRangeLu;
        state.counters["true_peak_dBTP"] = m.truePeakMaxDb;
    }
}

void BM_Libebur128MeasurementHour (benchmark::State& state)
{
    double quickest = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto r = readWithLibebur128 (hourRecording());
        noteQuickest (quickest, secondsSince (start));
        state.counters["integrated_LUFS"] = r.integrated;
        state.counters["range_LU"] = r.range;
        state.counters["true_peak_dBTP"] = r.truePeakDb;
    }
    // The ratio is the reference's time over ours. For example, 30 s for libebur128 against 10 s
    // for ours reports 3.
    if (ourMeasureSeconds > 0.0)
        state.counters["ours_x_faster"] = quickest / ourMeasureSeconds;
}

//==============================================================================
void BM_LoudnessRoadHour (benchmark::State& state)
{
    juce::AudioFormatManager formats;
    registerRecordingFormats (formats);
    const auto recording = hourRecording();
    const auto target = benchFolder ("loudness").getChildFile ("ours.wav");
    const auto kept = keptSections();
    // The kept sections, the map and the targets are built once, outside the timed loop.
    const auto plan = buildEditMap (kept, HourRecording::frames, fadeLength, muteLayout, {}, fadeLength);
    const auto targets = podcastTargets();
    ExportOptions options { 0.0, 24, 0, 0.0f };

    for (auto _ : state)
    {
        // The heap peak is marked before the clock starts, so the peak covers the whole road.
        const auto heapBefore = markHeapPeak();
        const auto start = std::chrono::steady_clock::now();

        // The measurement, then the curve and checks with their corrections.
        const auto levels = measureHour();
        const auto measured = secondsSince (start);
        // The mask is taken from the kept sections, one entry per loudness block. The speech flags
        // come from each block's own loudness.
        const auto flags = loudnessBlockMask (kept, levels.blockLoudness.size(), blockSize, true);
        const auto speech = speechOf (levels.blockLoudness);

        float correction = 0.0f;
        int corrections = 0, checks = 0;
        std::shared_ptr<const vellora::LoudnessCurve> curve;
        vellora::LoudnessMeasurement rendered;
        // Each round builds a curve aimed at the target plus the correction, then renders and
        // measures it. A correction follows only when all of these hold: the result misses by more
        // than 0.05 LU, fewer than three corrections were made, and the block estimate under the
        // curve lies within 0.1 LU of its aim. That allows at most four checks. For example, a
        // result of -16.2 against -16 adds 0.2, and the next curve aims at -15.8.
        for (;;)
        {
            curve = std::make_shared<const vellora::LoudnessCurve> (vellora::computeLoudnessCurve (
                levels.blockLoudness, levels.truePeaks, speech, flags, blockSize, targets, correction));

            RenderSettings settings;
            settings.loudness = targets;
            settings.loudnessCurve = curve;
            rendered = *measureRenderedLoudness ([&] { return readerOf (recording); }, settings, plan, [] { return false; });
            ++checks;

            const auto miss = targets.integrated - rendered.integratedLufs;
            const auto estimate = vellora::measureLoudness (levels.blockLoudness, levels.truePeaks, flags, targets.gate,
                                                            curve->gainDb);
            if (std::abs (miss) > 0.05f && corrections < 3
                && std::abs (estimate.integratedLufs - (correction + targets.integrated)) < 0.1f)
            {
                correction += miss;
                ++corrections;
                continue;
            }
            break;
        }

        // Each time point is read from the same start. The counters below are differences between
        // neighbouring points.
        const auto checked = secondsSince (start);

        RenderSettings settings;
        settings.loudness = targets;
        settings.loudnessCurve = curve;
        // writeEditedWav returns an empty string on success. The read-back check must also pass,
        // or the run is reported as failed.
        const auto written = writeEditedWav (formats, recording, target, plan, {}, settings, options);
        const auto exported = secondsSince (start);
        const auto check = checkSavedFile (formats, recording, target, plan, settings, options, {});
        if (written.isNotEmpty() || ! check.passed)
        {
            state.SkipWithError ("the export failed");
            break;
        }
        const auto done = secondsSince (start);
        noteQuickest (ourRoadSeconds, done);
        state.counters["peak_heap_MB"] = (double) (heapPeakBytes() - heapBefore) / 1e6;
        state.counters["threads"] = loudnessMeasureThreads();
        state.counters["measure_s"] = measured;
        state.counters["curve_and_checks_s"] = checked - measured;
        state.counters["export_s"] = exported - checked;
        state.counters["read_back_s"] = done - exported;

        // The libebur128 reading of our output comes after the last time point, so it adds nothing
        // to the measured time.
        const auto r = readWithLibebur128 (target);
        state.counters["checks"] = checks;
        state.counters["corrections"] = corrections;
        state.counters["checked_LUFS"] = rendered.integratedLufs;
        state.counters["libebur128_LUFS"] = r.integrated;
        state.counters["libebur128_dBTP"] = r.truePeakDb;
    }
    // The written file is removed once all runs are over.
    target.deleteFile();
}

void BM_FfmpegLoudnormTwoPassHour (benchmark::State& state)
{
    const auto ffmpeg = findProgram ("ffmpeg");
    // findProgram gives an empty string when it finds no ffmpeg.
    if (ffmpeg.isEmpty())
    {
        state.SkipWithError ("ffmpeg is not installed");
        return;
    }
    const auto recording = hourRecording();
    const auto target = benchFolder ("loudness").getChildFile ("ffmpeg.wav");
    const juce::String aim = "I=-16:TP=-1:LRA=11";

    double quickest = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();

        juce::ChildProcess first;
        // The first pass decodes to the null output and writes only its measurement report, as
        // JSON on stderr.
        first.start (juce::StringArray { ffmpeg, "-hide_banner", "-nostats", "-i", recording.getFullPathName(), "-af",
                                         "loudnorm=" + aim + ":print_format=json", "-f", "null", "-" },
                     juce::ChildProcess::wantStdErr);
        // readAllProcessOutput collects stderr until the process ends. The JSON is taken from the
        // first brace after the last "[Parsed_loudnorm" line.
        const auto json = first.readAllProcessOutput();
        const auto parsed = juce::JSON::parse (json.fromLastOccurrenceOf ("[Parsed_loudnorm", false, false)
                                                   .fromFirstOccurrenceOf ("{", true, false));
        // Each missing key reads as "0", so a report that did not parse still gives the second
        // pass numbers.
        const auto measured = [&] (const char* key) { return parsed.getProperty (key, "0").toString(); };

        juce::ChildProcess second;
        // The second pass feeds the first pass's figures back with linear=true. It also overwrites
        // the target and writes 24-bit PCM at 48 kHz.
        second.start (juce::StringArray { ffmpeg, "-hide_banner", "-nostats", "-loglevel", "error", "-y", "-i",
                                          recording.getFullPathName(), "-af",
                                          "loudnorm=" + aim + ":measured_I=" + measured ("input_i") + ":measured_TP="
                                              + measured ("input_tp") + ":measured_LRA=" + measured ("input_lra")
                                              + ":measured_thresh=" + measured ("input_thresh") + ":offset="
                                              + measured ("target_offset") + ":linear=true",
                                          "-ar", "48000", "-c:a", "pcm_s24le", target.getFullPathName() });
        // The wait has no time limit.
        second.waitForProcessToFinish (-1);
        if (second.getExitCode() != 0 || ! target.existsAsFile())
        {
            state.SkipWithError ("ffmpeg failed");
            break;
        }
        // Both passes are timed together. The libebur128 reading afterwards is not.
        noteQuickest (quickest, secondsSince (start));

        const auto r = readWithLibebur128 (target);
        state.counters["libebur128_LUFS"] = r.integrated;
        state.counters["libebur128_dBTP"] = r.truePeakDb;
    }
    // The ratio is ffmpeg's time over our whole road. For example, 120 s against 40 s reports 3.
    if (ourRoadSeconds > 0.0)
        state.counters["ours_x_faster"] = quickest / ourRoadSeconds;
    // The largest resident size of any process this program waited for: ffmpeg's.
    rusage children {};
    if (getrusage (RUSAGE_CHILDREN, &children) == 0)
        state.counters["peak_rss_MB"] = (double) children.ru_maxrss / 1e3;
    target.deleteFile();
}

//==============================================================================
void BM_RenderedCheckHour (benchmark::State& state)
{
    // The check of the rendered result alone, in order (one thread) and in
    // parts on every processor, with the same figures either way.
    const auto threads = state.range (0) == 0 ? loudnessMeasureThreads() : 1;
    // Everything before the loop is set up once: the levels, the plan, the mask and the curve.
    // Only the rendered check is timed.
    const auto recording = hourRecording();
    const auto levels = measureHour();
    const auto kept = keptSections();
    const auto plan = buildEditMap (kept, HourRecording::frames, fadeLength, muteLayout, {}, fadeLength);
    const auto flags = loudnessBlockMask (kept, levels.blockLoudness.size(), blockSize, true);
    RenderSettings settings;
    settings.loudness = podcastTargets();
    // The curve is built with no correction, as in the road's first round.
    settings.loudnessCurve = std::make_shared<const vellora::LoudnessCurve> (vellora::computeLoudnessCurve (
        levels.blockLoudness, levels.truePeaks, speechOf (levels.blockLoudness), flags, blockSize, settings.loudness, 0.0f));

    for (auto _ : state)
    {
        const auto heapBefore = markHeapPeak();
        // The thread count picked from the benchmark's argument goes straight into the check.
        const auto m = *measureRenderedLoudness ([&] { return readerOf (recording); }, settings, plan, [] { return false; },
                                                 threads);
        state.counters["peak_heap_MB"] = (double) (heapPeakBytes() - heapBefore) / 1e6;
        state.counters["integrated_LUFS"] = m.integratedLufs;
        state.counters["range_LU"] = m.loudnessRangeLu;
        state.counters["true_peak_dBTP"] = m.truePeakMaxDb;
    }
    // Arg(1) runs one thread and Arg(0) runs as many as loudnessMeasureThreads gives. The reported
    // figures can then be compared between the two.
    state.counters["threads"] = threads;
}

void BM_UpdateLoudnessHour (benchmark::State& state)
{
    // What the main window computes on the message thread after a change.
    const auto levels = measureHour();
    const auto kept = keptSections();
    const auto speech = speechOf (levels.blockLoudness);
    const auto targets = podcastTargets();
    int rounds = 0;
    for (auto _ : state)
    {
        // The mask is rebuilt inside the loop because the window rebuilds it after every change.
        const auto flags = loudnessBlockMask (kept, levels.blockLoudness.size(), blockSize, true);
        const auto before = vellora::measureLoudness (levels.blockLoudness, levels.truePeaks, flags, targets.gate);
        const auto curve = vellora::computeLoudnessCurve (levels.blockLoudness, levels.truePeaks, speech, flags,
                                                          blockSize, targets, 0.0f, &rounds);
        const auto estimate = vellora::measureLoudness (levels.blockLoudness, levels.truePeaks, flags, targets.gate,
                                                        curve.gainDb);
        // The sum keeps both measurements from being dropped by the optimiser.
        benchmark::DoNotOptimize (before.integratedLufs + estimate.integratedLufs);
    }
    state.counters["blocks"] = (double) levels.blockLoudness.size();
    state.counters["rounds"] = rounds;
}
} // namespace

// Registration order sets run order, so each of our benchmarks runs before the reference it is set
// against. Without that, the ratios would find zero times.
BENCHMARK (BM_LoudnessMeasurementJobHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
BENCHMARK (BM_Libebur128MeasurementHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
BENCHMARK (BM_LoudnessRoadHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (1)->UseRealTime();
BENCHMARK (BM_FfmpegLoudnormTwoPassHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (1)->UseRealTime();
// The argument order runs one thread first, then every processor.
BENCHMARK (BM_RenderedCheckHour)->Arg (1)->Arg (0)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (1)->UseRealTime();
// The update takes milliseconds, so five iterations are timed in that unit.
BENCHMARK (BM_UpdateLoudnessHour)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
