#include "model/EnhanceSettings.h"

#include "analysis/CleanupFeatures.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
/** Features whose loud speech stands `range` dB above the quiet parts, with
    frame levels and, when asked, a learned noise floor. */
std::shared_ptr<const vellora::CleanupFeatures> featuresWithRange (float range, bool noiseProfile = true)
{
    vellora::CleanupFeatures f;
    f.levelDb = { -60.0f, -20.0f };
    f.quietLevelDb = -60.0f;
    f.loudLevelDb = -60.0f + range;
    if (noiseProfile)
        f.noisePower = { std::vector<float> (1025, 1.0e-6f) };
    return std::make_shared<const vellora::CleanupFeatures> (f);
}

EnhanceFindings everythingFound (std::shared_ptr<const vellora::CleanupFeatures> features, int channels)
{
    EnhanceFindings found;
    found.features = std::move (features);
    found.clicks = found.plosives = found.breaths = found.sibilance = found.hum = found.bleed = true;
    found.channels = channels;
    return found;
}

/** Which tools end up on, as a short text that reads well in a failure. */
std::string switchesOf (const EnhanceSettings& s)
{
    std::string text;
    for (int id = 0; id < numCleanTools; ++id)
        text += s.clean[(std::size_t) id].On ? '1' : '0';
    text += s.deEssOn ? " deess" : "";
    text += s.humOn ? " hum" : "";
    text += s.bleedOn ? " bleed" : "";
    text += s.loudness.on ? " loud" : "";
    return text;
}
} // namespace

TEST (EnhanceSettings, SwitchesAndAmountsFollowWhatWasFoundAndTheStrength)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* what;
        EnhanceFindings found;
        float strength;
        bool loudnessOnBefore;
        std::string switches;              // ids 0..10, then de-esser, hum, bleed, loudness
        float noiseDb, plosivesDb, deEssMaxDb, eqAmount, compressorAmount, toneAmount, integrated;
    };

    const Case cases[] = {
        // strength 0: the voice tools off, the clean-up tools still follow the findings, loudness untouched
        { "strength 0", everythingFound (featuresWithRange (30), 2), 0, false,
          "10111000000 hum bleed", 11.0f, 0, 1, 0, 0, 0, -24 },
        // the whole strength on stereo: -16 LUFS; range 30 gives noise 11 dB and tone round(30 * 0.25) = 8
        { "100 % stereo", everythingFound (featuresWithRange (30), 2), 100, false,
          "11111111000 deess hum bleed loud", 11.0f, 15, 6, 70, 50, 8, -16 },
        { "100 % mono", everythingFound (featuresWithRange (30), 1), 100, false,
          "11111111000 deess hum bleed loud", 11.0f, 15, 6, 70, 50, 8, -19 },
        { "six channels count as two or more", everythingFound (featuresWithRange (30), 6), 100, false,
          "11111111000 deess hum bleed loud", 11.0f, 15, 6, 70, 50, 8, -16 },
        // the user's own loudness targets stay when control is already on
        { "loudness already on", everythingFound (featuresWithRange (30), 2), 100, true,
          "11111111000 deess hum bleed loud", 11.0f, 15, 6, 70, 50, 8, -23 },
        // half strength: plosives round(7.5) = 8, de-ess 3, EQ 35, compressor 25
        { "strength 50", everythingFound (featuresWithRange (30), 2), 50, false,
          "11111111000 deess hum bleed loud", 11.0f, 8, 3, 35, 25, 4, -16 },
        // no features: noise, reverb, EQ, compressor and tone off whatever the strength
        { "no features", everythingFound (nullptr, 2), 100, false,
          "11001000000 deess hum bleed loud", 15.0f, 15, 6, 70, 50, 0, -16 },
        // noise by range: 10 dB gives 15, 50 gives 6, 70 gives 5; tone only above 25 dB of range
        { "range 10", everythingFound (featuresWithRange (10), 2), 100, false,
          "11111110000 deess hum bleed loud", 15.0f, 15, 6, 70, 50, 0, -16 },
        { "range 50", everythingFound (featuresWithRange (50), 2), 100, false,
          "11111111000 deess hum bleed loud", 6.0f, 15, 6, 70, 50, 30, -16 },
        { "range 70", everythingFound (featuresWithRange (70), 2), 100, false,
          "11111111000 deess hum bleed loud", 5.0f, 15, 6, 70, 50, 30, -16 },
        // features without a learned noise floor: no noise reduction
        { "no noise profile", everythingFound (featuresWithRange (30, false), 2), 100, false,
          "11011111000 deess hum bleed loud", 11.0f, 15, 6, 70, 50, 8, -16 },
        // nothing found: only the tools that need nothing but features
        { "nothing found", EnhanceFindings { featuresWithRange (30), false, false, false, false, false, false, false, 2 },
          100, false, "00110111000 loud", 11.0f, 15, 6, 70, 50, 8, -16 },
        // a strength that is not a number counts as 0
        { "NaN strength", everythingFound (featuresWithRange (30), 2), nan, false,
          "10111000000 hum bleed", 11.0f, 0, 1, 0, 0, 0, -24 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EnhanceSettings before;
        before.loudness.on = c.loudnessOnBefore;
        before.loudness.integrated = -23.0f;
        if (! c.loudnessOnBefore)
            before.loudness.integrated = -24.0f;

        const auto after = applyEnhanceNoise (c.found, c.strength, 0.0f, before);

        EXPECT_EQ (switchesOf (after), c.switches);
        EXPECT_FLOAT_EQ (after.clean[cleanNoise].A, c.noiseDb);
        EXPECT_FLOAT_EQ (after.clean[cleanPlosives].B, c.plosivesDb);
        EXPECT_FLOAT_EQ (after.deEssMax, c.deEssMaxDb);
        EXPECT_FLOAT_EQ (after.clean[cleanEq].A, c.eqAmount);
        EXPECT_FLOAT_EQ (after.clean[cleanCompressor].A, c.compressorAmount);
        EXPECT_FLOAT_EQ (after.clean[cleanTone].A, c.toneAmount);
        EXPECT_FLOAT_EQ (after.loudness.integrated, c.integrated);
        EXPECT_FLOAT_EQ (after.clean[cleanReverb].A, 40.0f);
        EXPECT_FLOAT_EQ (after.clean[cleanBreaths].B, 6.0f);
        EXPECT_FLOAT_EQ (after.bleedSensitivity, 50.0f);
        EXPECT_FLOAT_EQ (after.deEssSensitivity, 50.0f);
        if (c.switches.find ("loud") != std::string::npos && ! c.loudnessOnBefore)
        {
            EXPECT_FLOAT_EQ (after.loudness.truePeak, -1.0f);
            EXPECT_TRUE (after.loudness.evenOut);
        }
    }
}

