/*
 * Checks the hum removal stage. The stage works only when the settings are on, at least one
 * harmonic is chosen, the mains frequency equals the track's fundamental, and the track has
 * harmonics and more than one frame; otherwise its output is the input bit for bit. A hand-made
 * constant track lets each test predict the hum sample by sample, and pulls of several block sizes
 * check that the result does not depend on the block. The last test runs a real 60 Hz recording
 * through level analysis, pause finding, hum scanning and tracking, then the full render chain,
 * and has numpy measure what hum is left.
 */
#include "RenderTestSupport.h"

#include "analysis/AutoThreshold.h"
#include "analysis/HumFinding.h"
#include "analysis/LevelAnalyzer.h"
#include "render/HumRemovalStage.h"
#include "render/RenderChain.h"
#include "support/ReferenceTools.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace vellora::test;

namespace
{
constexpr double twoPi = 6.283185307179586;
// Sample rate of the hand-made track; trackHumAt and the silence test's expected output assume it.
constexpr double rate = 1000.0;

/** A hand-made track at 1 kHz: `channels` channels, 16 harmonics of 50 Hz
    (only those below 450 Hz would be tracked, but the stage takes what the
    track holds), each of a constant value, so that harmonic h of channel c
    reads 2 |V| cos (w_h n + arg V) everywhere.
*/
std::shared_ptr<const vellora::HumTrack> constantTrack (int channels, int harmonics = 16, double fundamentalHz = 50.0)
{
    auto track = std::make_shared<vellora::HumTrack>();
    track->sampleRate = rate;
    track->fundamentalHz = fundamentalHz;
    track->hop = 100;
    track->channels = channels;
    track->harmonics = harmonics;
    // 400 frames at a hop of 100 cover 40000 samples, far more than the 5000 the longest test
    // pulls.
    track->frameCount = 400;
    for (int c = 0; c < channels; ++c)
        for (int h = 1; h <= harmonics; ++h)
            track->values.insert (track->values.end(), 400, std::complex<float> (std::polar (0.01 / h * (c + 1), 0.3 * h + c)));
    for (int h = 1; h <= harmonics; ++h)
        for (int n = 0; n < 100; ++n)
            track->kernel.push_back (std::polar (1.0, n * twoPi * h * fundamentalHz / rate));
    return track;
}

/** What the constant track holds for channel c, harmonics [first, last], at position n. */
double trackHumAt (int c, int first, int last, std::int64_t n)
{
    // Sums 2 |V| cos (...) with the same magnitudes and phases constantTrack stores, at a fixed 50
    // Hz. An empty range (first > last) gives 0.
    double sum = 0.0;
    for (int h = first; h <= last; ++h)
        sum += 0.02 / h * (c + 1) * std::cos (twoPi * h * 50.0 * (double) n / rate + 0.3 * h + c);
    return sum;
}

// Only on, mainsHz and harmonics are set; every other field keeps its default.
HumSettings humSettings (int harmonics, double mainsHz = 50.0)
{
    HumSettings s;
    s.on = true;
    s.mainsHz = mainsHz;
    s.harmonics = harmonics;
    return s;
}

/** The stage's output for the whole audio, pulled in blocks of `block`. */
Channels runStage (HumRemovalStage& stage, std::int64_t length, int channels, std::int32_t block)
{
    // Filled with -7 so that any sample the stage fails to write stands out against the expected
    // values.
    Channels out ((std::size_t) channels, std::vector<float> ((std::size_t) length, -7.0f));
    std::vector<float*> pointers ((std::size_t) channels);
    for (std::int64_t at = 0; at < length; at += block)
    {
        // The last pull is shortened to what is left of the audio.
        const auto n = (std::int32_t) std::min<std::int64_t> (block, length - at);
        for (int c = 0; c < channels; ++c)
            pointers[(std::size_t) c] = out[(std::size_t) c].data() + at;
        stage.process (at, n, pointers.data(), channels);
    }
    return out;
}
} // namespace

