#include "RenderTestSupport.h"
#include "SpectralTestSupport.h"

#include "render/SpectralStage.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vellora::test;

namespace
{
constexpr double rate = 48000.0;

/** Runs a stage over audio in memory, in blocks of `block` samples (the
    whole stretch when 0), and returns what it wrote.
*/
Channels runStage (const std::shared_ptr<const Channels>& audio, const SpectralSettings& settings,
                   std::shared_ptr<const vellora::CleanupFeatures> features = nullptr, std::int64_t block = 0,
                   bool listen = false, double sampleRate = rate, bool helperThreads = true)
{
    MemorySource source { audio };
    const auto channels = (int) audio->size();
    const auto length = (std::int64_t) audio->front().size();
    SpectralStage stage (BlockReader (source), sampleRate, channels, length, std::move (features), settings, listen);
    const auto step = block > 0 ? block : length;
    stage.prepare ((std::int32_t) std::min<std::int64_t> (step, 65536), helperThreads);

    Channels out ((size_t) channels, std::vector<float> ((size_t) length));
    std::vector<float*> pointers ((size_t) channels);
    for (std::int64_t at = 0; at < length; at += step)
    {
        for (int c = 0; c < channels; ++c)
            pointers[(size_t) c] = out[(size_t) c].data() + at;
        stage.process (at, (std::int32_t) std::min (step, length - at), pointers.data(), channels);
    }
    return out;
}

std::shared_ptr<const Channels> mono (std::vector<float> x)
{
    return std::make_shared<const Channels> (Channels { std::move (x) });
}

/** Gaussian noise of the given RMS. */
std::vector<float> whiteNoise (std::int64_t length, double rms, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> value (0.0f, (float) rms);
    std::vector<float> x ((size_t) length);
    for (auto& v : x)
        v = value (random);
    return x;
}

double db (double ratio) { return 20.0 * std::log10 (ratio); }

/** The amplitude of a sine of `hz` in [from, to), by projection on it. */
double sineAmplitude (const std::vector<float>& x, double hz, std::int64_t from, std::int64_t to)
{
    double c = 0.0, s = 0.0;
    for (auto i = from; i < to; ++i)
    {
        const auto phase = 2.0 * 3.141592653589793 * hz * (double) i / rate;
        c += x[(size_t) i] * std::cos (phase);
        s += x[(size_t) i] * std::sin (phase);
    }
    return 2.0 * std::sqrt (c * c + s * s) / (double) (to - from);
}

/** Takes the best-fitting sine of `hz` over [from, to) out of x there. */
void removeSine (std::vector<float>& x, double hz, std::int64_t from, std::int64_t to)
{
    double c = 0.0, s = 0.0;
    for (auto i = from; i < to; ++i)
    {
        const auto phase = 2.0 * 3.141592653589793 * hz * (double) i / rate;
        c += x[(size_t) i] * std::cos (phase);
        s += x[(size_t) i] * std::sin (phase);
    }
    c *= 2.0 / (double) (to - from);
    s *= 2.0 / (double) (to - from);
    for (auto i = from; i < to; ++i)
    {
        const auto phase = 2.0 * 3.141592653589793 * hz * (double) i / rate;
        x[(size_t) i] -= (float) (c * std::cos (phase) + s * std::sin (phase));
    }
}

SpectralSettings eqWith (std::vector<EqBand> bands)
{
    SpectralSettings s;
    s.eqOn = true;
    s.fixBands = std::move (bands);
    return s;
}
} // namespace

TEST (SpectralStage, WithNothingToDoItCopiesAndListenedToItPlaysWhatItChanges)
{
    const auto audio = randomAudio (2, 48000, 4);

    // All parts off: the input itself, or silence when an EQ tool is listened to.
    EXPECT_EQ (runStage (audio, SpectralSettings()), *audio);
    for (const auto& channel : runStage (audio, SpectralSettings(), nullptr, 0, true))
        for (const auto v : channel)
            ASSERT_EQ (v, 0.0f);

    // An active EQ listened to plays the input less what it plays when heard.
    const auto boost = eqWith ({ EqBand { 1000.0f, 1.0f, 6.0f, EqBand::bell } });
    const auto heard = runStage (audio, boost);
    const auto listened = runStage (audio, boost, nullptr, 0, true);
    double changed = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 48000; ++i)
        {
            ASSERT_NEAR (heard[c][i] + listened[c][i], (*audio)[c][i], 1e-5f) << c << " " << i;
            changed = std::max (changed, (double) std::abs (listened[c][i]));
        }
    EXPECT_GT (changed, 0.05) << "the boost is heard in what is listened to";
}

TEST (SpectralStage, AFlatCurveGivesTheInputBackFromTheFirstSample)
{
    for (const auto sampleRate : { 48000.0, 96000.0 })
    {
        const auto audio = randomAudio (2, 3 * 48000, 5);
        // Fix bands of 0 dB and no shape: the curve is flat, but in force.
        const auto flat = eqWith ({ EqBand { 500.0f, 2.0f, 0.0f, EqBand::bell } });
        const auto out = runStage (audio, flat, nullptr, 0, false, sampleRate);
        float worst = 0.0f;
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < out[c].size(); ++i)
                worst = std::max (worst, std::abs (out[c][i] - (*audio)[c][i]));
        EXPECT_LT (worst, 1e-6f) << sampleRate << " Hz";
    }
}

