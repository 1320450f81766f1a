#include "SyntheticVoice.h"
#include "analysis/VoiceType.h"
#include "support/CleanupDriver.h"

#include <gtest/gtest.h>

using namespace vellora;
using namespace vellora::test;

namespace
{
struct VoiceCase
{
    double sampleRate, pitchHz;
    std::vector<double> formants;
    VoiceType expectedType;
};

void expectVoice (const VoiceCase& c)
{
    SCOPED_TRACE (testing::Message() << c.pitchHz << " Hz voice at " << c.sampleRate << " Hz");
    // Long enough for 40 spectrum blocks of 2048 samples (30 measurements count).
    const double seconds = std::max (3.0, 40.0 * 2048.0 / c.sampleRate);
    MemoryRecording recording { { syntheticVowel (c.sampleRate, c.pitchHz, c.formants, seconds) } };
    const auto hop = static_cast<int> (std::lround (c.sampleRate * 0.01));
    const auto driven = driveCleanupModules (recording.reader(), 1, recording.length(), c.sampleRate, hop);
    ASSERT_NE (driven.record, nullptr);
    const auto& record = *driven.record;

    EXPECT_NEAR (record.medianPitchHz, c.pitchHz, 1.0);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR (record.formantHz[k], c.formants[k], 0.1 * c.formants[k]) << "formant " << k + 1;
    const double spacing = (0.5 * c.formants[0] + 1.5 * c.formants[1] + 2.5 * c.formants[2] + 3.5 * c.formants[3]) / 21.0;
    EXPECT_NEAR (record.formantSpacingHz, spacing, 0.05 * spacing);

    const auto verdict = classifyVoiceType (record.medianPitchHz, record.formantSpacingHz);
    EXPECT_EQ (verdict.voiceType, c.expectedType);
    EXPECT_TRUE (verdict.clear);
}
} // namespace

TEST (CleanupVoice, SyntheticVowelsGiveTheirPitchFormantsAndType)
{
    const VoiceCase cases[] = {
        { 48000.0, 120.0, { 700.0, 1220.0, 2600.0, 3500.0 }, voice::baritone },
        { 48000.0, 250.0, { 900.0, 1500.0, 3000.0, 4100.0 }, voice::soprano },
        { 44100.0, 120.0, { 700.0, 1220.0, 2600.0, 3500.0 }, voice::baritone },
        // Below 10 kHz the spectrum ends before 5 kHz: the formants must still
        // come out where they are, not scaled by 5 kHz over the real top.
        { 8000.0, 120.0, { 700.0, 1220.0, 2600.0, 3500.0 }, voice::baritone },
    };
    for (const auto& c : cases)
        expectVoice (c);
}

TEST (CleanupVoice, WhiteNoiseIsNotVoiced)
{
    MemoryRecording recording { { whiteNoise (48000 * 3, 0.3f, 7) } };
    const auto driven = driveCleanupModules (recording.reader(), 1, recording.length(), 48000.0, 480);
    ASSERT_NE (driven.record, nullptr);
    const auto& voicing = driven.record->voicing;
    ASSERT_EQ (voicing.size(), 300u);
    const auto unvoiced = std::count_if (voicing.begin(), voicing.end(), [] (float v) { return v < 0.6f; });
    EXPECT_GE (unvoiced, 285);
}