//==============================================================================
TEST (HumRemovalStage, WorksOnlyWithATrackForExactlyTheChosenMains)
{
    const auto audio = randomAudio (2, 3000, 7);
    MemorySource source { audio };
    struct Case
    {
        const char* what;
        HumSettings settings;
        std::shared_ptr<const vellora::HumTrack> track;
        bool active;
    };
    auto off = humSettings (4);
    off.on = false;
    // A copy whose values still hold 400 frames but whose frame count says 1.
    auto oneFrame = std::make_shared<vellora::HumTrack> (*constantTrack (1));
    oneFrame->frameCount = 1;
    // Only the first case is active. A 60 Hz setting over a 50 Hz track stays off, and NaN mains
    // over a NaN track also stays off, because NaN never equals NaN.
    const std::vector<Case> cases {
        { "50 Hz over a 50 Hz track", humSettings (4), constantTrack (1), true },
        { "switched to 60 Hz: waits for its track", humSettings (4, 60.0), constantTrack (1), false },
        { "no track", humSettings (4), nullptr, false },
        { "off", off, constantTrack (1), false },
        { "no harmonic chosen", humSettings (0), constantTrack (1), false },
        { "a track without harmonics", humSettings (4), constantTrack (1, 0), false },
        { "a track of one frame", humSettings (4), oneFrame, false },
        { "NaN mains over a NaN track", humSettings (4, std::nan ("")), constantTrack (1, 16, std::nan ("")), false },
    };
    for (const auto& c : cases)
    {
        HumRemovalStage stage (BlockReader (source), c.track, c.settings, 2, 3000);
        EXPECT_EQ (stage.isActive(), c.active) << c.what;
        // The static test must agree with isActive in every case.
        EXPECT_EQ (HumRemovalStage::removesHum (c.settings, c.track.get()), c.active) << c.what;
        if (! c.active)
        {
            // prepare is never called here. memcmp demands identical bits, so even a rounding or a
            // sign of zero would fail.
            const auto out = runStage (stage, 3000, 2, 512);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (0, std::memcmp (out[(std::size_t) ch].data(), (*audio)[(std::size_t) ch].data(), 3000 * sizeof (float)))
                    << c.what << ", channel " << ch;
        }
    }
}

TEST (HumRemovalStage, TakesOffTheChosenHarmonicsOfEachChannel)
{
    // The input is the track's whole hum (16 harmonics) in each channel of a
    // stereo recording; removing 4 must leave harmonics 5 to 16.
    constexpr std::int64_t length = 5000;
    struct Case
    {
        const char* what;
        int trackChannels, harmonics;
        std::int32_t block;
    };
    // Blocks of 7 force many short pulls. The mono case applies channel 0's hum to both outputs.
    // Asking for 40 harmonics removes only the 16 the track holds.
    for (const auto c : { Case { "4 of 16, stereo track", 2, 4, 512 }, Case { "all 16 in blocks of 7", 2, 16, 7 },
                          Case { "a mono track on stereo", 1, 4, 4096 }, Case { "more than the track holds", 2, 40, 1000 } })
    {
        auto audio = std::make_shared<Channels> (2, std::vector<float> ((std::size_t) length));
        for (int ch = 0; ch < 2; ++ch)
            for (std::int64_t n = 0; n < length; ++n)
                (*audio)[(std::size_t) ch][(std::size_t) n] = (float) trackHumAt (std::min (ch, c.trackChannels - 1), 1, 16, n);
        MemorySource source { audio };
        HumRemovalStage stage (BlockReader (source), constantTrack (c.trackChannels), humSettings (c.harmonics), 2, length);
        // Prepared for the same block size the pulls then use.
        stage.prepare (c.block);
        const auto out = runStage (stage, length, 2, c.block);
        // With 40 asked, removed is 16, so the expected remainder is trackHumAt (..., 17, 16, n),
        // an empty sum of 0.
        const auto removed = std::min (c.harmonics, 16);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto trackChannel = std::min (ch, c.trackChannels - 1);
            for (std::int64_t n = 0; n < length; ++n)
                ASSERT_NEAR (out[(std::size_t) ch][(std::size_t) n], trackHumAt (trackChannel, removed + 1, 16, n), 2e-6)
                    << c.what << ", channel " << ch << ", sample " << n;
        }
    }
}

