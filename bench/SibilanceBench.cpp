// De-essing the one-hour 48 kHz stereo 24-bit recording, side by side with
// ffmpeg's deesser on the same file: our levels above 5 kHz, the sibilance
// map and an export of the whole hour (Pauses off) with only the de-esser on,
// 24-bit with its read-back check, against ffmpeg writing a 24-bit WAV. The
// map alone is timed too, since it follows the sliders on the message thread.
// The marks per hour are reported (the hour's speech tiles hold "s" sounds).

#include "BenchTools.h"
#include "HourRecording.h"

#include "analysis/AutoThreshold.h"
#include "analysis/LevelAnalyzer.h"
#include "analysis/SibilanceFeatures.h"
#include "analysis/SibilanceMap.h"
#include "jobs/AnalysisJob.h"
#include "render/EditedWavWriter.h"
#include "render/ReadBackCheck.h"
#include "render/ParallelParts.h"
#include "render/RecordingFormats.h"
#include "render/RecordingReader.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using namespace vellora::bench;

// Benchmarks the de-esser on the hour recording: one shared level analysis and threshold feed both
// of our benchmarks. The full run times feature extraction, map building, export and read-back
// separately, and the map-only run repeats just the map step. The ffmpeg run is set against our
// quickest full run, kept in ourSeconds; it is registered after BM_DeEssHour so that value is
// filled in by then.
double ourSeconds = 0.0; // the quickest of our runs, for ffmpeg's to be set against

/** The first analysis of the hour and its threshold, made once. */
struct HourAnalysis
{
    vellora::LevelAnalyzer levels;
    float threshold = -45.0f;
};

const HourAnalysis& hourAnalysis()
{
    // Built on the first call only, through a function-local static; the unique_ptr keeps the
    // analysis at one address, so the returned reference stays valid for the whole program.
    static const auto analysis = []
    {
        auto a = std::make_unique<HourAnalysis>();
        juce::AudioFormatManager formats;
        registerRecordingFormats (formats);
        readIntoAnalyser (formats, hourRecording(), 80.0f, a->levels, {});
        // Replaces the -45 default with a threshold picked from the percentiles of the hour's
        // levels.
        a->threshold = pickThresholdFromPercentiles (a->levels.levels);
        return a;
    }();
    return *analysis;
}

// Default sibilance settings with only the on switch set.
SibilanceSettings reducing()
{
    SibilanceSettings s;
    s.on = true;
    return s;
}

//==============================================================================
void BM_DeEssHour (benchmark::State& state)
{
    const auto& analysis = hourAnalysis();
    juce::AudioFormatManager formats;
    registerRecordingFormats (formats);
    const auto recording = hourRecording();
    const auto target = benchFolder ("sibilance").getChildFile ("export.wav");
    // One kept interval spanning every frame, so the export writes the whole hour with nothing
    // removed.
    const auto plan = buildEditMap ({ { 0, HourRecording::frames } }, HourRecording::frames, 0, muteLayout, {}, 0);
    const ExportOptions options { 0.0, 24, 0, 0.0f };

    // Each holds the last iteration's value and is reported as a counter after the loop.
    double features = 0.0, map = 0.0, exported = 0.0, checked = 0.0, marks = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();

        // readers owns the opened files, and reads holds them through std::cref, so readers must
        // outlive the feature pass that uses reads.
        std::vector<std::unique_ptr<RecordingReader>> readers;
        std::vector<vellora::RecordingReader> reads;
        for (int i = 0; i < ParallelParts::partsForThisComputer (vellora::mostSibilanceReaders); ++i)
        {
            readers.push_back (std::make_unique<RecordingReader> (openRecordingFile (formats, recording)));
            reads.push_back (std::cref (*readers.back()));
        }
        const auto& reader = *readers.front();
        // Features above 5000 Hz, in blocks of the analysis block size, so they line up with the
        // shared rms and level arrays.
        const auto above = vellora::computeSibilanceFeatures (reads, reader.getNumChannels(), reader.getLength(),
                                                              reader.getSampleRate(), analysis.levels.blockSize, 5000.0, {});
        features = secondsSince (start);

        const auto mapStart = std::chrono::steady_clock::now();
        RenderSettings settings;
        settings.sibilance = reducing();
        settings.sibilanceMap = std::make_shared<const vellora::SibilanceMap> (vellora::computeSibilanceMap (
            above, analysis.levels.rms, analysis.levels.levels, analysis.threshold, analysis.levels.blockSize,
            HourRecording::frames, settings.sibilance));
        map = secondsSince (mapStart);
        // Each stretch in the map is one mark.
        marks = (double) settings.sibilanceMap->stretches.size();

        const auto exportStart = std::chrono::steady_clock::now();
        const auto written = writeEditedWav (formats, recording, target, plan, {}, settings, options);
        // A non-empty text is an error message; it fails the benchmark and stops the loop.
        if (written.isNotEmpty())
        {
            state.SkipWithError (written.toRawUTF8());
            break;
        }
        const auto checkStart = std::chrono::steady_clock::now();
        const auto check = checkSavedFile (formats, recording, target, plan, settings, options, {});
        if (! check.passed)
        {
            state.SkipWithError (check.report.toRawUTF8());
            break;
        }
        // exported is taken after the check, so it includes the check; checked covers the check
        // alone.
        exported = secondsSince (exportStart);
        checked = secondsSince (checkStart);

        // The whole iteration, features through check, is what ffmpeg is compared with.
        noteQuickest (ourSeconds, secondsSince (start));
    }
    state.counters["features_s"] = features;
    state.counters["map_s"] = map;
    state.counters["export_and_check_s"] = exported;
    state.counters["check_s"] = checked;
    state.counters["marks_per_hour"] = marks;
    // The export is removed once every iteration has finished.
    target.deleteFile();
}

void BM_FfmpegDeesserHour (benchmark::State& state)
{
    timeFfmpegFilter (state, hourRecording(), 3600.0, "deesser", "sibilance", ourSeconds);
}

void BM_SibilanceMapHour (benchmark::State& state)
{
    const auto& analysis = hourAnalysis();
    const auto& levels = analysis.levels;
    std::size_t marks = 0;
    for (auto _ : state)
    {
        // Uses the analysis pass's highRms instead of fresh features, so only the map building
        // itself is timed.
        const auto map = vellora::computeSibilanceMap (levels.highRms, levels.rms, levels.levels, analysis.threshold,
                                                       levels.blockSize, HourRecording::frames, reducing());
        marks = map.stretches.size();
        // Keeps the map's values from being optimised away.
        benchmark::DoNotOptimize (map.values.data());
    }
    state.counters["marks_per_hour"] = (double) marks;
}
} // namespace

BENCHMARK (BM_SibilanceMapHour)->Unit (benchmark::kMillisecond);
// One iteration per repetition, timed by the wall clock, since the feature pass reads through
// several readers at once.
BENCHMARK (BM_DeEssHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
BENCHMARK (BM_FfmpegDeesserHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