TEST (EnhanceSettings, HoldingTheCleanUpBackScalesItsToolsDown)
{
    const auto found = everythingFound (featuresWithRange (10), 2);

    // 100 % held back: every clean-up tool off, bleed marked at 20 %
    const auto held = applyEnhanceNoise (found, 100.0f, 100.0f, EnhanceSettings {});
    EXPECT_EQ (switchesOf (held), "01000110000 deess loud");
    EXPECT_FLOAT_EQ (held.bleedSensitivity, 20.0f);

    // half held back: noise 7.5 dB, reverb 20 %, breaths 3 dB, bleed 35 %
    const auto half = applyEnhanceNoise (found, 100.0f, 50.0f, EnhanceSettings {});
    EXPECT_EQ (switchesOf (half), "11111110000 deess hum bleed loud");
    EXPECT_FLOAT_EQ (half.clean[cleanNoise].A, 7.5f);
    EXPECT_FLOAT_EQ (half.clean[cleanReverb].A, 20.0f);
    EXPECT_FLOAT_EQ (half.clean[cleanBreaths].B, 3.0f);
    EXPECT_FLOAT_EQ (half.bleedSensitivity, 35.0f);

    // music found keeps noise reduction and de-reverberation off
    auto withMusic = found;
    withMusic.music = true;
    const auto music = applyEnhanceNoise (withMusic, 100.0f, 0.0f, EnhanceSettings {});
    EXPECT_FALSE (music.clean[cleanNoise].On);
    EXPECT_FALSE (music.clean[cleanReverb].On);
}

TEST (EnhanceSettings, HandSetToolsGoBackToDefaultsAndTheRestIsKept)
{
    EnhanceSettings before;
    auto& eq = before.clean[cleanEq];
    eq.Manual = true;
    eq.Values[0] = 7.0f;
    eq.B = 3.0f;  // body and presence come from the voice and stay
    eq.C = 6.0f;
    auto& compressor = before.clean[cleanCompressor];
    compressor.Values[0] = -30.0f;
    compressor.Values[1] = 8.0f;
    before.clean[cleanMush].A = 12.0f;
    before.clean[cleanBoxiness].On = true;
    before.clean[cleanConsonants].B = 9.0f;
    before.deEssFrom = 6500.0f;

    const auto after = applyEnhanceNoise (everythingFound (featuresWithRange (30), 2), 100.0f, 0.0f, before);

    auto expectedEq = defaultCleanToolSettings (cleanEq);
    expectedEq.On = true;
    expectedEq.A = 70.0f;
    expectedEq.B = 3.0f;
    expectedEq.C = 6.0f;
    EXPECT_TRUE (cleanToolSettingsEqual (after.clean[cleanEq], expectedEq));

    auto expectedCompressor = defaultCleanToolSettings (cleanCompressor);
    expectedCompressor.On = true;
    expectedCompressor.A = 50.0f;
    EXPECT_TRUE (cleanToolSettingsEqual (after.clean[cleanCompressor], expectedCompressor));

    for (auto id : { cleanMush, cleanBoxiness, cleanConsonants })
        EXPECT_TRUE (cleanToolSettingsEqual (after.clean[(std::size_t) id], before.clean[(std::size_t) id])) << id;
    EXPECT_FLOAT_EQ (after.deEssFrom, 6500.0f);
}