TEST (HumRemovalStage, DigitalSilenceStaysExactlySilent)
{
    // Noise with stretches of exact zeros: inside a stretch (more than 32
    // zeros before a sample and 32 after it) the output is exactly 0; the
    // first 32 and the last 32 zeros of a stretch carry the negated model,
    // and so does the sound around them. Before the recording's start and
    // after its end count as zeros.
    constexpr std::int64_t length = 3000;
    struct Stretch { std::int64_t start, end; };
    // Stretch lengths are 100 at the start, 300, 64, 66, and 100 at the end, chosen to fall around
    // the 32-zero margins on each side.
    const Stretch stretches[] = { { 0, 100 }, { 700, 1000 }, { 1500, 1564 }, { 2000, 2066 }, { 2900, 3000 } };
    auto audio = std::make_shared<Channels> (1, std::vector<float> ((std::size_t) length));
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (std::int64_t n = 0; n < length; ++n)
    {
        const bool zero = std::any_of (std::begin (stretches), std::end (stretches), [n] (Stretch s) { return n >= s.start && n < s.end; });
        (*audio)[0][(std::size_t) n] = zero ? 0.0f : noise (random);
    }
    // p counts as silent when it lies in a stretch with at least 32 zeros before it (p >= before +
    // 32) and at least 32 after it (p <= after - 33). For 1500 to 1564 that needs p >= 1532 and p
    // <= 1531, so no sample qualifies.
    const auto silent = [&] (std::int64_t p)
    {
        for (const auto s : stretches)
        {
            const auto before = s.start == 0 ? std::int64_t (-32) : s.start; // zeros before the start count
            const auto after = s.end == length ? length + 32 : s.end;
            if (p >= before + 32 && p <= after - 33 && p >= s.start && p < s.end)
                return true;
        }
        return false;
    };

    // Block sizes straddle the 32-sample margin, so silence has to be detected across block
    // boundaries.
    for (const std::int32_t block : { 1, 5, 32, 33, 100, 4096 })
    {
        MemorySource source { audio };
        HumRemovalStage stage (BlockReader (source), constantTrack (1), humSettings (16), 1, length);
        stage.prepare (block);
        const auto out = runStage (stage, length, 1, block);
        for (std::int64_t n = 0; n < length; ++n)
        {
            const auto in = (double) (*audio)[0][(std::size_t) n];
            if (silent (n))
                ASSERT_EQ (out[0][(std::size_t) n], 0.0f) << "block " << block << ", sample " << n;
            else
                ASSERT_NEAR (out[0][(std::size_t) n], in - trackHumAt (0, 1, 16, n), 2e-6) << "block " << block << ", sample " << n;
        }
    }

    // The stretches the rule makes: the first and last 32 zeros are not silence.
    EXPECT_FALSE (silent (700 + 31));
    // 700 + 32 is the first sample of the 300-zero stretch with 32 zeros before it.
    EXPECT_TRUE (silent (700 + 32));
    EXPECT_TRUE (silent (1000 - 33));
    EXPECT_FALSE (silent (1000 - 32));
    // Sample 0 counts as silent because the 32 positions before the recording count as zeros.
    EXPECT_TRUE (silent (0));
    EXPECT_FALSE (silent (1500 + 32)); // 64 zeros: never silence
    EXPECT_TRUE (silent (2000 + 33));  // 66 zeros: two samples of it
}

// Equality compares the tone lists element by element with ==. Lists of different lengths are
// unequal, and a NaN anywhere makes settings unequal even to themselves.
TEST (HumSettings, ANaNNeverEqualsItself)
{
    HumSettings a = humSettings (4);
    a.otherToneHz = { 440.0, 610.0 };
    auto b = a;
    EXPECT_EQ (a, b);
    b.otherToneHz = { 440.0 };
    EXPECT_NE (a, b);
    a.otherToneHz = { std::nan ("") };
    EXPECT_NE (a, a);
    auto c = humSettings (4, std::nan (""));
    EXPECT_NE (c, c);
}

