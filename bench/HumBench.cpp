// Hum removal on the one-hour 48 kHz stereo 24-bit recording with a steady
// 60 Hz hum of 16 harmonics added as it is read (harmonic h at 1/(1000 h) of
// full scale, the right channel at 0.7 of that and shifted in phase): the
// scan and finding, the tracking of both channels, the spectrum after removal,
// and the render chain with hum removal against the same chain with every
// tool off (reading the file and adding the hum), side by side in one run.
// The pauses come from the level blocks at -45 dB, as the jobs take them.

#include "BenchTools.h"
#include "HeapCounter.h"
#include "HourRecording.h"

#include "analysis/HumFinding.h"
#include "analysis/HumSpectrum.h"
#include "analysis/HumTrack.h"
#include "analysis/LevelAnalyzer.h"
#include "jobs/AnalysisJob.h"
#include "render/RecordingFormats.h"
#include "render/RecordingReader.h"
#include "render/RenderChain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
using namespace vellora::bench;

constexpr double mainsHz = 60.0;
constexpr int humHarmonics = 16;
constexpr float pauseThresholdDb = -45.0f;
// Each harmonic h of 60 Hz finishes exactly h cycles in 800 samples (48000 / 60), so a table of
// one period repeats with no seam at its end.
constexpr std::int32_t period = 800; // 60 Hz at 48 kHz, in samples

/** The hour recording with the hum added, as a block reader. */
class HummingHour
{
public:
    // The file is opened through the shared format manager, and the hum of both channels is
    // computed once into the table, so reading only adds stored values.
    HummingHour() : file (openRecordingFile (formats(), hourRecording()))
    {
        constexpr double twoPi = 6.283185307179586;
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < period; ++n)
            {
                double v = 0.0;
                // Harmonic h has amplitude 0.001 / h and phase 0.4 h, plus 1.1 on the right
                // channel. For example, h = 1 is at 0.001 and h = 16 at 0.0000625.
                for (int h = 1; h <= humHarmonics; ++h)
                    v += 0.001 / h * std::cos (twoPi * h * mainsHz * n / HourRecording::sampleRate + 0.4 * h + 1.1 * c);
                // The right channel is scaled to 0.7 of the left after the harmonics are summed.
                table[c][n] = (float) (v * (c == 0 ? 1.0 : 0.7));
            }
    }

    // The file fills the block first, then hum is added to at most the first two channels. Frames
    // before 0 or past the hour stay as the file gives them, which also keeps the table index
    // non-negative.
    void operator() (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t numChannels) const
    {
        file (start, count, channels, numChannels);
        for (std::int32_t c = 0; c < std::min (numChannels, 2); ++c)
            for (std::int32_t j = 0; j < count; ++j)
                if (start + j >= 0 && start + j < HourRecording::frames)
                    channels[c][j] += table[c][(start + j) % period];
    }

private:
    // A function-local static registered on first use, so every HummingHour shares one manager and
    // the formats are registered once.
    static juce::AudioFormatManager& formats()
    {
        static juce::AudioFormatManager manager;
        if (manager.getNumKnownFormats() == 0)
            registerRecordingFormats (manager);
        return manager;
    }

    RecordingReader file;
    float table[2][period] {};
};

/** What the jobs have before hum removal: the pauses, the scan, the finding
    and the track, made once for the benchmarks that need them. */
struct HourHum
{
    std::vector<Interval> pauses;
    std::shared_ptr<const vellora::HumScan> scan;
    vellora::HumFinding finding;
    std::shared_ptr<const vellora::HumTrack> track;
};

// The pauses come from the level blocks of the plain recording, without hum, and use the -45 dB
// threshold.
std::vector<Interval> hourPauses()
{
    vellora::LevelAnalyzer levels;
    juce::AudioFormatManager formats;
    registerRecordingFormats (formats);
    readIntoAnalyser (formats, hourRecording(), 80.0f, levels, {});
    return vellora::collectHumPauses (levels.levels, levels.blockSize, pauseThresholdDb, HourRecording::frames,
                                      HourRecording::sampleRate);
}

// The returned function holds the reader by reference, so the reader must outlive it. Each call
// allocates a scratch right channel and averages it into out.
vellora::MonoReader monoOf (const HummingHour& hour)
{
    return [&hour] (std::int64_t start, std::int32_t count, float* out)
    {
        std::vector<float> right ((std::size_t) count);
        float* channels[] = { out, right.data() };
        hour (start, count, channels, 2);
        for (std::int32_t j = 0; j < count; ++j)
            out[j] = 0.5f * (out[j] + right[(std::size_t) j]);
    };
}

// The first call does the whole build: pause analysis, scan, finding and two-channel track. Later
// benchmarks reuse the result. Benchmarks call this before their timed loop, so the build cost
// stays out of the timings.
const HourHum& hourHum()
{
    static const auto hum = []
    {
        auto h = std::make_unique<HourHum>();
        h->pauses = hourPauses();
        const HummingHour hour;
        h->scan = std::make_shared<const vellora::HumScan> (
            vellora::buildHumScan (monoOf (hour), HourRecording::frames, HourRecording::sampleRate, h->pauses, {}));
        h->finding = vellora::scanHum (*h->scan);
        h->track = std::make_shared<const vellora::HumTrack> (vellora::trackHum (
            std::cref (hour), 2, HourRecording::frames, HourRecording::sampleRate, mainsHz, h->pauses, {}));
        return h;
    }();
    return *hum;
}

