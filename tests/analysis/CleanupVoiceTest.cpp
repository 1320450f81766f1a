// The voice's median pitch, formants and type as the clean-up pass finds them,
// on synthetic vowels whose pitch and formants are known by construction.

#include "SyntheticVoice.h"
#include "analysis/VoiceType.h"
#include "support/MemoryRecording.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vellora;
using namespace vellora::test;

namespace
{
const std::vector<double> lowFormants { 700.0, 1220.0, 2600.0, 3500.0 };
const std::vector<double> highFormants { 900.0, 1500.0, 3000.0, 4100.0 };

/** The least-squares spacing of four formants at odd multiples of half of it. */
double spacingOf (const std::vector<double>& f)
{
    return (0.5 * f[0] + 1.5 * f[1] + 2.5 * f[2] + 3.5 * f[3]) / 21.0;
}

void expectFormants (const CleanupFeatures& record, const std::vector<double>& formants)
{
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR (record.formantHz[k], formants[k], 0.1 * formants[k]) << "formant " << k + 1;
    EXPECT_NEAR (record.formantSpacingHz, spacingOf (formants), 0.05 * spacingOf (formants));
}

/** One stretch of a recording: a vowel at a level relative to the first
    stretch's, or silence when it has no pitch. */
struct Stretch
{
    double seconds, pitchHz = 0.0;
    const std::vector<double>* formants = nullptr;
    double gainDb = 0.0;
};

std::vector<float> recordingOf (double rate, const std::vector<Stretch>& stretches)
{
    std::vector<float> out;
    for (const auto& s : stretches)
    {
        if (s.pitchHz <= 0.0)
        {
            out.resize (out.size() + static_cast<std::size_t> (s.seconds * rate), 0.0f);
            continue;
        }
        const auto gain = static_cast<float> (std::pow (10.0, s.gainDb / 20.0));
        for (const auto v : syntheticVowel (rate, s.pitchHz, *s.formants, s.seconds))
            out.push_back (gain * v);
    }
    return out;
}
} // namespace

TEST (CleanupVoice, SyntheticVowelsGiveTheirPitchFormantsAndType)
{
    struct Case
    {
        double sampleRate, pitchHz;
        const std::vector<double>& formants;
        VoiceType expectedType;
    };
    const Case cases[] = {
        { 48000.0, 120.0, lowFormants, voice::baritone },
        { 48000.0, 250.0, highFormants, voice::soprano },
        { 44100.0, 120.0, lowFormants, voice::baritone },
        // Below 10 kHz the spectrum ends before 5 kHz: the formants must still
        // come out where they are, not scaled by 5 kHz over the real top.
        { 8000.0, 120.0, lowFormants, voice::baritone },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.pitchHz << " Hz voice at " << c.sampleRate << " Hz");
        // Long enough for 40 spectrum blocks of 2048 samples (30 measurements count).
        const double seconds = std::max (3.0, 40.0 * 2048.0 / c.sampleRate);
        const MemoryRecording recording { { syntheticVowel (c.sampleRate, c.pitchHz, c.formants, seconds) } };
        const auto record = cleanupFeaturesOf (recording, c.sampleRate);
        ASSERT_NE (record, nullptr);

        EXPECT_NEAR (record->medianPitchHz, c.pitchHz, 1.0);
        expectFormants (*record, c.formants);
        const auto verdict = classifyVoiceType (record->medianPitchHz, record->formantSpacingHz);
        EXPECT_EQ (verdict.voiceType, c.expectedType);
        EXPECT_TRUE (verdict.clear);
    }
}

