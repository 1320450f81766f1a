#include "RenderTestSupport.h"
#include "SpectralTestSupport.h"

#include "render/Dereverberation.h"
#include "render/SpectralMath.h"
#include "analysis/SyntheticVoice.h"
#include "render/SpectralStage.h"
#include "support/MemoryRecording.h"
#include "support/ReferenceTools.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace vellora::spectral;

// The loops over a whole spectrum run several bins at once; bin for bin they
// must give exactly what the per-bin formulas give, whatever the processor,
// so that the sound does not depend on where it is rendered.
TEST (Dereverberation, TheSpectrumLoopsGiveWhatTheBinFormulasGive)
{
    constexpr std::size_t k = 1025;
    std::mt19937 random (5);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    const auto spectrum = [&] (float scale) {
        std::vector<float> v (k);
        for (auto& x : v)
            x = scale * value (random);
        return v;
    };

    const auto xr = spectrum (1.0f), xi = spectrum (1.0f), tr = spectrum (0.6f), ti = spectrum (0.6f);
    const auto er = spectrum (1.0f), ei = spectrum (1.0f);
    auto pr = spectrum (0.5f), pi = spectrum (0.5f);
    // Bins where the echo is all there is, so that nothing is left.
    for (std::size_t m = 7; m < k; m += 50)
    {
        pr[m] = xr[m];
        pi[m] = xi[m];
    }

    // The prediction: p += conj(tap) x, from bin 1 on.
    auto sumRe = pr, sumIm = pi;
    addEchoTap (tr.data(), ti.data(), er.data(), ei.data(), sumRe.data(), sumIm.data(), k);
    EXPECT_EQ (sumRe[0], pr[0]);
    for (std::size_t m = 1; m < k; ++m)
    {
        ASSERT_EQ (sumRe[m], pr[m] + (tr[m] * er[m] + ti[m] * ei[m])) << m;
        ASSERT_EQ (sumIm[m], pi[m] + (tr[m] * ei[m] - ti[m] * er[m])) << m;
    }

    // The echo taken away, at a weight that leaves bins louder, quieter and
    // at the floor.
    for (const auto amount : { 0.4f, 1.0f, 1.9f })
    {
        std::vector<float> yr (k, -7.0f), yi (k, -7.0f), yp (k, -7.0f);
        subtractEchoes (xr.data(), xi.data(), pr.data(), pi.data(), amount, 0.2f, yr.data(), yi.data(), yp.data(), k);
        EXPECT_EQ (yr[0], -7.0f) << "bin 0 is left alone";
        for (std::size_t m = 1; m < k; ++m)
        {
            float r = 0.0f, i = 0.0f;
            subtractEcho (xr[m], xi[m], pr[m], pi[m], amount, 0.2f, r, i);
            ASSERT_EQ (yr[m], r) << amount << ", bin " << m;
            ASSERT_EQ (yi[m], i) << amount << ", bin " << m;
            ASSERT_EQ (yp[m], r * r + i * i) << amount << ", bin " << m;
        }
    }

    // The late-reverberation gain, from powers with four repeated bins either side.
    constexpr std::size_t reach = 4;
    std::vector<float> now (k + 2 * reach), lag (k + 2 * reach);
    for (std::size_t l = 0; l < k + 2 * reach; ++l)
    {
        now[l] = std::abs (value (random)) + (l % 9 == 0 ? 1e-30f : 0.0f);
        lag[l] = l % 13 == 0 ? 0.0f : 3.0f * std::abs (value (random));
    }
    const auto gains = spectrum (1.0f);
    auto applied = gains;
    applyLateReverbGains (now.data() + reach, lag.data() + reach, k, 0.25f, 0.77f, 0.44f, applied.data());
    for (std::size_t l = 0; l < k; ++l)
    {
        const auto at = l + reach;
        const auto sum = [] (const std::vector<float>& p, std::size_t at) { return (p[at - 1] + p[at]) + p[at + 1]; };
        const auto wide = [&] (const std::vector<float>& p, float three) {
            return (((three + p[at - 2]) + p[at + 2]) + (p[at - 3] + p[at + 3])) + (p[at - 4] + p[at + 4]);
        };
        const auto pn = sum (now, at), pl = sum (lag, at);
        ASSERT_EQ (applied[l], gains[l] * lateReverbGain (pn, pl, wide (now, pn), wide (lag, pl), 0.25f, 0.77f, 0.44f)) << l;
    }
}