TEST (SpectralStage, TheFrameGridFollowsTheSampleRate)
{
    MemorySource source { randomAudio (1, 1000) };
    const auto features48 = spectralFeatures (48000, 48000.0);
    SpectralSettings noise;
    noise.noiseOn = true;
    noise.reverbOn = true;

    // 40 % of a 0.5 s room at 48 kHz: a lag of 5 hops of 512 and a decay of 0.229 over it.
    SpectralStage at48 (BlockReader (source), 48000.0, 1, 1000, features48, noise, false);
    EXPECT_EQ (at48.getFrameSize(), 2048);
    EXPECT_EQ (at48.getHop(), 512);
    EXPECT_EQ (at48.getReverbLag(), 5);
    EXPECT_NEAR (at48.getDecay(), 0.229f, 0.0005f);
    EXPECT_NEAR (at48.getNoiseFloorGain(), std::pow (10.0f, -0.5f), 1e-6f);
    EXPECT_TRUE (at48.getSettings().noiseOn);
    // The voice's pitch is looked for between 400 and 70 Hz.
    EXPECT_EQ (at48.getPitchQuefrencies(), std::make_pair (120, 685));

    // 96 kHz: frames of 4096 every 1024; features of 2048-point frames cannot
    // serve the noise reduction, and a music map of that size is dropped.
    auto music = std::make_shared<vellora::MusicMap>();
    music->found = true;
    music->bandCentres = vellora::MusicMap::bandCentresFor (2048);
    music->frames = 2;
    music->values.assign (2 * music->bandCentres.size(), 255);
    noise.musicMap = music;
    SpectralStage at96 (BlockReader (source), 96000.0, 1, 1000, features48, noise, false);
    EXPECT_EQ (at96.getFrameSize(), 4096);
    EXPECT_EQ (at96.getHop(), 1024);
    EXPECT_FALSE (at96.getSettings().noiseOn);
    EXPECT_EQ (at96.getSettings().musicMap, nullptr);
    EXPECT_TRUE (at96.getSettings().reverbOn) << "the de-reverb runs without its prediction";
    EXPECT_FALSE (at96.hasEchoModel());

    // An inactive stage holds no cache.
    SpectralStage idle (BlockReader (source), 48000.0, 2, 1000, features48, SpectralSettings(), false);
    idle.prepare (4096);
    EXPECT_FALSE (idle.isActive());
    EXPECT_EQ (idle.getCacheBytes(), 0u);
}

// The channels are worked out side by side on helper threads: the sound must
// be the one a single thread gives, for blocks of every size.
TEST (SpectralStage, AnyBlockSizeAndAnyThreadGiveTheSameOutput)
{
    constexpr std::int64_t length = 2 * 48000;
    auto audio = std::make_shared<Channels>();
    for (unsigned c = 0; c < 2; ++c)
    {
        auto x = whiteNoise (length, 0.01, 10 + c);
        const auto voice = sine (length, 220.0 + 40.0 * c, 0.3);
        for (std::int64_t i = 0; i < length; ++i)
            if ((i / 12000) % 2 == 0)
                x[(size_t) i] += voice[(size_t) i];
        audio->push_back (std::move (x));
    }
    const auto features = spectralFeatures (length, rate, 2, 1e-4f, true);
    auto mask = std::make_shared<std::vector<std::uint8_t>> ((size_t) features->frameCount(), 0);
    for (size_t k = 0; k < mask->size(); ++k)
        (*mask)[k] = (k / 25) % 2 == 0 ? 1 : 0;

    SpectralSettings both;
    both.noiseOn = true;
    both.reverbOn = true;
    both.speechMask = mask;
    both.eqOn = true;
    both.shapeHighPassHz = 80.0f;

    const auto whole = runStage (audio, both, features);
    EXPECT_NE (whole, *audio) << "the stage works";
    EXPECT_EQ (runStage (audio, both, features, 4096), whole);
    EXPECT_EQ (runStage (audio, both, features, 1), whole);
    EXPECT_EQ (runStage (audio, both, features, 777), whole);
    EXPECT_EQ (runStage (audio, both, features, 0, false, rate, false), whole) << "one thread";
    EXPECT_EQ (runStage (audio, both, features, 777, false, rate, false), whole) << "one thread";

    // A read that starts before the recording: from sample 0 on the same
    // samples, since the frames before it lie on the same grid (here on one
    // thread, without preparing).
    MemorySource source { audio };
    SpectralStage stage (BlockReader (source), rate, 2, length, features, both, false);
    Block out (2, 6000);
    stage.process (-3000, 6000, out.pointers.data(), 2);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 6000; ++i)
            if (i < 3000)
                ASSERT_TRUE (std::isfinite (out.data[c][i])) << c << " " << i;
            else
                ASSERT_EQ (out.data[c][i], whole[c][i - 3000]) << c << " " << i;
}

