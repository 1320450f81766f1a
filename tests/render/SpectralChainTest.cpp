/*
 * Checks how listen targets choose which clean-up parts of the render chain run, how steady tones
 * become notch bands and a chart response, and that listening to noise, reverb, hum or music plays
 * only the matching material. `renderChain` pushes a mono buffer through a `RenderChain` in reads
 * of at most 65536 samples. `correlation` compares a rendered music track with the bed and with
 * the voice left once the bed is subtracted from the mix.
 */
#include "RenderTestSupport.h"
#include "SpectralTestSupport.h"

#include "analysis/MusicDetection.h"
#include "render/RenderChain.h"
#include "support/MusicBed.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vellora::test;

namespace
{
/** Settings with noise (block 2) and reverb (block 3) switched on over features with a noise profile. */
RenderSettings noiseAndReverb()
{
    RenderSettings s;
    // One second of features at 48 kHz; the tests that render longer audio swap in features of
    // matching length.
    s.cleanupFeatures = spectralFeatures (48000);
    s.clean[cleanNoise].On = true;
    // Expected back unchanged as `noiseAmount` for every listen target.
    s.clean[cleanNoise].A = 12.0f;
    s.clean[cleanReverb].On = true;
    s.clean[cleanReverb].A = 60.0f;
    // Expected back as `reverbAmount` 60 and `room` 0.8.
    s.clean[cleanReverb].B = 0.8f;
    return s;
}

std::vector<float> renderChain (const std::vector<float>& audio, const RenderSettings& settings, ListenTarget listen)
{
    MemorySource source { std::make_shared<const Channels> (Channels { audio }) };
    const auto length = (std::int64_t) audio.size();
    // One channel at 48 kHz over the whole buffer; `prepare` is given the largest read size used
    // below.
    RenderChain chain (source, 48000.0, 1, length, settings, listen);
    chain.prepare (65536);
    std::vector<float> out ((size_t) length);
    // The last read takes the remainder, e.g. 144000 samples read as 65536, 65536 and 12928.
    for (std::int64_t at = 0; at < length; at += 65536)
    {
        // `read` writes through an array of channel pointers; the single pointer is moved to this
        // read's offset in `out`.
        float* p = out.data() + at;
        chain.read (at, (std::int32_t) std::min<std::int64_t> (65536, length - at), &p, 1);
    }
    return out;
}

// Normalised cross-correlation: 1 for identical shapes, 0 for unrelated ones; `b` must be at least
// as long as `a`.
double correlation (const std::vector<float>& a, const std::vector<float>& b)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * a[i];
        bb += (double) b[i] * b[i];
    }
    // The floor keeps an all-zero input from dividing by zero, giving 0 instead.
    return ab / std::sqrt (std::max (aa * bb, 1e-300));
}
} // namespace

TEST (SpectralChain, EachListenTargetRunsItsPart)
{
    struct Case
    {
        ListenTarget listen;
        bool noise, reverb;
    };
    const auto s = noiseAndReverb();
    // Listening to noise keeps only the noise part, listening to reverb only the reverb part, and
    // plosives neither; the other targets keep both.
    for (const auto& c : std::vector<Case> { { listenNone, true, true }, { listenNoise, true, false },
                                             { listenReverb, false, true }, { listenPlosives, false, false },
                                             { listenSibilance, true, true }, { listenMusic, true, true } })
    {
        const auto n = noiseReverbSettingsFor (s, c.listen);
        EXPECT_EQ (n.noiseOn, c.noise) << "listen " << c.listen;
        EXPECT_EQ (n.reverbOn, c.reverb) << "listen " << c.listen;
        EXPECT_EQ (n.noiseAmount, 12.0f);
        EXPECT_EQ (n.reverbAmount, 60.0f);
        EXPECT_EQ (n.room, 0.8f);
    }

    // No noise profile, or a reduction of 0: no noise reduction.
    auto without = s;
    // A private copy, so clearing its noise profile leaves the features shared with `s` intact.
    auto features = std::make_shared<vellora::CleanupFeatures> (*s.cleanupFeatures);
    features->noisePower.clear();
    without.cleanupFeatures = features;
    EXPECT_FALSE (noiseReverbSettingsFor (without, listenNone).noiseOn);
    without = s;
    without.clean[cleanNoise].A = 0.0f;
    EXPECT_FALSE (noiseReverbSettingsFor (without, listenNone).noiseOn);

    // Other steady tones become notches, above 20 Hz, Q at least 2.
    const auto notches = makeToneNotches ({ 15.0, 120.0, 50.0 });
    ASSERT_EQ (notches.size(), 2u);
    EXPECT_EQ (notches[0].frequencyHz, 120.0f);
    EXPECT_EQ (notches[0].q, 3.0f);
    EXPECT_EQ (notches[1].q, 2.0f);
    EXPECT_EQ (notches[0].gainDb, -15.0f);
    EXPECT_EQ (notches[0].kind, EqBand::bell);
}

