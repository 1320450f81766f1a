/*
 * Checks the voice-type classifier at the edges of each band and checks the per-voice tables and
 * display names. When spacing is 0, the expected results fit a score of (165 − pitch) / 25 Hz. For
 * example, 127.5 Hz gives 1.5 and 200 Hz gives −1.4. A verdict counts as clear from a score of 1.5
 * either side of zero.
 */
#include "analysis/VoiceType.h"

#include <gtest/gtest.h>

#include <string>

using namespace vellora;

TEST (VoiceType, ClassifiesAtTheBorders)
{
    // Each case gives one pitch and spacing in hertz, plus the voice and the clear flag that the
    // classifier must return for them.
    struct Case
    {
        float pitchHz, spacingHz;
        VoiceType expected;
        bool clear;
    };
    // Each border is tested from both sides: 100 / 99.9 Hz, 125 / 124.9 Hz, 200 / 199 Hz and 230 /
    // 229 Hz. So the exact border value lands in the band named on its line.
    const Case cases[] = {
        { 0.0f, 900.0f, voice::baritone, false },     // no pitch: spacing is not looked at
        { -5.0f, 0.0f, voice::baritone, false },
        { 165.0f, 0.0f, voice::tenor, false },        // score exactly 0 is the lower side
        { 127.5f, 0.0f, voice::tenor, true },         // score exactly 1.5 is clear
        { 100.0f, 0.0f, voice::baritone, true },      // 100 Hz is no longer a bass
        { 99.9f, 0.0f, voice::bass, true },
        { 125.0f, 0.0f, voice::tenor, true },
        { 124.9f, 0.0f, voice::baritone, true },
        { 200.0f, 0.0f, voice::mezzoSoprano, false }, // score -1.4
        { 199.0f, 0.0f, voice::alto, false },         // score -1.36
        { 230.0f, 0.0f, voice::soprano, true },
        { 229.0f, 0.0f, voice::mezzoSoprano, true },
        { 240.0f, 500.0f, voice::tenor, true },       // score 9.2: a low spacing outweighs the pitch
        { 90.0f, 1400.0f, voice::alto, true },        // score -2.8
        { 150.0f, 1200.0f, voice::alto, false },      // 0.6 - 1.8 = -1.2
    };
    for (const auto& c : cases)
    {
        const auto verdict = classifyVoiceType (c.pitchHz, c.spacingHz);
        // Both pitch and spacing are streamed into the message, so a failure names its case
        // without a loop index.
        EXPECT_EQ (verdict.voiceType, c.expected) << c.pitchHz << " Hz, spacing " << c.spacingHz;
        EXPECT_EQ (verdict.clear, c.clear) << c.pitchHz << " Hz, spacing " << c.spacingHz;
    }
}

TEST (VoiceType, TablesAndNames)
{
    // Index 0 of each table holds the value used when no voice is chosen. It is 200 Hz for
    // plosives and 2500 Hz for consonants.
    EXPECT_EQ (plosiveBandByVoice[0], 200.0f);
    EXPECT_EQ (plosiveBandByVoice[voice::bass], 150.0f);
    EXPECT_EQ (plosiveBandByVoice[voice::soprano], 250.0f);
    EXPECT_EQ (consonantBandByVoice[0], 2500.0f);
    EXPECT_EQ (consonantBandByVoice[voice::baritone], 2300.0f);
    EXPECT_EQ (consonantBandByVoice[voice::soprano], 3200.0f);
    // Indices outside the table are clamped rather than rejected. −3 becomes 0 and 9 becomes 6,
    // the last of the seven entries.
    EXPECT_EQ (voiceTableIndex (-3), 0u);
    EXPECT_EQ (voiceTableIndex (9), 6u);
    EXPECT_EQ (voiceTableIndex (voice::alto), 4u);

    const char* names[] = { "Bass", "Baritone", "Tenor", "Alto", "Mezzo-soprano", "Soprano" };
    // Bass is 1 and soprano is 6, since each name is found at type − 1. Codes outside that range,
    // such as 7, get an empty name.
    for (VoiceType type = voice::bass; type <= voice::soprano; ++type)
        EXPECT_EQ (std::string (voiceTypeDisplayName (type)), names[type - 1]);
    EXPECT_EQ (std::string (voiceTypeDisplayName (voice::automatic)), "");
    EXPECT_EQ (std::string (voiceTypeDisplayName (7)), "");
}