TEST (SpectralStage, TheNoiseGoesDownByTheReductionInThePausesAndTheVoiceStays)
{
    constexpr std::int64_t length = 3 * 48000;
    // White noise of RMS s has a power of s^2 x N / 2 per bin under the
    // square-root Hann window of N = 2048.
    constexpr double noiseRms = 0.001;
    const auto features = spectralFeatures (length, rate, 1, (float) (noiseRms * noiseRms * 1024.0));
    const auto noise = whiteNoise (length, noiseRms, 3);

    SpectralSettings settings;
    settings.noiseOn = true;
    settings.noiseAmount = 10.0f;

    // Everything a pause: the whole sound 10 dB down.
    settings.speechMask = speechBetween ((size_t) features->frameCount(), 0, 0);
    const auto paused = runStage (mono (noise), settings, features)[0];
    EXPECT_NEAR (db (rmsOf (paused, 24000, length - 24000) / rmsOf (noise, 24000, length - 24000)), -10.0, 0.05);

    // Everything speech, a voice 30 dB and more above the noise: the voice
    // stays within 0.5 dB, the noise between its harmonics goes down.
    settings.speechMask = speechBetween ((size_t) features->frameCount(), 0, (size_t) features->frameCount());
    auto voiced = noise;
    for (const auto hz : { 200.0, 400.0, 600.0 })
    {
        const auto harmonic = sine (length, hz, 0.05);
        for (size_t i = 0; i < voiced.size(); ++i)
            voiced[i] += harmonic[i];
    }
    const auto out = runStage (mono (voiced), settings, features)[0];
    for (const auto hz : { 200.0, 400.0, 600.0 })
        EXPECT_NEAR (db (sineAmplitude (out, hz, 24000, length - 24000) / 0.05), 0.0, 0.5) << hz << " Hz";
    // What is left once the three harmonics are fitted and taken out is the
    // noise, turned down: partly, since over words the gain follows the
    // noise's own ups and downs; all the way only in the pauses.
    auto left = out;
    for (const auto hz : { 200.0, 400.0, 600.0 })
        removeSine (left, hz, 24000, length - 24000);
    EXPECT_LT (db (rmsOf (left, 24000, length - 24000) / noiseRms), -3.0);
}

TEST (SpectralStage, AHighPassOf100HzIsThreeDbDownThereAndTakesOutDc)
{
    SpectralSettings settings;
    settings.eqOn = true;
    settings.shapeHighPassHz = 100.0f;
    constexpr std::int64_t length = 48000;

    for (const auto& [hz, expectedDb, within] : std::vector<std::tuple<double, double, double>> {
             { 100.0, -3.0, 0.4 }, { 1000.0, 0.0, 0.01 }, { 50.0, -12.3, 1.0 } })
    {
        const auto out = runStage (mono (sine (length, hz, 0.5)), settings)[0];
        EXPECT_NEAR (db (sineAmplitude (out, hz, 8000, 40000) / 0.5), expectedDb, within) << hz << " Hz";
    }

    // A constant: bin 0 is taken out; what the bins beside it let through
    // of the window's leak is more than 30 dB down.
    const auto dc = runStage (mono (std::vector<float> ((size_t) length, 0.5f)), settings)[0];
    double mean = 0.0;
    for (std::int64_t i = 8192; i < 40960; ++i)
        mean += dc[(size_t) i];
    mean /= 32768.0;
    EXPECT_LT (db (std::abs (mean) / 0.5), -30.0);
}

TEST (SpectralStage, ToneNotchesWorkInThePausesOnly)
{
    constexpr std::int64_t length = 4 * 48000;
    const auto features = spectralFeatures (length);
    SpectralSettings settings;
    settings.toneNotches = makeToneNotches ({ 120.0 });
    // Speech for the first two seconds, a pause for the rest.
    settings.speechMask = speechBetween ((size_t) features->frameCount(), 0, 200);

    const auto tone = sine (length, 120.0, 0.25);
    const auto out = runStage (mono (tone), settings, features)[0];
    EXPECT_NEAR (db (sineAmplitude (out, 120.0, 24000, 84000) / 0.25), 0.0, 0.01) << "in speech";

    // Deep in the pause the notch works as fully as the same band in the EQ curve.
    const auto always = runStage (mono (tone), eqWith (settings.toneNotches))[0];
    const auto full = db (sineAmplitude (always, 120.0, 130000, 180000) / 0.25);
    EXPECT_LT (full, -6.0);
    EXPECT_NEAR (db (sineAmplitude (out, 120.0, 130000, 180000) / 0.25), full, 0.01) << "deep in the pause";
    const auto between = db (sineAmplitude (out, 120.0, 96000 + 480, 96000 + 2400) / 0.25);
    EXPECT_TRUE (between < -0.1 && between > full + 0.1) << "blended as the pause begins: " << between;

    // Without features nothing tells where the pauses are: the notch stays out.
    const auto without = runStage (mono (tone), settings)[0];
    for (size_t i = 0; i < tone.size(); ++i)
        ASSERT_NEAR (without[i], tone[i], 1e-6f) << i;
}
