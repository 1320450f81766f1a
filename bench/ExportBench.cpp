// Export of the one-hour 48 kHz stereo 24-bit recording, side by side with
// the command-line tools a user might reach for instead, on the same file:
//   - pauses cut out (600 cuts, every tool off, 24-bit), writing and the
//     read-back check together, against ffmpeg's silenceremove writing a
//     24-bit WAV;
//   - converted to 44.1 kHz, writing and the read-back check together,
//     against sox's very-high-quality rate conversion.
// The tools run with fixed arguments; a missing tool skips its benchmark.
// The resampled export also reports its filter's figures, measured on sines:
// the largest pass-band deviation up to 0.91 of the output's Nyquist
// frequency and the weakest stop-band attenuation above it.

#include "BenchTools.h"
#include "HourRecording.h"
#include "SyntheticRecording.h"

#include "render/EditedWavWriter.h"
#include "render/PolyphaseResampler.h"
#include "render/ReadBackCheck.h"
#include "render/RecordingFormats.h"
#include "support/ToneLevel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace
{
using namespace vellora::bench;

constexpr double exportRate = 44100.0;

// The quickest run of our two exports, in seconds, for the tools' benchmarks
// to set their own time against (they run after ours): the writing and the
// check together, and the writing alone.
double ourCutSeconds = 0.0, ourResampledSeconds = 0.0;
double ourCutWriteSeconds = 0.0, ourResampledWriteSeconds = 0.0;

/** A tool the exports are timed against, with its messages for a skipped benchmark. */
struct Tool
{
    const char* name;
    const char* missing;
    const char* failed;
};

/** Times a tool with fixed arguments on the hour recording, writing into the
    benchmark folder, and sets it against our own time (the "ours_x_faster"
    counter). Skips when the tool is not installed.
*/
void timeTool (benchmark::State& state, const Tool& tool, double ourSeconds, double ourWriteSeconds,
               const std::function<juce::StringArray (const juce::String&, const juce::File&, const juce::File&)>& arguments)
{
    const auto program = findProgram (tool.name);
    if (program.isEmpty())
    {
        state.SkipWithError (tool.missing);
        return;
    }
    const auto recording = hourRecording();
    const auto target = benchFolder ("export").getChildFile (juce::String (tool.name) + ".wav");
    double quickest = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        if (! runTool (arguments (program, recording, target)))
            state.SkipWithError (tool.failed);
        noteQuickest (quickest, secondsSince (start));
    }
    state.counters["output_MB"] = (double) target.getSize() / 1.0e6;
    if (ourSeconds > 0.0)
        state.counters["ours_x_faster"] = quickest / ourSeconds;
    if (ourWriteSeconds > 0.0)
        state.counters["our_write_x_faster"] = quickest / ourWriteSeconds;
    target.deleteFile();
}

void exportHour (benchmark::State& state, const EditPlan& plan, const ExportOptions& options, double& quickest,
                 double& quickestWrite)
{
    juce::AudioFormatManager formats;
    registerRecordingFormats (formats);
    const auto recording = hourRecording();
    const auto target = benchFolder ("export").getChildFile ("export.wav");

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto written = writeEditedWav (formats, recording, target, plan, {}, RenderSettings(), options);
        if (written.isNotEmpty())
        {
            state.SkipWithError (written.toRawUTF8());
            break;
        }
        const auto writeSeconds = secondsSince (start);
        noteQuickest (quickestWrite, writeSeconds);
        state.counters["write_s"] = writeSeconds;
        const auto check = checkSavedFile (formats, recording, target, plan, RenderSettings(), options, {});
        if (! check.passed)
        {
            state.SkipWithError (check.report.toRawUTF8());
            break;
        }
        state.counters["true_peak_dBTP"] = check.truePeakDb;
        noteQuickest (quickest, secondsSince (start));
    }
    state.counters["output_MB"] = (double) target.getSize() / 1.0e6;
    target.deleteFile();
}

//==============================================================================
// The resampler's figures for 48 -> 44.1 kHz, measured on one-second sines.

std::vector<float> resampledSine (double frequency)
{
    constexpr double pi = 3.141592653589793;
    std::vector<float> input ((std::size_t) HourRecording::sampleRate);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = (float) (0.5 * std::sin (2.0 * pi * frequency * (double) i / HourRecording::sampleRate));

    PolyphaseResampler resampler (HourRecording::sampleRate, exportRate, 1);
    const float* channel = input.data();
    resampler.feed (&channel, (std::int32_t) input.size());
    resampler.appendSilence (resampler.tapsPerSide() + 1);
    resampler.process (resampler.outputLengthFor (resampler.inputFed()));
    return { resampler.getOutput (0), resampler.getOutput (0) + resampler.getNumOutputFrames() };
}

void reportFilterFigures (benchmark::State& state)
{
    double worstPass = 0.0, weakestStop = -1000.0;
    for (double f : { 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 19000.0, 0.91 * exportRate / 2 })
        worstPass = std::max (worstPass, std::abs (20.0 * std::log10 (vellora::test::toneAmplitude (resampledSine (f), f, exportRate) / 0.5)));
    for (double f : { 22100.0, 22500.0, 23000.0, 23900.0 })
        weakestStop = std::max (weakestStop, 20.0 * std::log10 (vellora::test::toneAmplitude (resampledSine (f), exportRate - f, exportRate) / 0.5));
    state.counters["passband_max_dev_dB"] = worstPass;
    state.counters["stopband_dB"] = weakestStop;
}

//==============================================================================
void BM_ExportCutHour (benchmark::State& state)
{
    exportHour (state, planWithCuts (HourRecording::frames, 600), { 0.0, 24, 0, 0.0f }, ourCutSeconds, ourCutWriteSeconds);
}

void BM_FfmpegSilenceRemoveHour (benchmark::State& state)
{
    // How many times quicker our cut export (checked included) is than ffmpeg.
    timeTool (state, { "ffmpeg", "ffmpeg is not installed", "ffmpeg failed" }, ourCutSeconds, ourCutWriteSeconds, [] (const juce::String& ffmpeg, const juce::File& in, const juce::File& out)
    {
        return juce::StringArray { ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-i", in.getFullPathName(),
                                   "-af", "silenceremove=stop_periods=-1:stop_duration=0.5:stop_threshold=-45dB",
                                   "-c:a", "pcm_s24le", out.getFullPathName() };
    });
}

void BM_ExportResampledHour (benchmark::State& state)
{
    const auto plan = buildEditMap ({ { 0, HourRecording::frames } }, HourRecording::frames, 0, muteLayout, {}, 0);
    exportHour (state, plan, { exportRate, 24, 0, 0.0f }, ourResampledSeconds, ourResampledWriteSeconds);
    reportFilterFigures (state);
}

void BM_SoxRateHour (benchmark::State& state)
{
    // How many times quicker our resampled export (checked included) is than sox.
    timeTool (state, { "sox", "sox is not installed", "sox failed" }, ourResampledSeconds, ourResampledWriteSeconds, [] (const juce::String& sox, const juce::File& in, const juce::File& out)
    {
        return juce::StringArray { sox, in.getFullPathName(), "-b", "24", out.getFullPathName(), "rate", "-v", "44100" };
    });
}
} // namespace

BENCHMARK (BM_ExportCutHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
BENCHMARK (BM_FfmpegSilenceRemoveHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
BENCHMARK (BM_ExportResampledHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
BENCHMARK (BM_SoxRateHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
