/*
 * Checks the third-octave level measure and the voice shape worked out from it. thirdOctaveLevels
 * is compared band by band with a numpy script run as a child process on the same spectrum, and
 * also checked for the fixed -200 dB reading it gives spectra it cannot use.
 * compareWithReferenceSpectrum is then fed features whose speech spectrum is built from chosen
 * band levels, so each expected gain follows from a known offset against the reference speech
 * curve. Recommended settings derive the gains from that offset, while settings marked Manual take
 * them slot by slot from Values and are held to fixed limits.
 */
#include "VoiceToolsTestSupport.h"

#include "render/VoiceShape.h"
#include "support/ReferenceTools.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace vellora::test;

namespace
{
// Moves every band by the same number of dB, so a voice 40 dB above the reference curve keeps its
// shape and should need no correction.
ThirdOctaveArray shifted (const ThirdOctaveArray& levels, float by)
{
    auto out = levels;
    for (auto& v : out)
        v += by;
    return out;
}

// Fills the three settings fields from its arguments in order; every other field stays as
// default-constructed.
CleanToolSettings recommended (float amount, float body = 0.0f, float presence = 0.0f)
{
    CleanToolSettings block;
    block.A = amount;
    block.B = body;
    block.C = presence;
    return block;
}
} // namespace

