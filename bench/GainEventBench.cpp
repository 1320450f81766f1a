// The plosive, breath and harsh-consonant tools over an hour of speech: the
// three maps worked out from an hour's clean-up features (the main window
// does it again on every slider move), and the hour rendered through the
// chain with the three tools on at their defaults, in export-size blocks.
// Run it under `taskset -c 0` for the one-core figure.
//
// Argument 0: the maps as found; 1: plosive and breath events added every
// two seconds; 2: the same with the plosives' band at 55 Hz.
//
// The hour is the speech test recording, padded to a whole number of frames
// and laid end to end in both channels; its features are those of one copy,
// laid end to end the same way. Besides the times it reports each tool's
// marks per hour and the taps of the slowest band the panel allows.

#include "analysis/CleanupFeaturesPass.h"
#include "analysis/GainEventMap.h"
#include "render/ExportRenderer.h"
#include "render/GainEventStage.h"
#include "render/RenderChain.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr double rate = 48000.0;
constexpr std::int32_t hop = 480;
constexpr std::int64_t hourFrames = 3600LL * 48000;

/** One copy of the speech, padded with silence to whole frames. */
const std::vector<float>& speech()
{
    static const std::vector<float> samples = [] {
        juce::WavAudioFormat wav;
        const auto file = juce::File (VELLORA_BENCH_DATA_DIR).getChildFile ("speech-48k-mono.wav");
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
        {
            std::fprintf (stderr, "can't read %s\n", file.getFullPathName().toRawUTF8());
            std::exit (1);
        }
        const auto length = (int) reader->lengthInSamples;
        juce::AudioBuffer<float> buffer (1, length);
        reader->read (&buffer, 0, length, 0, true, false);
        std::vector<float> x (buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
        x.resize ((x.size() + hop - 1) / hop * hop, 0.0f);
        return x;
    }();
    return samples;
}

/** The hour: the speech laid end to end, in every channel asked for. */
struct HourSource
{
    void operator() (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t n) const
    {
        const auto& x = speech();
        const auto period = (std::int64_t) x.size();
        for (std::int32_t c = 0; c < n; ++c)
            for (std::int32_t i = 0; i < count; ++i)
            {
                const auto p = start + i;
                channels[c][i] = p >= 0 && p < hourFrames ? x[(std::size_t) (p % period)] : 0.0f;
            }
    }
};

/** The features of one copy, laid end to end to cover the hour. */
std::shared_ptr<const vellora::CleanupFeatures> hourFeatures()
{
    static const auto features = [] {
        const auto& x = speech();
        const auto reader = [&] (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t n) {
            for (std::int32_t c = 0; c < n; ++c)
                for (std::int32_t i = 0; i < count; ++i)
                {
                    const auto p = start + i;
                    channels[c][i] = p >= 0 && p < (std::int64_t) x.size() ? x[(std::size_t) p] : 0.0f;
                }
        };
        const auto one = vellora::computeCleanupFeatures (reader, 1, (std::int64_t) x.size(), rate, hop, nullptr, 0);
        auto hour = std::make_shared<vellora::CleanupFeatures> (*one);
        const auto copies = (std::size_t) ((hourFrames + (std::int64_t) x.size() - 1) / (std::int64_t) x.size());
        auto tile = [&] (std::vector<float>& v) {
            const auto once = v;
            v.clear();
            v.reserve (once.size() * copies);
            for (std::size_t k = 0; k < copies; ++k)
                v.insert (v.end(), once.begin(), once.end());
        };
        for (auto* v : { &hour->below90Db, &hour->band90To500Db, &hour->above2kDb, &hour->levelDb, &hour->above5kDb,
                         &hour->voicing, &hour->below50Db, &hour->pitchHz, &hour->lowSpectrum })
            tile (*v);
        hour->length = hourFrames;
        hour->clickCandidates.clear();
        return std::shared_ptr<const vellora::CleanupFeatures> (hour);
    }();
    return features;
}

void BM_ThreeMapsForAnHour (benchmark::State& state)
{
    const auto features = hourFeatures();
    const auto plosives = defaultCleanToolSettings (cleanPlosives);
    const auto breaths = defaultCleanToolSettings (cleanBreaths);
    const auto consonants = defaultCleanToolSettings (cleanConsonants);
    std::size_t marks[3] = {};
    for (auto _ : state)
    {
        const auto p = vellora::computePlosiveMap (features, plosives, 0);
        const auto b = vellora::computeBreathMap (features, breaths);
        const auto c = vellora::computeConsonantMap (features, consonants, 0);
        marks[0] = p->events.size();
        marks[1] = b->events.size();
        marks[2] = c->events.size();
        benchmark::DoNotOptimize (marks);
    }
    state.counters["plosivesPerHour"] = (double) marks[0];
    state.counters["breathsPerHour"] = (double) marks[1];
    state.counters["consonantsPerHour"] = (double) marks[2];
}
BENCHMARK (BM_ThreeMapsForAnHour)->Unit (benchmark::kMillisecond)->Iterations (5);

void BM_HourThroughTheChainWithThreeEventTools (benchmark::State& state)
{
    const auto features = hourFeatures();
    RenderSettings settings;
    settings.cleanupFeatures = features;
    for (auto id : { cleanPlosives, cleanBreaths, cleanConsonants })
    {
        settings.clean[(std::size_t) id] = defaultCleanToolSettings (id);
        settings.clean[(std::size_t) id].On = true;
    }
    // the slowest band the panel allows, when asked for
    if (state.range (0) == 2)
        settings.clean[cleanPlosives].C = 55.0f;
    settings.plosiveMap = vellora::computePlosiveMap (features, settings.clean[cleanPlosives], 0);
    settings.breathMap = vellora::computeBreathMap (features, settings.clean[cleanBreaths]);
    settings.consonantMap = vellora::computeConsonantMap (features, settings.clean[cleanConsonants], 0);

    // The speech marks few plosives and breaths; with a band asked for, each
    // map also gets an event every two seconds (plosives of 6 frames,
    // breaths of 40), so that every stage filters and scales for real.
    if (state.range (0) != 0)
    {
        auto dense = [&] (const std::shared_ptr<const vellora::GainEventMap>& from, int frames, std::int64_t offset) {
            auto map = std::make_shared<vellora::GainEventMap> (*from);
            for (auto k = offset; k + frames < (std::int64_t) map->reductionDb.size(); k += 200)
                for (auto f = k; f < k + frames; ++f)
                    map->reductionDb[(std::size_t) f] = std::max (map->reductionDb[(std::size_t) f], 12.0f);
            map->events = vellora::reductionStretches (map->reductionDb, map->hop);
            return std::shared_ptr<const vellora::GainEventMap> (map);
        };
        settings.plosiveMap = dense (settings.plosiveMap, 6, 30);
        settings.breathMap = dense (settings.breathMap, 40, 100);
    }

    HourSource source;
    constexpr auto block = ExportRenderer::blockFrames;
    std::vector<std::vector<float>> out (2, std::vector<float> ((std::size_t) block));
    float* pointers[] = { out[0].data(), out[1].data() };

    for (auto _ : state)
    {
        RenderChain chain (BlockReader (source), rate, 2, hourFrames, settings, listenNone);
        chain.prepare (block);
        for (std::int64_t p = 0; p < hourFrames; p += block)
            chain.read (p, (std::int32_t) std::min<std::int64_t> (block, hourFrames - p), pointers, 2);
        benchmark::DoNotOptimize (out[0][0]);
    }

    const double seconds = (double) hourFrames / rate;
    state.counters["timesRealTime"] = benchmark::Counter (seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
    state.counters["plosivesPerHour"] = (double) settings.plosiveMap->events.size();
    state.counters["breathsPerHour"] = (double) settings.breathMap->events.size();
    state.counters["plosiveTaps"] = (double) designKaiserLowPass (rate, settings.plosiveMap->bandHz,
                                                                  std::max (0.5 * settings.plosiveMap->bandHz, 20.0)).size();
}
BENCHMARK (BM_HourThroughTheChainWithThreeEventTools)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kSecond)->Iterations (1);
} // namespace