namespace
{
using namespace vellora::test;

constexpr double rate = 48000.0;

/** Runs a mono signal through a spectral stage in one block. */
std::vector<float> runStage (const std::vector<float>& x, const SpectralSettings& settings,
                             std::shared_ptr<const vellora::CleanupFeatures> features)
{
    MemorySource source { std::make_shared<const Channels> (Channels { x }) };
    const auto length = (std::int64_t) x.size();
    SpectralStage stage (BlockReader (source), rate, 1, length, std::move (features), settings, false);
    stage.prepare ((std::int32_t) length, false);
    std::vector<float> out (x.size());
    float* pointer = out.data();
    stage.process (0, (std::int32_t) length, &pointer, 1);
    return out;
}

double energyOf (const std::vector<float>& x, std::int64_t from, std::int64_t to)
{
    double sum = 0.0;
    for (auto i = std::max<std::int64_t> (from, 0); i < std::min<std::int64_t> (to, (std::int64_t) x.size()); ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return sum;
}
} // namespace

// The whole de-reverberation of the stage, sample for sample, against the same
// steps written afresh in numpy (tests/data/dereverb-reference.py): the echo
// the learned taps predict taken away at the prediction weight, never louder
// and never under the prediction floor; the late-reverberation gain with the
// room's decay over the 50 ms lag, the over-subtraction and the gain floor;
// both scaled by the tail weight after the words.
// Noise bursts that die away give every case: bins turned down to the floor,
// bins left alone, predictions that would make a bin louder.
TEST (Dereverberation, TheStageGivesWhatTheFormulasGiveInNumpy)
{
    struct Case
    {
        float amount, room;
        bool features;
    };
    const Case cases[] = { { 40.0f, 0.5f, false }, { 40.0f, 0.5f, true }, { 100.0f, 1.2f, true }, { 70.0f, 0.25f, true } };

    constexpr std::int64_t length = 28800;
    std::mt19937 random (12);
    std::normal_distribution<float> gauss (0.0f, 0.2f);
    std::vector<float> x ((size_t) length);
    for (std::int64_t i = 0; i < length; ++i)
    {
        const auto t = std::fmod ((double) i / rate, 0.3);
        x[(size_t) i] = gauss (random) * (float) (t < 0.08 ? 1.0 : std::pow (10.0, -3.0 * (t - 0.08) / 0.3));
    }

    // Taps six times those of spectralFeatures' room echo, large enough for the
    // prediction to overshoot in places.
    auto features = spectralFeatures (length, rate, 1, 1.0f, true);
    for (auto& tap : features->roomEcho[0])
        tap *= 6.0f;
    // Talking in the first 0.1 s and from 0.3 to 0.35 s: the tail weights fall
    // after each, in steps, to 0 before the end.
    const auto frames = (size_t) features->frameCount();
    auto speech = std::make_shared<std::vector<std::uint8_t>> (frames, 0);
    for (size_t k = 0; k < frames; ++k)
        (*speech)[k] = k < 10 || (k >= 30 && k < 35) ? 1 : 0;

    TempFolder folder;
    writeRaw (folder / "input.f32", x);
    writeRaw (folder / "taps.c64", features->roomEcho[0]);
    writeRaw (folder / "speech.u8", *speech);
    const auto script = dataFile ("dereverb-reference.py").loadFileAsString();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.amount << " %, room " << c.room << " s" << (c.features ? ", learned echo" : ""));
        SpectralSettings settings;
        settings.reverbOn = true;
        settings.reverbAmount = c.amount;
        settings.room = c.room;
        settings.speechMask = speech;
        const auto out = runStage (x, settings, c.features ? features : nullptr);

        const auto reference = folder / "reference.f64";
        reference.deleteFile();
        runPython (script, { (folder / "input.f32").getFullPathName(),
                             c.features ? (folder / "taps.c64").getFullPathName() : juce::String ("none"),
                             juce::String (c.amount), juce::String (c.room), c.features ? (folder / "speech.u8").getFullPathName() : juce::String ("none"),
                             juce::String (rate), reference.getFullPathName() });
        juce::MemoryBlock data;
        ASSERT_TRUE (reference.loadFileAsData (data)) << "python3 with numpy is needed (scripts/setup.sh)";
        ASSERT_EQ (data.getSize(), (size_t) length * sizeof (double));
        const auto* expected = static_cast<const double*> (data.getData());

        double worst = 0.0, changed = 0.0, total = 0.0;
        for (std::int64_t i = 0; i < length; ++i)
        {
            worst = std::max (worst, std::abs (out[(size_t) i] - expected[i]));
            changed += std::pow (expected[i] - x[(size_t) i], 2.0);
            total += std::pow ((double) x[(size_t) i], 2.0);
        }
        EXPECT_LT (worst, 1e-5);
        EXPECT_GT (changed, 0.01 * total) << "the reference must change the signal for the comparison to mean something";
    }
}