// The band sums of a white-noise periodogram, worked out by numpy from the
// band edges, at a rate and size where every band holds bins and at one
// where the low bands hold none.
TEST (ThirdOctaveLevels, WhiteNoiseMatchesNumpyBandSums)
{
    // At 48 kHz with 2048 points every band holds bins, while at 8 kHz with 256 points the bins
    // are 31.25 Hz apart, so the 50 Hz band (about 44.5 to 56.1 Hz) holds none and the bands above
    // 4 kHz lie past the last bin.
    for (const auto& [rate, size] : std::vector<std::pair<double, int>> { { 48000.0, 2048 }, { 8000.0, 256 }, { 96000.0, 4096 } })
    {
        // A fixed seed keeps the spectrum, and so the reference numbers, the same on every run;
        // each bin of a white-noise periodogram is exponentially distributed.
        std::mt19937 random (7);
        std::exponential_distribution<float> periodogram (1.0f);
        // One-sided spectrum of size / 2 + 1 bins, from 0 Hz up to half the rate: 1025 bins for
        // 2048 points.
        std::vector<float> spectrum ((size_t) size / 2 + 1);
        for (auto& p : spectrum)
            p = 1e-4f * periodogram (random);

        TempFolder temp;
        const auto file = temp / "spectrum.f32";
        // The spectrum goes to the script as raw float32, so both sides start from the very same
        // values.
        writeRaw (file, spectrum);

        // The script sums bins 1 and up whose frequency lies in [c / 2^(1/6), c * 2^(1/6)); a band
        // with no bin takes its nearest bin, held to 1..len-1, scaled by band width over bin
        // width. At 8 kHz and 256 points the 50 Hz band uses bin floor(1.6 + 0.5) = 2 times 11.58
        // / 31.25, and the 16 kHz band's bin 512 is held to 128. Adding 1e-20 keeps the log
        // finite.
        const auto reference = numbersIn (runPython (R"(
import sys, numpy as np
p = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
rate, size = float(sys.argv[2]), int(sys.argv[3])
centres = [50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000, 2500,
           3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000]
hz = np.arange(len(p)) * rate / size
out = []
for c in centres:
    lo, hi = c / 2 ** (1 / 6), c * 2 ** (1 / 6)
    inside = (hz >= lo) & (hz < hi) & (np.arange(len(p)) >= 1)
    if inside.any():
        power = p[inside].sum()
    else:
        b = min(max(int(np.floor(size * c / rate + 0.5)), 1), len(p) - 1)
        power = p[b] * (hi - lo) / (rate / size)
    out.append(10 * np.log10(power + 1e-20))
print(" ".join("%.6f" % v for v in out))
)", { file.getFullPathName(), juce::String (rate), juce::String (size) }));

        // A list of the wrong length means the script did not run, so the message points at the
        // setup rather than at the levels.
        ASSERT_EQ (reference.size(), (size_t) numThirdOctaves) << "python3 with numpy is needed (scripts/setup.sh)";
        const auto levels = thirdOctaveLevels (spectrum, rate, size);
        for (int i = 0; i < numThirdOctaves; ++i)
            EXPECT_NEAR (levels[(size_t) i], reference[(size_t) i], 1e-3) << rate << " Hz, band " << thirdOctaveCentres[(size_t) i];
    }
}

TEST (ThirdOctaveLevels, SilenceAndUnusableSpectraReadMinus200)
{
    // None of these spectra gives usable power: all zeros, fewer bins than the size implies, no
    // bins, or a rate or size of zero. Every band must read -200 dB, the 10 * log10(1e-20) that
    // the numpy reference gives an empty band.
    const std::vector<std::tuple<const char*, std::vector<float>, double, int>> cases {
        { "all zero", std::vector<float> (1025, 0.0f), 48000.0, 2048 },
        { "three bins", std::vector<float> (3, 1.0f), 48000.0, 2048 },
        { "empty", {}, 48000.0, 2048 },
        { "rate 0", std::vector<float> (1025, 1.0f), 0.0, 2048 },
        { "size 0", std::vector<float> (1025, 1.0f), 48000.0, 0 },
    };
    for (const auto& [name, spectrum, rate, size] : cases)
        for (const auto level : thirdOctaveLevels (spectrum, rate, size))
            EXPECT_EQ (level, -200.0f) << name;
}

TEST (VoiceShape, RecommendedCurveCases)
{
    // The two rows of the reference speech curve; the pitch cases below show false is the row for
    // lower voices and true the one for higher voices.
    const auto& lower = referenceSpeechCurve (false);
    const auto& higher = referenceSpeechCurve (true);

    // A voice already of the reference shape (40 dB up) needs nothing but the high-pass.
    auto onShape = plainFeatures (120.0f);
    onShape->speechPower = spectrumWithBandLevels (shifted (lower, 40.0f));

    // The same voice with the 8 kHz band 6 dB proud: the correction there
    // is -6 dB, smoothed twice by 1-2-1 into -6 x (1, 4, 6, 4, 1) / 16.
    auto proud = plainFeatures (120.0f);
    auto proudLevels = shifted (lower, 40.0f);
    // Band 22 is 8 kHz; a 6 dB spike smoothed twice by 1-2-1 leaves -2.25 dB there, -1.5 dB one
    // band away and -0.375 dB two bands away.
    proudLevels[22] += 6.0f;
    proud->speechPower = spectrumWithBandLevels (proudLevels);

    // 30 dB proud: the middle of the smoothed cut passes -8 dB and stops there.
    auto veryProud = plainFeatures (120.0f);
    auto veryProudLevels = shifted (lower, 40.0f);
    // Unheld, the middle would be -30 x 6 / 16 = -11.25 dB; it stops at -8 while the neighbours
    // keep -7.5 and -1.875 dB.
    veryProudLevels[22] += 30.0f;
    veryProud->speechPower = spectrumWithBandLevels (veryProudLevels);

    // A dip of 6 dB at 1 kHz asks for a boost, unless the room noise stands
    // within 12 dB of the voice there.
    auto dip = plainFeatures (120.0f);
    auto dipLevels = shifted (lower, 40.0f);
    // Band 13 is 1 kHz.
    dipLevels[13] -= 6.0f;
    dip->speechPower = spectrumWithBandLevels (dipLevels);
    auto noisyDip = std::make_shared<vellora::CleanupFeatures> (*dip);
    // Noise 10 dB under the voice in every band falls inside the 12 dB margin, so the boost at the
    // dip is withheld.
    noisyDip->noisePower = { spectrumWithBandLevels (shifted (dipLevels, -10.0f)) };

    auto onHigherShape = plainFeatures (160.0f);
    onHigherShape->speechPower = spectrumWithBandLevels (shifted (higher, 40.0f));
    // A pitch of 160 Hz takes the higher row with a 100 Hz high-pass; 159.9 Hz and an unknown
    // pitch of 0 take the lower row with 70 Hz.
    auto justUnder160 = plainFeatures (159.9f);
    justUnder160->speechPower = spectrumWithBandLevels (shifted (lower, 40.0f));
    auto unknownPitch = plainFeatures (0.0f);
    unknownPitch->speechPower = spectrumWithBandLevels (shifted (lower, 40.0f));

    struct Case
    {
        const char* name;
        std::shared_ptr<const vellora::CleanupFeatures> features;
        CleanToolSettings block;
        float highPassHz;
        std::function<float (int)> gain; // expected gain of band i
        bool on;
    };

    const auto zero = [] (int) { return 0.0f; };
    // Expected gains of a spike at band 22 spread by the 1-4-6-4-1 kernel over 16 and scaled by
    // the amount as a fraction; bands more than two away expect 0.
    const auto smoothedSpike = [] (float spike, float amount) {
        return [=] (int i) {
            static constexpr float weights[] = { 1, 4, 6, 4, 1 };
            const int d = i - 22;
            return d >= -2 && d <= 2 ? amount * spike * weights[d + 2] / 16.0f : 0.0f;
        };
    };
    // Expected gain of the body setting alone: a Gaussian in octaves around 250 Hz with a 0.7
    // octave spread, so body 3 gives 3 dB at 250 Hz and 3 x exp(-1.02), about 1.08 dB, at 500 Hz.
    const auto bodyOnly = [] (float body) {
        return [=] (int i) {
            const double b = std::log2 (thirdOctaveCentres[(size_t) i] / 250.0) / 0.7;
            return (float) (body * std::exp (-0.5 * b * b));
        };
    };

    // Without features, with an empty speech spectrum or at amount 0 the shape stays off; a body
    // setting alone still turns it on.
    const std::vector<Case> cases {
        { "no features", nullptr, recommended (70.0f), 0.0f, zero, false },
        { "no features, body 3", nullptr, recommended (70.0f, 3.0f), 0.0f, bodyOnly (3.0f), true },
        { "empty speech spectrum", plainFeatures(), recommended (70.0f), 0.0f, zero, false },
        { "amount 0", proud, recommended (0.0f), 0.0f, zero, false },
        { "on the reference shape", onShape, recommended (100.0f), 70.0f, zero, true },
        { "unknown pitch takes the lower row", unknownPitch, recommended (100.0f), 70.0f, zero, true },
        { "pitch 160 takes the higher row", onHigherShape, recommended (100.0f), 100.0f, zero, true },
        { "pitch 159.9 takes the lower row", justUnder160, recommended (100.0f), 70.0f, zero, true },
        { "one band 6 dB proud", proud, recommended (100.0f), 70.0f, smoothedSpike (-6.0f, 1.0f), true },
        { "one band 6 dB proud at half amount", proud, recommended (50.0f), 70.0f, smoothedSpike (-6.0f, 0.5f), true },
        { "a band 30 dB proud stops at -8", veryProud, recommended (100.0f), 70.0f,
          [&] (int i) { return i == 22 ? -8.0f : smoothedSpike (-30.0f, 1.0f) (i); }, true },
    };

    for (const auto& c : cases)
    {
        // Every band is checked to within 0.02 dB, so a correction that spreads beyond two
        // neighbours fails.
        const auto shape = compareWithReferenceSpectrum (c.features.get(), c.block);
        EXPECT_EQ (shape.highPassHz, c.highPassHz) << c.name;
        EXPECT_EQ (shape.on, c.on) << c.name;
        for (int i = 0; i < numThirdOctaves; ++i)
            EXPECT_NEAR (shape.gainsDb[(size_t) i], c.gain (i), 0.02) << c.name << ", band " << i;
    }

    // The boost at the dip, with and without the noise close beneath it.
    const auto clear = compareWithReferenceSpectrum (dip.get(), recommended (100.0f));
    const auto noisy = compareWithReferenceSpectrum (noisyDip.get(), recommended (100.0f));
    // The clear voice must get more than 1.5 dB at the dip and report 1 kHz as its biggest boost.
    EXPECT_GT (clear.gainsDb[13], 1.5f);
    EXPECT_EQ (clear.biggestBoostHz, 1000.0f);
    EXPECT_LE (noisy.biggestBoostDb, 0.5f); // only what smoothing carries over from the neighbours' level match

    // Presence reaches its full value from 6 kHz up and nothing under 1.5 kHz.
    const auto presence = compareWithReferenceSpectrum (nullptr, recommended (70.0f, 0.0f, 4.0f));
    EXPECT_FLOAT_EQ (presence.gainsDb[21], 4.0f);
    EXPECT_FLOAT_EQ (presence.gainsDb[25], 4.0f);
    EXPECT_EQ (presence.gainsDb[14], 0.0f);
    EXPECT_GT (presence.gainsDb[15], 0.0f);
    // Bands 21 to 25 tie at 4 dB and the lowest of them is reported.
    EXPECT_EQ (presence.biggestBoostHz, 6300.0f); // the lower band wins the tie
    // Body and Presence beyond 12 dB are held at 12.
    EXPECT_NEAR (compareWithReferenceSpectrum (nullptr, recommended (70.0f, 40.0f)).gainsDb[7], 12.0f, 1e-5f);
}

TEST (VoiceShape, SetByHand)
{
    struct Case
    {
        const char* name;
        int slot;
        float value;
        float highPassHz;
        int band;
        float gain;
        bool on;
    };

    // Slot 26 sets the high-pass corner, held between 20 and 400 Hz and off below 20; the other
    // slots here set the gain of the band of the same index, held within 18 dB either way. The
    // cases expect the shape off at exactly 0.05 dB either way and on at -0.06 dB.
    const std::vector<Case> cases {
        { "corner 19.9 Hz is no high-pass", 26, 19.9f, 0.0f, 0, 0.0f, false },
        { "corner 20 Hz", 26, 20.0f, 20.0f, 0, 0.0f, true },
        { "corner 1000 Hz stops at 400", 26, 1000.0f, 400.0f, 0, 0.0f, true },
        { "gain -30 dB stops at -18", 3, -30.0f, 0.0f, 3, -18.0f, true },
        { "gain +25 dB stops at +18", 12, 25.0f, 0.0f, 12, 18.0f, true },
        { "gain of exactly +0.05 dB is off", 5, 0.05f, 0.0f, 5, 0.05f, false },
        { "gain of exactly -0.05 dB is off", 5, -0.05f, 0.0f, 5, -0.05f, false },
        { "gain of -0.06 dB is on", 5, -0.06f, 0.0f, 5, -0.06f, true },
    };

    for (const auto& c : cases)
    {
        CleanToolSettings block;
        block.Manual = true;
        block.B = 6.0f; // Body and Presence do not apply by hand
        block.C = 6.0f;
        block.Values[(size_t) c.slot] = c.value;
        const auto shape = compareWithReferenceSpectrum (nullptr, block);
        EXPECT_EQ (shape.highPassHz, c.highPassHz) << c.name;
        EXPECT_EQ (shape.gainsDb[(size_t) c.band], c.gain) << c.name;
        EXPECT_EQ (shape.on, c.on) << c.name;
    }

    // The summary: the deepest cut and biggest boost, the lower band on a tie.
    CleanToolSettings block;
    block.Manual = true;
    // Cuts of -4 dB at bands 2 (80 Hz) and 9 (400 Hz) and boosts of 3 dB at bands 20 (5 kHz) and
    // 24 (12.5 kHz): each pair ties, so the lower band of each is reported.
    block.Values[2] = -4.0f;
    block.Values[9] = -4.0f;
    block.Values[20] = 3.0f;
    block.Values[24] = 3.0f;
    const auto shape = compareWithReferenceSpectrum (nullptr, block);
    EXPECT_EQ (shape.deepestCutHz, 80.0f);
    EXPECT_EQ (shape.deepestCutDb, -4.0f);
    EXPECT_EQ (shape.biggestBoostHz, 5000.0f);
    EXPECT_EQ (shape.biggestBoostDb, 3.0f);
}