// A loud low voice, then a longer one with a higher pitch and formants some
// decibels below it: the medians follow the longer voice only while it lies
// within 20 dB of the loud level.
TEST (CleanupVoice, OnlyTheVoiceWithin20DbOfTheLoudLevelCounts)
{
    struct Case
    {
        double quietDb;
        bool quietCounts;
    };
    for (const auto c : { Case { -15.0, true }, Case { -25.0, false } })
    {
        SCOPED_TRACE (testing::Message() << "second voice at " << c.quietDb << " dB");
        const MemoryRecording recording { { recordingOf (48000.0, { { 4.0, 120.0, &lowFormants },
                                                                    { 6.0, 250.0, &highFormants, c.quietDb } }) } };
        const auto record = cleanupFeaturesOf (recording, 48000.0);
        ASSERT_NE (record, nullptr);
        // As built, the second voice's frames (their median) lie at least
        // 4 dB on their side of the line 20 dB below the loud level.
        std::vector<float> second (record->levelDb.begin() + 450, record->levelDb.begin() + 950);
        std::nth_element (second.begin(), second.begin() + 250, second.end());
        const auto belowLoudDb = record->loudLevelDb - second[250];
        if (c.quietCounts)
            EXPECT_LT (belowLoudDb, 16.0);
        else
            EXPECT_GT (belowLoudDb, 24.0);

        EXPECT_NEAR (record->medianPitchHz, c.quietCounts ? 250.0 : 120.0, 1.0);
        expectFormants (*record, c.quietCounts ? highFormants : lowFormants);
    }
}

// Three vowels of equal length, one after the other, each with a higher pitch
// and higher formants than the one before: the medians are the middle one's.
TEST (CleanupVoice, TheMediansAreThoseOfTheMiddleVowel)
{
    const std::vector<double> lowerFormants { 500.0, 1000.0, 2200.0, 3100.0 };
    const MemoryRecording recording { { recordingOf (48000.0, { { 2.0, 100.0, &lowerFormants },
                                                                { 2.0, 160.0, &lowFormants },
                                                                { 2.0, 250.0, &highFormants } }) } };
    const auto record = cleanupFeaturesOf (recording, 48000.0);
    ASSERT_NE (record, nullptr);
    EXPECT_NEAR (record->medianPitchHz, 160.0, 1.0);
    expectFormants (*record, lowFormants);
}

// A vowel between silences: 10 ms frames with a confident pitch (about one
// each) and 2048-sample blocks with formants (42.7 ms each at 48 kHz) are
// counted; under 20 frames leave no median pitch, under 30 blocks no formants.
TEST (CleanupVoice, TooShortAVoiceLeavesTheMediansAtZero)
{
    struct Case
    {
        double voiceSeconds;
        bool pitch, formants;
    };
    const Case cases[] = {
        { 0.12, false, false }, // about 10 frames
        { 0.35, true, false },  // about 30 frames, 8 blocks
        { 0.9, true, false },   // about 21 blocks
        { 1.8, true, true },    // about 42 blocks
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.voiceSeconds << " s of voice");
        const MemoryRecording recording { { recordingOf (48000.0, { { 1.0 }, { c.voiceSeconds, 120.0, &lowFormants }, { 1.0 } }) } };
        const auto record = cleanupFeaturesOf (recording, 48000.0);
        ASSERT_NE (record, nullptr);
        if (c.pitch)
            EXPECT_NEAR (record->medianPitchHz, 120.0, 1.0);
        else
            EXPECT_EQ (record->medianPitchHz, 0.0f);
        if (c.formants)
            expectFormants (*record, lowFormants);
        else
        {
            EXPECT_EQ (record->formantSpacingHz, 0.0f);
            EXPECT_EQ (record->formantHz, (std::array<float, 4> {}));
        }
    }
}

TEST (CleanupVoice, WhiteNoiseIsNotVoiced)
{
    const MemoryRecording recording { { whiteNoise (48000 * 3, 0.3f, 7) } };
    const auto record = cleanupFeaturesOf (recording, 48000.0);
    ASSERT_NE (record, nullptr);
    const auto& voicing = record->voicing;
    ASSERT_EQ (voicing.size(), 300u);
    const auto unvoiced = std::count_if (voicing.begin(), voicing.end(), [] (float v) { return v < 0.6f; });
    EXPECT_GE (unvoiced, 285);
    EXPECT_EQ (record->medianPitchHz, 0.0f);
}
