#pragma once

// Small helpers that the benchmarks timed against outside tools share: wall
// time, the quickest of several runs, a scratch folder in the temporary
// folder, and finding and running a program with fixed arguments.

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace vellora::bench
{
/** Seconds of wall time since `start`. */
inline double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** Processor time used by this process so far, every thread's, s. */
inline double processSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + 1e-6 * (double) usage.ru_utime.tv_usec
         + (double) usage.ru_stime.tv_sec + 1e-6 * (double) usage.ru_stime.tv_usec;
}

/** Keeps the quickest of the runs so far in `best` (0 = none yet). */
inline void noteQuickest (double& best, double seconds)
{
    best = best > 0.0 ? std::min (best, seconds) : seconds;
}

/** A folder of the temporary folder named "vellora-bench-" + `name`, made when missing. */
inline juce::File benchFolder (const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vellora-bench-" + name);
    folder.createDirectory();
    return folder;
}

/** A fresh data folder that the program uses while this object lives (named
    by VELLORA_DATA_DIR); the folder and the variable go with it. */
class ScopedDataFolder
{
public:
    ScopedDataFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("vellora-bench-data", {}, false))
    {
        folder.createDirectory();
        ::setenv ("VELLORA_DATA_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedDataFolder()
    {
        ::unsetenv ("VELLORA_DATA_DIR");
        folder.deleteRecursively();
    }

private:
    juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (ScopedDataFolder)
};

/** Full path of a program on the PATH, or an empty text. */
inline juce::String findProgram (const char* name)
{
    for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (auto f = juce::File::createFileWithoutCheckingPath (dir).getChildFile (name); f.existsAsFile())
            return f.getFullPathName();
    return {};
}

/** Runs a program with fixed arguments and waits for it; false when it could not start or failed. */
inline bool runTool (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    if (! process.start (arguments, 0))
        return false;
    process.waitForProcessToFinish (-1);
    return process.getExitCode() == 0;
}

/** Times ffmpeg run with `arguments` (after its own name and the quieting
    of its messages), once per iteration, and sets the counters
    "times_real_time" (for `audioSeconds` of audio) and, when `ourSeconds` is
    above 0, "ours_x_faster" from the quickest run. A missing or failing
    ffmpeg skips the benchmark with the reason.
*/
inline void timeFfmpeg (benchmark::State& state, const juce::StringArray& arguments, double audioSeconds,
                        double ourSeconds)
{
    const auto ffmpeg = findProgram ("ffmpeg");
    if (ffmpeg.isEmpty())
    {
        state.SkipWithError ("ffmpeg is not installed");
        return;
    }
    juce::StringArray command { ffmpeg, "-hide_banner", "-loglevel", "error" };
    command.addArray (arguments);
    double quickest = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        if (! runTool (command))
        {
            state.SkipWithError ("ffmpeg failed");
            break;
        }
        noteQuickest (quickest, secondsSince (start));
    }
    if (quickest > 0.0)
    {
        state.counters["times_real_time"] = audioSeconds / quickest;
        if (ourSeconds > 0.0)
            state.counters["ours_x_faster"] = quickest / ourSeconds;
    }
}

/** timeFfmpeg running one audio filter over `input` into a 24-bit WAV in the
    bench folder `folderName`. */
inline void timeFfmpegFilter (benchmark::State& state, const juce::File& input, double audioSeconds, const char* filter,
                              const juce::String& folderName, double ourSeconds)
{
    const auto target = benchFolder (folderName).getChildFile (juce::String (filter) + ".wav");
    timeFfmpeg (state, { "-y", "-i", input.getFullPathName(), "-af", filter, "-c:a", "pcm_s24le", target.getFullPathName() },
                audioSeconds, ourSeconds);
    target.deleteFile();
}

/** timeFfmpeg decoding `input` with `options` (a filter, a sample format)
    and keeping nothing of what it makes. */
inline void timeFfmpegToNothing (benchmark::State& state, const juce::File& input, double audioSeconds,
                                 const juce::StringArray& options, double ourSeconds)
{
    juce::StringArray arguments { "-i", input.getFullPathName() };
    arguments.addArray (options);
    arguments.addArray ({ "-f", "null", "-" });
    timeFfmpeg (state, arguments, audioSeconds, ourSeconds);
}
} // namespace vellora::bench
