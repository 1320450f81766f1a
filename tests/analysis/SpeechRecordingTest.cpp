#include "analysis/AutoThreshold.h"
#include "analysis/LevelAnalyzer.h"
#include "support/TestData.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
/** Reads a WAV file of the test data in blocks of 65,536 frames into an analyser, as
    the first analysis of a recording does. */
vellora::LevelAnalyzer analyseFile (const juce::String& name, double& sampleRate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (vellora::test::dataFile (name).createInputStream().release(), true));
    vellora::LevelAnalyzer analyser;
    if (reader == nullptr)
    {
        ADD_FAILURE() << "can't read " << name;
        return analyser;
    }
    sampleRate = reader->sampleRate;
    const int channels = static_cast<int> (reader->numChannels);
    analyser.prepare (reader->sampleRate, channels, 80.0f);
    constexpr int blockFrames = 65536;
    juce::AudioBuffer<float> buffer (channels, blockFrames);
    for (juce::int64 pos = 0; pos < reader->lengthInSamples; pos += blockFrames)
    {
        const int n = static_cast<int> (std::min<juce::int64> (blockFrames, reader->lengthInSamples - pos));
        reader->read (&buffer, 0, n, pos, true, true);
        analyser.process (buffer.getArrayOfReadPointers(), channels, n);
    }
    analyser.finish();
    return analyser;
}
} // namespace

TEST (SpeechRecording, ThresholdSeparatesRoomToneFromWords)
{
    // 15.5 s at 48 kHz: room tone near -60 dBFS, words peaking near -12 dBFS, and
    // inserted pauses of 0.30, 1.00, 0.45, 1.60, 0.20 and 0.90 s between the phrases.
    double rate = 0.0;
    const auto a = analyseFile ("speech-48k-mono.wav", rate);
    ASSERT_EQ (a.blockSize, 480);
    ASSERT_EQ (a.levels.size(), 1549u); // 743,261 samples: 1548 full blocks and a partial one

    const float threshold = pickThresholdFromPercentiles (a.levels);
    float roomTone = -100.0f, loudest = -100.0f, truePeak = -100.0f;
    for (std::size_t i = 0; i < 50; ++i) // the first and last half second hold room tone only
        roomTone = std::max ({ roomTone, a.levels[i], a.levels[a.levels.size() - 1 - i] });
    for (std::size_t i = 0; i < a.levels.size(); ++i)
    {
        loudest = std::max (loudest, a.levels[i]);
        truePeak = std::max (truePeak, a.truePeaks[i]);
    }
    EXPECT_GT (threshold, roomTone + 6.0f);
    EXPECT_LT (threshold, loudest - 20.0f);
    EXPECT_NEAR (truePeak, -12.0f, 0.1f); // what an independent loudness meter reads

    // The three inserted pauses of 0.9 s and more are the only quiet stretches that
    // long: words and their natural gaps stay above the threshold.
    std::vector<int> longQuietRuns;
    int run = 0;
    for (std::size_t i = 0; i <= a.levels.size(); ++i)
    {
        if (i < a.levels.size() && a.levels[i] < threshold)
        {
            ++run;
            continue;
        }
        if (run >= 80)
            longQuietRuns.push_back (run);
        run = 0;
    }
    // Each reads as the pause plus the room tone at the end of the word before it.
    const int pauseBlocks[] = { 100, 160, 90 };
    ASSERT_EQ (longQuietRuns.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_GE (longQuietRuns[i], pauseBlocks[i] - 5) << "pause " << i;
        EXPECT_LE (longQuietRuns[i], pauseBlocks[i] + 30) << "pause " << i;
    }
}