TEST (SpectralChain, TheHumChartShowsTheToneNotches)
{
    // A flat chart at 1 Hz per bin; each notch takes exactly its -15 dB off at
    // its centre, next to nothing far from it, and bin 0 stays as it is.
    struct Case
    {
        const char* what;
        std::vector<double> tones;
        float level;
        std::size_t bin;
        float expected, tolerance;
    };
    // Notches add up in dB: two at 440 Hz take -80 to -110, and -190 less 15 would be -205 but is
    // held at -200.
    const std::vector<Case> cases {
        { "at the tone", { 440.0 }, -80.0f, 440, -95.0f, 1e-4f },
        { "two notches at one tone", { 440.0, 440.0 }, -80.0f, 440, -110.0f, 1e-4f },
        { "far below the tone", { 440.0 }, -80.0f, 100, -80.0f, 0.05f },
        { "a tone at 20 Hz or below is no notch", { 15.0 }, -80.0f, 15, -80.0f, 0.0f },
        { "bin 0 is left alone", { 440.0 }, -80.0f, 0, -80.0f, 0.0f },
        { "never under -200 dB", { 440.0 }, -190.0f, 440, -200.0f, 0.0f },
        { "no tones", {}, -80.0f, 440, -80.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        // 889 bins at 1 Hz each, so index n is n Hz and reaches past 440.
        std::vector<float> chart (889, c.level);
        addToneNotchResponse (chart, 1.0, c.tones);
        EXPECT_NEAR (chart[c.bin], c.expected, c.tolerance) << c.what;
    }
}

TEST (SpectralChain, ListeningToNoiseOrReverbPlaysOnlyThePauses)
{
    // Speech in the middle second; the rest pauses.
    auto s = noiseAndReverb();
    s.cleanupFeatures = spectralFeatures (3 * 48000);
    // 300 level blocks of 480 samples mark blocks 100 to 200 as speech: samples 48000 to 96000,
    // the middle second.
    s.speechMask = speechBetween (300, 100, 200);
    const auto audio = sine (3 * 48000, 440.0, 0.5);
    for (const auto listen : { listenNoise, listenReverb, listenHum })
    {
        const auto out = renderChain (audio, s, listen);
        // The measured stretches stay clear of the speech edges: 50000 to 94000 inside it, 5000 to
        // 40000 in the first pause.
        EXPECT_EQ (rmsOf (out, 50000, 94000), 0.0) << "listen " << listen << ": speech is silent";
        EXPECT_GT (rmsOf (out, 5000, 40000), 0.0) << "listen " << listen << ": the pauses are heard";
    }

    // Without clean-up features nothing is masked: the chain plays everything.
    s.cleanupFeatures = nullptr;
    // The output must equal the input sample for sample.
    EXPECT_EQ (renderChain (audio, s, listenNoise), audio);
}

TEST (SpectralChain, ListeningToMusicPlaysTheBed)
{
    const auto m = musicUnderSpeech (12.0, -30.0);
    // Copies straight from the mix into channel 0; the channel count is ignored since the audio is
    // mono.
    const auto reader = [&m] (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t)
    { std::copy_n (m.mixed.data() + start, count, channels[0]); };
    const auto map = vellora::detectMusic (reader, 1, (std::int64_t) m.mixed.size(), 48000.0, m.labels,
                                           MusicUnderSpeech::labelBlock, [] { return false; });
    ASSERT_TRUE (map != nullptr && map->found);

    RenderSettings s;
    // With default settings there is no music map, so the music listen target renders silence.
    EXPECT_EQ (renderChain (m.mixed, s, listenMusic), std::vector<float> (m.mixed.size(), 0.0f))
        << "without a map there is no music to play";

    s.musicMap = map;
    EXPECT_EQ (separationSettingsFor (s, listenMusic).musicMap, map);
    EXPECT_EQ (separationSettingsFor (s, listenNone).musicMap, nullptr) << "a neutral mix leaves the music alone";
    // A music map alone does not switch separation on; a music gain other than 1 does.
    EXPECT_FALSE (s.separationActive());
    s.musicGain = 0.5f;
    EXPECT_TRUE (s.separationActive());
    s.musicGain = 1.0f;

    const auto music = renderChain (m.mixed, s, listenMusic);
    const auto withBed = correlation (music, m.bed);
    std::vector<float> voice (m.mixed.size());
    for (size_t i = 0; i < voice.size(); ++i)
        voice[i] = m.mixed[i] - m.bed[i];
    EXPECT_GT (withBed, 0.8);
    // The render must follow the bed closely and the voice much less, so the bed was pulled out
    // rather than the mix passed through.
    EXPECT_LT (std::abs (correlation (music, voice)), withBed / 2.0);
}