std::size_t scanBytes (const vellora::HumScan& scan)
{
    // Only float sample data is counted: the spectrum, every frame and every excerpt. Container
    // overhead is not included.
    std::size_t bytes = scan.spectrum.size() * sizeof (float);
    for (const auto& f : scan.frames)
        bytes += f.samples.size() * sizeof (float);
    for (const auto& e : scan.excerpts)
        bytes += e.samples.size() * sizeof (float);
    return bytes;
}

//==============================================================================
void BM_HumScanAndFindingHour (benchmark::State& state)
{
    // The pauses are copied out of the shared result, so each timed scan starts from the same
    // pauses the jobs would use.
    const auto pauses = hourHum().pauses;
    const HummingHour hour;
    std::size_t bytes = 0;
    double peak = 0.0;
    vellora::HumFinding finding;
    for (auto _ : state)
    {
        // The peak is reset here, so the counter reports heap growth during one scan and finding,
        // not the process total.
        const auto before = markHeapPeak();
        const auto scan = vellora::buildHumScan (monoOf (hour), HourRecording::frames, HourRecording::sampleRate, pauses, {});
        finding = vellora::scanHum (scan);
        peak = (double) (heapPeakBytes() - before);
        bytes = scanBytes (scan);
    }
    state.counters["scan_MB"] = (double) bytes / 1e6;
    state.counters["peak_heap_MB"] = peak / 1e6;
    state.counters["fundamental_Hz"] = finding.fundamentalHz;
    state.counters["harmonics_found"] = (double) finding.foundHarmonics.size();
}

void BM_HumTrackingHour (benchmark::State& state)
{
    const auto pauses = hourHum().pauses;
    const HummingHour hour;
    double bytes = 0.0, harmonics = 0.0;
    for (auto _ : state)
    {
        const auto track = vellora::trackHum (std::cref (hour), 2, HourRecording::frames, HourRecording::sampleRate, mainsHz,
                                              pauses, {});
        // Only the values and kernel arrays are counted toward the track size.
        bytes = (double) (track.values.size() * sizeof (track.values[0]) + track.kernel.size() * sizeof (track.kernel[0]));
        harmonics = track.harmonics;
    }
    state.counters["track_MB"] = bytes / 1e6;
    state.counters["harmonics"] = harmonics;
    double pauseSeconds = 0.0;
    for (const auto& p : pauses)
        pauseSeconds += (double) p.length() / HourRecording::sampleRate;
    // This is the share of the hour spent in pauses. For example, 360 s of pauses gives 0.1.
    state.counters["pause_share"] = pauseSeconds / 3600.0;
}

void BM_HumSpectrumAfterRemovalHour (benchmark::State& state)
{
    const auto& hum = hourHum();
    // The scan and track are shared and prebuilt, so only the spectrum computation is timed.
    for (auto _ : state)
        benchmark::DoNotOptimize (vellora::computeHumSpectrum (*hum.scan, hum.track.get(), humHarmonics).data());
}

/** The hour through the chain in blocks of 4096, as an export pulls it. */
void renderHour (benchmark::State& state, const RenderSettings& settings)
{
    constexpr std::int32_t block = 4096;
    const HummingHour hour;
    // The chain reads through HummingHour, so both chain benchmarks include reading the file and
    // adding the hum. That makes all-off the baseline for hum removal.
    RenderChain chain (BlockReader (hour), HourRecording::sampleRate, 2, HourRecording::frames, settings, listenNone);
    chain.prepare (block);
    std::vector<float> left (block), right (block);
    float* channels[] = { left.data(), right.data() };
    for (auto _ : state)
    {
        // 172,800,000 frames give 42,187 full blocks of 4096 and a last block of 2048.
        for (std::int64_t at = 0; at < HourRecording::frames; at += block)
            chain.read (at, (std::int32_t) std::min<std::int64_t> (block, HourRecording::frames - at), channels, 2);
        benchmark::DoNotOptimize (left.data());
    }
    // The counter turns into hours rendered per hour of wall time. For example, a pass of 36 s
    // reports 100.
    state.counters["xRealTime"] = benchmark::Counter (3600.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ChainAllOffHumHour (benchmark::State& state)
{
    renderHour (state, RenderSettings());
}

void BM_ChainHumRemovalHour (benchmark::State& state)
{
    HumSettings hum;
    hum.on = true;
    hum.mainsHz = mainsHz;
    hum.harmonics = humHarmonics;
    auto settings = RenderSettings::fromHumSettings (hum);
    settings.humTrack = hourHum().track;
    // With no usable track the chain would not remove hum, so the benchmark is reported as skipped
    // rather than timed as all-off.
    if (! settings.humActive())
    {
        state.SkipWithError ("no usable track");
        return;
    }
    renderHour (state, settings);
}
} // namespace

// One iteration is one full pass over the hour. The repeated runs give a spread of timings instead
// of averaging many passes together.
BENCHMARK (BM_HumScanAndFindingHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (3)->UseRealTime();
BENCHMARK (BM_HumTrackingHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (3)->UseRealTime();
BENCHMARK (BM_HumSpectrumAfterRemovalHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (3)->UseRealTime();
BENCHMARK (BM_ChainAllOffHumHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
BENCHMARK (BM_ChainHumRemovalHour)->Unit (benchmark::kSecond)->Iterations (1)->Repetitions (2)->UseRealTime();
