// The levels above the Above frequency: the same as the level analysis' band
// above 4.5 kHz where they overlap, and as scipy's Butterworth high-pass
// elsewhere.

#include "ClickTestSupport.h"
#include "analysis/LevelAnalyzer.h"
#include "analysis/SibilanceFeatures.h"
#include "support/ReferenceTools.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vellora;
using namespace vellora::test;

namespace
{
/** The level analysis of audio in memory, fed as the first analysis feeds it. */
LevelAnalyzer analyse (const Audio& audio, double rate)
{
    LevelAnalyzer analyser;
    analyser.prepare (rate, (int) audio.size(), 80.0f);
    std::vector<const float*> pointers;
    for (const auto& channel : audio)
        pointers.push_back (channel.data());
    analyser.process (pointers.data(), (int) audio.size(), (int) audio[0].size());
    analyser.finish();
    return analyser;
}

/** The features read with `readers` readers (each its own reader of the audio). */
SibilanceFeatures features (const Audio& audio, double rate, std::int32_t blockSize, double aboveHz,
                            const StopQuery& stop = {}, int readers = 1, std::int32_t settling = -1)
{
    std::vector<AudioReader> sources ((std::size_t) readers, AudioReader { &audio });
    std::vector<RecordingReader> calls;
    for (auto& source : sources)
        calls.push_back (std::ref (source));
    return computeSibilanceFeaturesSettling (calls, (std::int32_t) audio.size(), (std::int64_t) audio[0].size(), rate,
                                             blockSize, aboveHz, stop, settling);
}
} // namespace

TEST (SibilanceFeatures, At4500HzTheyAreTheLevelAnalysisHighBandBitForBit)
{
    for (const char* name : { "speech-48k-mono.wav", "speech-44k1-stereo-16bit.wav" })
    {
        SCOPED_TRACE (name);
        double rate = 0.0;
        const auto audio = readWav (dataFile (name), &rate);
        ASSERT_FALSE (audio.empty());

        const auto analysis = analyse (audio, rate);
        const auto levels = features (audio, rate, analysis.blockSize, 4500.0);
        ASSERT_EQ (levels.size(), analysis.highRms.size());
        for (std::size_t i = 0; i < levels.size(); ++i)
            ASSERT_EQ (levels[i], analysis.highRms[i]) << "block " << i;
    }
}

TEST (SibilanceFeatures, ChunksFilteredSideBySideGiveTheLevelAnalysisHighBandBitForBit)
{
    // The speech is cut by 1000 samples of digital silence and an abrupt loud
    // burst, so that some chunks start in silence and some mid-signal. Too
    // short a settling leaves filters that did not reach the running
    // filter's state: those chunks are filtered again.
    double rate = 0.0;
    auto audio = readWav (dataFile ("speech-48k-mono.wav"), &rate);
    ASSERT_FALSE (audio.empty());
    ASSERT_GT (audio[0].size(), 200000u);
    std::fill (audio[0].begin() + 95500, audio[0].begin() + 96500, 0.0f);
    const auto burst = gaussianNoise (300, 0.9f, 7);
    std::copy (burst.begin(), burst.end(), audio[0].begin() + 143800);
    audio.push_back (audio[0]);
    for (auto& x : audio[1])
        x *= -0.5f;

    const auto analysis = analyse (audio, rate);
    struct Case
    {
        int readers;
        std::int32_t settling;
    };
    for (const auto& [readers, settling] : { Case { 2, -1 }, Case { 4, -1 }, Case { 4, 0 }, Case { 3, 5 }, Case { 8, 400 } })
    {
        SCOPED_TRACE (testing::Message() << readers << " readers, settling " << settling);
        const auto levels = features (audio, rate, analysis.blockSize, 4500.0, {}, readers, settling);
        ASSERT_EQ (levels.size(), analysis.highRms.size());
        for (std::size_t i = 0; i < levels.size(); ++i)
            ASSERT_EQ (levels[i], analysis.highRms[i]) << "block " << i;
    }
}

