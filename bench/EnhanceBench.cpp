// Enhance in the main window on the one-hour 48 kHz stereo 24-bit recording:
// the message-thread time of one Enhance and one Put back (each with the edit
// and loudness refresh that applying settings makes), and of the Enhance
// row's refresh that every info-line update runs. The recording is opened
// and its clean-up analysis waited for once; hum and a speaker's leak are
// added to what the analyses found, so that every tool has something to do.

#include "BenchTools.h"
#include "EnhanceProbe.h"
#include "HourRecording.h"

#include "app/MainComponent.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>

#include <sys/resource.h>

namespace
{
using Clock = std::chrono::steady_clock;

/** The processor time of the calling thread, ms: unlike the wall time, it
    leaves out the waits for a core that a busy machine adds. */
double threadMilliseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

/** The pages the calling thread has touched for the first time so far. */
long threadPageFaults()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

struct Lap
{
    double wallMs = 0.0, threadMs = 0.0;
    long pageFaults = 0;
};

Lap lapOf (const std::function<void()>& f)
{
    const auto start = Clock::now();
    const auto threadStart = threadMilliseconds();
    const auto faultsStart = threadPageFaults();
    f();
    return { std::chrono::duration<double, std::milli> (Clock::now() - start).count(),
             threadMilliseconds() - threadStart, threadPageFaults() - faultsStart };
}

double millisecondsOf (const std::function<void()>& f)
{
    return lapOf (f).wallMs;
}

void BM_EnhanceHourRecording (benchmark::State& state)
{
    using Probe = MainComponentEnhanceProbe;
    const auto file = vellora::bench::hourRecording();

    juce::ScopedJuceInitialiser_GUI framework;
    const vellora::bench::ScopedDataFolder dataFolder;

    auto main = std::make_unique<MainComponent>();
    main->openRecording (file);
    while (! main->isAnalysed() || Probe::busy (*main))
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    Probe::addFindings (*main);

    double enhanceMs = 0.0, putBackMs = 0.0, rowMs = 0.0, enhanceThreadMs = 0.0, putBackThreadMs = 0.0, pageFaults = 0.0;
    constexpr int rowRepeats = 1000;
    for (auto _ : state)
    {
        const auto enhance = lapOf ([&] { Probe::enhance (*main); });
        rowMs += millisecondsOf ([&] { for (int i = 0; i < rowRepeats; ++i) Probe::updateRow (*main); }) / rowRepeats;
        const auto putBack = lapOf ([&] { Probe::putBack (*main); });
        enhanceMs += enhance.wallMs;
        enhanceThreadMs += enhance.threadMs;
        pageFaults += (double) (enhance.pageFaults + putBack.pageFaults);
        putBackMs += putBack.wallMs;
        putBackThreadMs += putBack.threadMs;

        // Let the work the two steps started settle before the next round.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);
    }
    // Means over the rounds.
    state.counters["enhance_ms"] = benchmark::Counter (enhanceMs, benchmark::Counter::kAvgIterations);
    state.counters["put_back_ms"] = benchmark::Counter (putBackMs, benchmark::Counter::kAvgIterations);
    state.counters["row_ms"] = benchmark::Counter (rowMs, benchmark::Counter::kAvgIterations);
    state.counters["enhance_thread_ms"] = benchmark::Counter (enhanceThreadMs, benchmark::Counter::kAvgIterations);
    state.counters["put_back_thread_ms"] = benchmark::Counter (putBackThreadMs, benchmark::Counter::kAvgIterations);
    state.counters["page_faults"] = benchmark::Counter (pageFaults, benchmark::Counter::kAvgIterations);

    main.reset();
}
} // namespace

BENCHMARK (BM_EnhanceHourRecording)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