// Five words of a synthetic voice (a pulse train whose pitch wanders) in a
// room whose reverberation dies away by 60 dB in 0.5 s (a tail of sparse
// random reflections, its energy a quarter of the direct sound's), through
// the clean-up pass and the stage as the chain runs them, the words marked as
// speech. After each word the tail goes down by about the gain floor the
// amount sets (7.2 dB at 40 %, 18 dB at 100 %); over the words the sound keeps
// the direct sound's energy, less what the late-reverberation gain takes off
// any steady sound, within 1 dB.
TEST (Dereverberation, TheTailAfterEachWordGoesDownAndTheWordsStay)
{
    constexpr double room = 0.5, wordSeconds = 0.4, gapSeconds = 0.8, leadSeconds = 0.5;
    constexpr int words = 5;
    const auto at = [] (double seconds) { return (std::int64_t) std::lround (seconds * rate); };
    const auto wordStart = [&] (int w) { return at (leadSeconds + w * (wordSeconds + gapSeconds)); };
    const auto wordEnd = [&] (int w) { return wordStart (w) + at (wordSeconds); };
    const auto length = wordStart (words);

    std::vector<float> dry ((size_t) length, 0.0f);
    for (int w = 0; w < words; ++w)
    {
        const auto word = syntheticVowel (rate, 110.0 + 10.0 * w, { 700.0, 1220.0, 2600.0, 3500.0 }, wordSeconds, 0.2, (unsigned) (w + 1));
        std::copy (word.begin(), word.end(), dry.begin() + wordStart (w));
    }

    // One reflection of random sign and place in every half millisecond from
    // 5 ms on, the envelope falling 60 dB in `room` seconds; summed over the
    // reflections the envelope's squares make 1 / 4.
    std::mt19937 random (4);
    std::uniform_int_distribution<int> place (0, 23);
    std::vector<std::pair<std::int64_t, float>> reflections;
    double tailEnergy = 0.0;
    for (auto cell = at (0.005); cell < at (room); cell += 24)
    {
        const auto delay = cell + place (random);
        const auto envelope = std::pow (10.0, -3.0 * (double) delay / (room * rate));
        reflections.emplace_back (delay, (float) ((random() % 2 == 0 ? 1.0 : -1.0) * envelope));
        tailEnergy += envelope * envelope;
    }
    const auto scale = (float) std::sqrt (0.25 / tailEnergy);
    auto wet = dry;
    for (const auto& [delay, gain] : reflections)
        for (std::int64_t i = 0; i + delay < length; ++i)
            wet[(size_t) (i + delay)] += scale * gain * dry[(size_t) i];

    const MemoryRecording recording { { wet } };
    const auto features = cleanupFeaturesOf (recording, rate);
    ASSERT_NE (features, nullptr);
    ASSERT_FALSE (features->roomEcho.empty());
    auto speech = std::make_shared<std::vector<std::uint8_t>> ((size_t) features->frameCount(), 0);
    for (int w = 0; w < words; ++w)
        for (auto k = wordStart (w) / 480; k < (wordEnd (w) + 479) / 480; ++k)
            (*speech)[(size_t) k] = 1;

    for (const auto amount : { 40.0f, 100.0f })
    {
        SCOPED_TRACE (testing::Message() << amount << " %");
        SpectralSettings settings;
        settings.reverbOn = true;
        settings.reverbAmount = amount;
        settings.room = (float) room;
        settings.speechMask = speech;
        const auto out = runStage (wet, settings, features);

        // The gain floor the amount sets, and what the late-reverberation
        // gain takes off a steady sound, 1 - 0.5 x (1.5 u + 0.5) x D in power
        // with D = 10^(-6 x 0.0533 / 0.5) = 0.229: 0.58 dB at 40 %, 1.13 dB at 100 %.
        const auto u = amount / 100.0;
        const auto floorDb = 18.0 * u;
        const auto steadyDb = 10.0 * std::log10 (1.0 - 0.5 * (1.5 * u + 0.5) * 0.229);
        for (int w = 0; w < words; ++w)
        {
            SCOPED_TRACE (testing::Message() << "word " << w + 1);
            // From 50 ms after the word, when no frame holds it any more, to
            // 350 ms, while the tail weight is still 1. The floor is reached
            // where the energy falls as the room's does; where a bin's energy
            // stands out of that fall it is turned down less.
            const auto tailFrom = wordEnd (w) + at (0.05), tailTo = wordEnd (w) + at (0.35);
            const auto tailDropDb = -10.0 * std::log10 (energyOf (out, tailFrom, tailTo) / energyOf (wet, tailFrom, tailTo));
            EXPECT_GT (tailDropDb, 0.6 * floorDb);
            EXPECT_LT (tailDropDb, 1.4 * floorDb);
            const auto wordDb = 10.0 * std::log10 (energyOf (out, wordStart (w), wordEnd (w)) / energyOf (dry, wordStart (w), wordEnd (w)));
            EXPECT_NEAR (wordDb, steadyDb, 1.0);
        }
    }
}