TEST (SibilanceFeatures, At6kHzTheyMatchScipyButterworthBlockRms)
{
    double rate = 0.0;
    const auto audio = readWav (dataFile ("speech-48k-mono.wav"), &rate);
    ASSERT_FALSE (audio.empty());
    const auto levels = features (audio, rate, 480, 6000.0);

    TempFolder folder;
    writeRaw (folder / "speech.f32", audio[0]);
    const auto reference = numbersIn (runPython (R"(
import sys
import numpy as np
from scipy.signal import butter, sosfilt
x = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
y = sosfilt(butter(4, 6000.0, 'highpass', fs=48000.0, output='sos'), x)
for start in range(0, len(y), 480):
    rms = np.sqrt(np.mean(y[start:start + 480] ** 2))
    print('%.9f' % (20 * np.log10(rms) if rms > 1e-5 else -100.0))
)", { (folder / "speech.f32").getFullPathName() }));
    ASSERT_EQ (reference.size(), levels.size()) << "python3 with scipy is needed (scripts/setup.sh)";

    int compared = 0;
    for (std::size_t i = 0; i < levels.size(); ++i)
    {
        if (reference[i] <= -100.0 || levels[i] <= -100.0f)
            continue;
        EXPECT_NEAR (levels[i], reference[i], 0.01) << "block " << i;
        ++compared;
    }
    EXPECT_GT (compared, (int) levels.size() / 2);
}

TEST (SibilanceFeatures, BlocksEdgesSilenceDamageAndStop)
{
    // 1000 samples at 48 kHz: two whole blocks and one of 40 samples.
    Audio noise { gaussianNoise (1000, 0.3f, 3) };
    EXPECT_EQ (features (noise, 48000.0, 480, 5000.0).size(), 3u);

    // Digital silence reads -100; so do NaN and infinite samples, which
    // leave the rest of the recording measurable.
    Audio silence { std::vector<float> (4800, 0.0f) };
    for (const auto level : features (silence, 48000.0, 480, 5000.0))
        EXPECT_EQ (level, -100.0f);

    auto damaged = Audio { gaussianNoise (9600, 0.3f, 4) };
    const auto clean = features (damaged, 48000.0, 480, 5000.0);
    damaged[0][100] = std::numeric_limits<float>::quiet_NaN();
    damaged[0][200] = std::numeric_limits<float>::infinity();
    const auto measured = features (damaged, 48000.0, 480, 5000.0);
    ASSERT_EQ (measured.size(), clean.size());
    for (const auto level : measured)
        EXPECT_TRUE (std::isfinite (level));
    EXPECT_NEAR (measured.back(), clean.back(), 0.5f);

    // 8 and 16 kHz recordings are measured; the corner stops at 0.45 x rate.
    for (const auto rate : { 8000.0, 16000.0 })
    {
        Audio low { gaussianNoise ((std::int64_t) rate, 0.3f, 5) };
        const auto levels = features (low, rate, (std::int32_t) (rate / 100), 9000.0);
        EXPECT_EQ (levels.size(), 100u);
        EXPECT_GT (levels[50], -100.0f);
    }

    // A block size below 1 would never close a block: nothing is measured.
    EXPECT_TRUE (features (noise, 48000.0, 0, 5000.0).empty());

    // Stopped on the second chunk: no partial result.
    int asked = 0;
    Audio longer { gaussianNoise (48000, 0.3f, 6) };
    EXPECT_TRUE (features (longer, 48000.0, 48, 5000.0, [&] { return ++asked == 2; }).empty());
    EXPECT_EQ (asked, 2);
    // With several readers only the calling thread asks, and nothing partial comes out either.
    asked = 0;
    EXPECT_TRUE (features (longer, 48000.0, 48, 5000.0, [&] { return ++asked >= 1; }, 4).empty());
    EXPECT_EQ (asked, 1);
}