//==============================================================================
TEST (HumRemovalChain, TheSixtyHertzRecordingLosesItsHumUnderTheWordsToo)
{
    // The hum recording is the clean speech and the hum mixed at half each:
    // the chain's output minus half the speech is what is left of the hum.
    auto readMono = [] (const char* name)
    {
        auto reader = openWav (dataFile (name));
        std::vector<float> samples;
        // An unreadable file gives an empty vector, which the ASSERT_FALSE below turns into a test
        // failure.
        if (reader == nullptr)
            return samples;
        samples.resize ((std::size_t) reader->lengthInSamples);
        float* channel = samples.data();
        reader->read (&channel, 1, 0, (int) reader->lengthInSamples);
        return samples;
    };
    const auto hummed = readMono ("speech-hum60-48k-mono.wav");
    const auto clean = readMono ("speech-48k-mono.wav");
    ASSERT_FALSE (hummed.empty());
    ASSERT_EQ (hummed.size(), clean.size());
    const auto length = (std::int64_t) hummed.size();
    const double fs = 48000.0;

    // The first analysis's pauses, the finding and the track, as the jobs make them.
    vellora::LevelAnalyzer levels;
    levels.prepare (fs, 1, 80.0f);
    const float* input = hummed.data();
    levels.process (&input, 1, (int) length);
    levels.finish();
    // Pauses come from the level blocks with a threshold picked from their percentiles, as the
    // analysis jobs do it.
    const auto pauses = vellora::collectHumPauses (levels.levels, levels.blockSize,
                                                   pickThresholdFromPercentiles (levels.levels), length, fs);
    auto audio = std::make_shared<Channels> (Channels { hummed });
    MemorySource source { audio };
    // Positions past the end read as zeros.
    const vellora::MonoReader mono = [&] (std::int64_t start, std::int32_t count, float* out)
    {
        for (std::int32_t j = 0; j < count; ++j)
            out[j] = start + j < length ? hummed[(std::size_t) (start + j)] : 0.0f;
    };
    // The stop callback always answers no, so the scan always runs to the end.
    const auto finding = vellora::scanHum (vellora::buildHumScan (mono, length, fs, pauses, [] { return false; }));
    const vellora::RecordingReader reader = std::ref (source);
    const auto track = std::make_shared<const vellora::HumTrack> (
        vellora::trackHum (reader, 1, length, fs, finding.fundamentalHz, pauses, [] { return false; }));

    HumSettings hum;
    hum.on = true;
    // Mains is set to the found fundamental itself, so the track matches the setting exactly and
    // the stage can be active.
    hum.mainsHz = finding.fundamentalHz;
    hum.harmonics = 4;
    auto settings = RenderSettings::fromHumSettings (hum);
    // humActive is asserted only after the track is attached.
    settings.humTrack = track;
    ASSERT_TRUE (settings.humActive());

    RenderChain chain (BlockReader (source), fs, 1, length, settings, listenNone);
    chain.prepare (4096);
    std::vector<float> residual ((std::size_t) length);
    for (std::int64_t at = 0; at < length; at += 4096)
    {
        const auto n = (std::int32_t) std::min<std::int64_t> (4096, length - at);
        float* out = residual.data() + at;
        chain.read (at, n, &out, 1);
    }
    // The mix is half speech and half hum, so removing half the speech leaves only what remains of
    // the hum.
    for (std::int64_t n = 0; n < length; ++n)
        residual[(std::size_t) n] -= 0.5f * clean[(std::size_t) n];

    // numpy: each harmonic's level over the whole file and over the words
    // alone (outside the pauses), against the hum's own 0.0005.
    TempFolder folder;
    writeRaw (folder / "residual.f32", residual);
    // Arguments: the residual file, the fundamental to six decimals, then each pause as a start
    // and an end.
    juce::StringArray arguments { (folder / "residual.f32").getFullPathName(), juce::String (finding.fundamentalHz, 6) };
    for (const auto& p : pauses)
    {
        arguments.add (juce::String (p.start));
        arguments.add (juce::String (p.end));
    }
    // For the whole file, and then with the pauses gated out, this prints each of the first four
    // harmonics' amplitude in dB as 2 |sum (gate r e^(-i w n))| / sum (gate). The 1e-30 keeps the
    // log finite for a zero sum. The first four numbers are the whole file and the next four are
    // the words.
    const auto levelsDb = numbersIn (runPython (R"(
import sys
import numpy as np
r = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
f0 = float(sys.argv[2])
words = np.ones_like(r)
pairs = [int(v) for v in sys.argv[3:]]
for s, e in zip(pairs[0::2], pairs[1::2]):
    words[s:e] = 0.0
n = np.arange(len(r))
out = []
for gate in (np.ones_like(r), words):
    for h in (1, 2, 3, 4):
        out.append(20 * np.log10(2 * abs(np.sum(gate * r * np.exp(-2j * np.pi * h * f0 * n / 48000.0))) / gate.sum() + 1e-30))
print(*out)
)", arguments));
    // Fewer than 8 numbers means the script did not run or printed nothing.
    ASSERT_EQ (levelsDb.size(), 8u) << "numpy is needed (scripts/setup.sh)";
    // 20 log10 (0.0005) is about -66 dB, so each harmonic must fall below about -96 dB.
    const auto humDb = 20.0 * std::log10 (0.0005);
    for (std::size_t h = 0; h < 4; ++h)
    {
        EXPECT_LT (levelsDb[h], humDb - 30.0) << "harmonic " << h + 1 << " over the file";
        EXPECT_LT (levelsDb[4 + h], humDb - 30.0) << "harmonic " << h + 1 << " under the words";
    }
}
