#include "analysis/SharedLevelAnalysis.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using vellora::LevelAnalyzer;
using vellora::SharedLevelAnalysis;

namespace
{
using Signal = std::vector<std::vector<float>>; // channel, then sample

Signal readSpeech (const char* name)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (vellora::test::dataFile (name).createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    Signal s ((std::size_t) buffer.getNumChannels());
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        s[(std::size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
    return s;
}

/** Six channels of an odd length: the speech at different gains and delays,
    one channel of noise, one silent, with a full-scale click, a NaN and an
    infinity in the middle of the speech. */
Signal sixChannels()
{
    const auto speech = readSpeech ("speech-48k-mono.wav").at (0);
    const std::size_t n = 300001;
    Signal s (6, std::vector<float> (n, 0.0f));
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    for (std::size_t i = 0; i < n; ++i)
    {
        s[0][i] = speech[i];
        s[1][i] = i >= 37 ? 0.6f * speech[i - 37] : 0.0f;
        s[2][i] = -0.9f * speech[(i * 3) % speech.size()];
        s[3][i] = noise (random);
        s[5][i] = i >= 1000 ? 1.4f * speech[i - 1000] : 0.0f;
    }
    s[0][123457] = 1.0f;
    s[2][200000] = std::numeric_limits<float>::quiet_NaN();
    s[5][250001] = std::numeric_limits<float>::infinity();
    return s;
}

std::vector<const float*> pointersAt (const Signal& s, std::size_t offset)
{
    std::vector<const float*> p;
    for (const auto& c : s)
        p.push_back (c.data() + offset);
    return p;
}

/** The plain analyser fed one block of 65,536 frames after another. */
LevelAnalyzer alone (const Signal& s, double rate)
{
    LevelAnalyzer a;
    a.prepare (rate, (int) s.size(), 80.0f);
    for (std::size_t at = 0; at < s[0].size(); at += 65536)
        a.process (pointersAt (s, at).data(), (int) s.size(), (int) std::min<std::size_t> (65536, s[0].size() - at));
    a.finish();
    return a;
}

/** How the shared analysis is fed: copied from the caller's blocks, or read
    straight into its chunks as the first analysis does. */
enum class Feeding
{
    copied,
    straight
};

/** The shared analysis with the given helpers, fed in blocks of the given sizes (repeated). */
LevelAnalyzer shared (const Signal& s, double rate, const std::vector<int>& blocks, int helpers,
                      Feeding feeding = Feeding::copied)
{
    LevelAnalyzer a;
    a.prepare (rate, (int) s.size(), 80.0f);
    SharedLevelAnalysis analysis (a, helpers);
    std::size_t at = 0;
    for (std::size_t k = 0; at < s[0].size(); ++k)
    {
        const auto n = std::min<std::size_t> ((std::size_t) blocks[k % blocks.size()], s[0].size() - at);
        if (feeding == Feeding::copied)
        {
            analysis.process (pointersAt (s, at).data(), (int) n);
        }
        else
        {
            for (std::size_t done = 0; done < n;)
            {
                int room = 0;
                float* const* dest = analysis.nextFrames (room);
                const auto m = std::min<std::size_t> ((std::size_t) room, n - done);
                for (std::size_t c = 0; c < s.size(); ++c)
                    std::copy_n (s[c].data() + at + done, m, dest[c]);
                analysis.wrote ((int) m);
                done += m;
            }
        }
        at += n;
    }
    analysis.finish();
    return a;
}

/** The first frames of a signal. */
Signal firstFrames (Signal s, std::size_t n)
{
    for (auto& c : s)
        c.resize (n);
    return s;
}

void expectSameResults (const LevelAnalyzer& expected, const LevelAnalyzer& actual)
{
    EXPECT_EQ (actual.blockSize, expected.blockSize);
    EXPECT_EQ (actual.levels, expected.levels);
    EXPECT_EQ (actual.samplePeaks, expected.samplePeaks);
    EXPECT_EQ (actual.truePeaks, expected.truePeaks);
    EXPECT_EQ (actual.rms, expected.rms);
    EXPECT_EQ (actual.highRms, expected.highRms);
    EXPECT_EQ (actual.blockLoudness, expected.blockLoudness);
}
} // namespace

TEST (SharedLevelAnalysis, GivesTheAnalysersOwnNumbersWhateverTheThreadsAndBlocks)
{
    struct Case
    {
        const char* what;
        Signal signal;
        double rate;
        std::vector<int> blocks;
        Feeding feeding = Feeding::copied;
    };
    const auto speech = readSpeech ("speech-48k-mono.wav");
    // At 48 kHz a chunk holds 68 level blocks of 480 frames.
    const std::size_t chunk = 68 * 480;
    const Case cases[] = {
        { "mono speech, blocks of 65,536", speech, 48000.0, { 65536 } },
        { "mono speech, uneven blocks", speech, 48000.0, { 1, 15, 17, 479, 481, 40000, 3 } },
        { "mono speech, read straight into the chunks", speech, 48000.0, { 65536, 333 }, Feeding::straight },
        { "exactly two chunks", firstFrames (speech, 2 * chunk), 48000.0, { 65536 } },
        { "two chunks and 16 frames", firstFrames (speech, 2 * chunk + 16), 48000.0, { 65536 } },
        { "stereo speech at 44.1 kHz", readSpeech ("speech-44k1-stereo-16bit.wav"), 44100.0, { 65536, 1000 } },
        { "six channels, odd length, damaged samples", sixChannels(), 48000.0, { 65536 } },
        { "six channels, short blocks, read straight", sixChannels(), 48000.0, { 4097, 10 }, Feeding::straight },
    };

    for (const auto& c : cases)
        for (int helpers : { 1, 3 })
        {
            SCOPED_TRACE (testing::Message() << c.what << ", " << helpers << " helpers");
            ASSERT_FALSE (c.signal.empty());
            const auto expected = alone (c.signal, c.rate);
            ASSERT_GT (expected.levels.size(), 100u);
            expectSameResults (expected, shared (c.signal, c.rate, c.blocks, helpers, c.feeding));
        }
}

TEST (SharedLevelAnalysis, ShortAndEmptyRecordings)
{
    // Shorter than the meter's reach, shorter than a level block, and nothing at all.
    for (std::size_t n : { std::size_t (0), std::size_t (1), std::size_t (10), std::size_t (479), std::size_t (497) })
    {
        SCOPED_TRACE (n);
        Signal s (2, std::vector<float> (n, 0.0f));
        for (std::size_t i = 0; i < n; ++i)
        {
            s[0][i] = (i % 7 == 3) ? 0.9f : -0.2f;
            s[1][i] = std::sin (0.3f * (float) i);
        }
        expectSameResults (alone (s, 48000.0), shared (s, 48000.0, { 65536 }, 2));
    }
}

TEST (SharedLevelAnalysis, StoppedMidWayItLeavesTheAnalyserUnfinished)
{
    // More than its chunks hold, so that the feeding has waited for the helpers
    // and pieces are still running or waiting when it is dropped.
    const auto speech = readSpeech ("speech-48k-mono.wav");
    ASSERT_FALSE (speech.empty());
    LevelAnalyzer a;
    a.prepare (48000.0, 1, 80.0f);
    {
        SharedLevelAnalysis analysis (a, 3);
        analysis.process (pointersAt (speech, 0).data(), (int) speech[0].size());
    }
    EXPECT_TRUE (a.truePeaks.empty()) << "never finished";
    EXPECT_LT (a.levels.size(), speech[0].size() / 480);
}
