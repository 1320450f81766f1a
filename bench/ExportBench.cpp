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

#include "HourRecording.h"
#include "SyntheticRecording.h"

#include "render/EditedWavWriter.h"
#include "render/PolyphaseResampler.h"
#include "render/ReadBackCheck.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>

namespace
{
using namespace vellora::bench;

constexpr double exportRate = 44100.0;

// The quickest run of our two exports, in seconds, for the tools' benchmarks
// to set their own time against (they run after ours).
double ourCutSeconds = 0.0, ourResampledSeconds = 0.0;

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** Keeps the quickest of the runs so far in `best`. */
void noteQuickest (double& best, double seconds)
{
    best = best > 0.0 ? std::min (best, seconds) : seconds;
}

juce::File benchFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vellora-bench-export");
    folder.createDirectory();
    return folder;
}

/** Full path of a program on the PATH, or an empty text. */
juce::String findProgram (const char* name)
{
    for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (auto f = juce::File::createFileWithoutCheckingPath (dir).getChildFile (name); f.existsAsFile())
            return f.getFullPathName();
    return {};
}

/** Runs a program with fixed arguments and waits for it; false when it failed. */
bool runTool (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    if (! process.start (arguments, 0))
        return false;
    process.waitForProcessToFinish (-1);
    return process.getExitCode() == 0;
}

void exportHour (benchmark::State& state, const EditPlan& plan, const ExportOptions& options, double& quickest)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto recording = hourRecording();
    const auto target = benchFolder().getChildFile ("export.wav");

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto written = writeEditedWav (formats, recording, target, plan, {}, RenderSettings(), options);
        if (written.isNotEmpty())
        {
            state.SkipWithError (written.toRawUTF8());
            break;
        }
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

double amplitudeAt (const std::vector<float>& signal, double frequency, double rate)
{
    // A Blackman-Harris-like window is not deep enough for -100 dB; a Kaiser
    // window with beta 20 leaves side lobes near -190 dB.
    constexpr std::size_t length = 32768;
    constexpr double beta = 20.0;
    constexpr double pi = 3.141592653589793;
    const auto i0 = [] (double x)
    {
        double term = 1.0, sum = 1.0;
        for (int k = 1; k < 200 && term > 1e-17 * sum; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    };
    const std::size_t from = (signal.size() - length) / 2;
    std::complex<double> sum;
    double weights = 0.0;
    for (std::size_t i = 0; i < length; ++i)
    {
        const double r = 2.0 * (double) i / (double) (length - 1) - 1.0;
        const double w = i0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r)));
        sum += w * (double) signal[from + i] * std::polar (1.0, -2.0 * pi * frequency * (double) i / rate);
        weights += w;
    }
    return 2.0 * std::abs (sum) / weights;
}

std::vector<float> resampledSine (double frequency)
{
    constexpr double pi = 3.141592653589793;
    std::vector<float> input ((std::size_t) hourRate);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = (float) (0.5 * std::sin (2.0 * pi * frequency * (double) i / hourRate));

    PolyphaseResampler resampler (hourRate, exportRate, 1);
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
        worstPass = std::max (worstPass, std::abs (20.0 * std::log10 (amplitudeAt (resampledSine (f), f, exportRate) / 0.5)));
    for (double f : { 22100.0, 22500.0, 23000.0, 23900.0 })
        weakestStop = std::max (weakestStop, 20.0 * std::log10 (amplitudeAt (resampledSine (f), exportRate - f, exportRate) / 0.5));
    state.counters["passband_max_dev_dB"] = worstPass;
    state.counters["stopband_dB"] = weakestStop;
}

//==============================================================================
void BM_ExportCutHour (benchmark::State& state)
{
    exportHour (state, planWithCuts (hourFrames, 600), { 0.0, 24, 0, 0.0f }, ourCutSeconds);
}

void BM_FfmpegSilenceRemoveHour (benchmark::State& state)
{
    const auto ffmpeg = findProgram ("ffmpeg");
    if (ffmpeg.isEmpty())
    {
        state.SkipWithError ("ffmpeg is not installed");
        return;
    }
    const auto recording = hourRecording();
    const auto target = benchFolder().getChildFile ("ffmpeg.wav");
    double quickest = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        if (! runTool ({ ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-i", recording.getFullPathName(),
                         "-af", "silenceremove=stop_periods=-1:stop_duration=0.5:stop_threshold=-45dB",
                         "-c:a", "pcm_s24le", target.getFullPathName() }))
            state.SkipWithError ("ffmpeg failed");
        noteQuickest (quickest, secondsSince (start));
    }
    state.counters["output_MB"] = (double) target.getSize() / 1.0e6;
    // How many times quicker our cut export (checked included) is than ffmpeg.
    if (ourCutSeconds > 0.0)
        state.counters["ours_x_faster"] = quickest / ourCutSeconds;
    target.deleteFile();
}

void BM_ExportResampledHour (benchmark::State& state)
{
    const auto plan = buildEditMap ({ { 0, hourFrames } }, hourFrames, 0, muteLayout, {}, 0);
    exportHour (state, plan, { exportRate, 24, 0, 0.0f }, ourResampledSeconds);
    reportFilterFigures (state);
}

void BM_SoxRateHour (benchmark::State& state)
{
    const auto sox = findProgram ("sox");
    if (sox.isEmpty())
    {
        state.SkipWithError ("sox is not installed");
        return;
    }
    const auto recording = hourRecording();
    const auto target = benchFolder().getChildFile ("sox.wav");
    double quickest = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        if (! runTool ({ sox, recording.getFullPathName(), "-b", "24", target.getFullPathName(), "rate", "-v", "44100" }))
            state.SkipWithError ("sox failed");
        noteQuickest (quickest, secondsSince (start));
    }
    target.deleteFile();
    // How many times quicker our resampled export (checked included) is than sox.
    if (ourResampledSeconds > 0.0)
        state.counters["ours_x_faster"] = quickest / ourResampledSeconds;
}
} // namespace

BENCHMARK (BM_ExportCutHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
BENCHMARK (BM_FfmpegSilenceRemoveHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
BENCHMARK (BM_ExportResampledHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
BENCHMARK (BM_SoxRateHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
