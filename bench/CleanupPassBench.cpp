// The clean-up analysis of the one-hour 48 kHz stereo 24-bit recording,
// followed by a 24-bit export with Clicks on (read-back check included),
// side by side with ffmpeg's adeclick writing a 24-bit WAV of the same file.
// Run it under `taskset -c 0,1` for the two-thread figure the comparison is
// made at, and under `taskset -c 0` for the one-core figure: the pass takes a
// helper thread only when a second core is there.
//
// Besides the times it reports the clusters, candidates and marks at
// sensitivity 50 per hour, the shares of the click refinement and of the
// room-echo model in the pass, the peak memory of the process, and what the
// message thread would wait for: the longest stretch between two questions
// of the stop query (an open waits at most that long for a running pass),
// and the work of taking an hour's features in (the click map and a chain
// built over it).

#include "BenchTools.h"
#include "HourRecording.h"

#include "analysis/CleanupFeaturesPass.h"
#include "analysis/ClickMap.h"
#include "analysis/RoomEcho.h"
#include "render/EditedWavWriter.h"
#include "render/ReadBackCheck.h"
#include "render/RecordingFormats.h"
#include "render/RecordingReader.h"
#include "render/RenderChain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sched.h>
#include <string>

namespace
{
using namespace vellora::bench;
using Clock = std::chrono::steady_clock;

double ourSeconds = 0.0;

/** Cores this process may run on. */
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO (&set);
    if (sched_getaffinity (0, sizeof (set), &set) != 0)
        return 1;
    return CPU_COUNT (&set);
}

/** The process's peak resident memory so far, MB. */
double peakMemoryMb()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;
    return 0.0;
}

void BM_CleanupPassAndClickExportHour (benchmark::State& state)
{
    juce::AudioFormatManager formats;
    registerRecordingFormats (formats);
    const auto recording = hourRecording();
    const auto target = benchFolder ("cleanup").getChildFile ("clicks.wav");
    const auto helpers = usableCores() > 1 ? 1 : 0;

    double quickest = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();

        // As the job runs it: its own reader, the level-block size as hop.
        RecordingReader file (std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (recording)));
        const auto length = file.getLength();
        const vellora::RecordingReader reader = std::cref (file);

        // When the stop query was asked: before each read block, before
        // each click cluster, inside the room-echo model and at the end.
        std::vector<Clock::time_point> questions;
        questions.reserve (1 << 16);
        const auto features = vellora::computeCleanupFeatures (reader, HourRecording::channels, length,
                                                               HourRecording::sampleRate, 480, [&]
                                                               {
                                                                   questions.push_back (Clock::now());
                                                                   return false;
                                                               },
                                                               helpers);
        const auto passSeconds = secondsSince (start);
        if (features == nullptr)
        {
            state.SkipWithError ("the pass stopped");
            break;
        }

        // Taking the features in: the click map at 50, and a chain over it
        // (the median of 21 times, the machine being shared).
        RenderSettings settings;
        settings.clean[cleanClicks].On = true;
        settings.cleanupFeatures = features;
        std::vector<double> applyTimes;
        for (int i = 0; i < 21; ++i)
        {
            const auto applyStart = Clock::now();
            settings.clickMap = vellora::computeClickMap (features, 50.0f);
            {
                RenderChain chain (reader, HourRecording::sampleRate, HourRecording::channels, length, settings, listenNone);
            }
            applyTimes.push_back (secondsSince (applyStart));
        }
        std::nth_element (applyTimes.begin(), applyTimes.begin() + 10, applyTimes.end());
        const auto applySeconds = applyTimes[10];

        // The export with Clicks on, checked.
        const auto exportStart = Clock::now();
        const auto plan = buildEditMap ({ { 0, length } }, length, 0, muteLayout, {}, 0);
        const ExportOptions options { 0.0, 24, 0, 0.0f };
        const auto written = writeEditedWav (formats, recording, target, plan, {}, settings, options);
        if (written.isNotEmpty())
        {
            state.SkipWithError (written.toRawUTF8());
            break;
        }
        const auto check = checkSavedFile (formats, recording, target, plan, settings, options, {});
        if (! check.passed)
        {
            state.SkipWithError (check.report.toRawUTF8());
            break;
        }
        const auto exportSeconds = secondsSince (exportStart);
        noteQuickest (quickest, passSeconds + exportSeconds);

        // The parts of the pass: the room-echo model timed again on the
        // finished record, counting its questions; the read ends at the
        // question after the last read block's, and what follows it up to
        // the room-echo model is the click refinement, one question per cluster.
        int echoQuestions = 0;
        const auto echoStart = Clock::now();
        vellora::learnRoomEcho (reader, HourRecording::channels, length, *features, [&] { ++echoQuestions; return false; });
        const auto echoSeconds = secondsSince (echoStart);

        const auto readBlocks = (size_t) ((length + 48000 - 1) / 48000);
        const auto readSeconds = std::chrono::duration<double> (questions[std::min (readBlocks, questions.size() - 1)] - start).count();
        const auto refineSeconds = std::max (0.0, passSeconds - readSeconds - echoSeconds);
        const auto clusters = (std::int64_t) questions.size() - (std::int64_t) readBlocks - echoQuestions - 1;
        double longestGap = std::chrono::duration<double> (questions.front() - start).count();
        for (size_t i = 1; i < questions.size(); ++i)
            longestGap = std::max (longestGap, std::chrono::duration<double> (questions[i] - questions[i - 1]).count());

        state.counters["pass_s"] = passSeconds;
        state.counters["export_and_check_s"] = exportSeconds;
        state.counters["refinement_share"] = refineSeconds / passSeconds;
        state.counters["room_echo_share"] = echoSeconds / passSeconds;
        state.counters["clusters_per_hour"] = (double) clusters;
        state.counters["candidates_per_hour"] = (double) features->clickCandidates.size();
        state.counters["marks_at_50_per_hour"] = (double) settings.clickMap->candidates.size();
        state.counters["longest_stop_gap_ms"] = longestGap * 1000.0;
        state.counters["apply_ms"] = applySeconds * 1000.0;
        state.counters["helper_threads"] = helpers;
    }
    state.counters["peak_memory_MB"] = peakMemoryMb();
    ourSeconds = quickest;
    target.deleteFile();
}

void BM_FfmpegAdeclickHour (benchmark::State& state)
{
    timeFfmpegFilter (state, hourRecording(), 3600.0, "adeclick", "cleanup", ourSeconds);
}
} // namespace

BENCHMARK (BM_CleanupPassAndClickExportHour)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_FfmpegAdeclickHour)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
