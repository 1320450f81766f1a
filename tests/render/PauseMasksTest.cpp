#include "SpectralTestSupport.h"

#include "render/PauseMasks.h"

#include <gtest/gtest.h>

using namespace vellora::test;

namespace
{
/** Features of 200 frames of 480 samples at 48 kHz. */
std::shared_ptr<vellora::CleanupFeatures> twoSeconds()
{
    return spectralFeatures (200 * 480);
}
} // namespace

TEST (PauseMasks, PauseWeightsRiseAwayFromSpeech)
{
    const auto features = twoSeconds();
    const auto mask = speechBetween (200, 100, 101);

    // A ramp of 0.05 s is 5 frames: (distance - 1) / 5.
    const auto slow = pauseOnlyMask (*features, mask, 0.05);
    ASSERT_EQ (slow.size(), 200u);
    for (const auto& [frame, weight] : std::vector<std::pair<int, float>> {
             { 100, 0.0f }, { 99, 0.0f }, { 101, 0.0f }, { 98, 0.2f }, { 102, 0.2f }, { 95, 0.8f }, { 105, 0.8f },
             { 94, 1.0f }, { 106, 1.0f }, { 0, 1.0f }, { 199, 1.0f } })
        EXPECT_NEAR (slow[(size_t) frame], weight, 1e-6f) << "frame " << frame;

    // 0.01 s is 1 frame, taken as 2: 0, 0, 0.5, 1 at distances 0 to 3.
    const auto fast = pauseOnlyMask (*features, mask, 0.01);
    for (const auto& [frame, weight] : std::vector<std::pair<int, float>> { { 100, 0.0f }, { 101, 0.0f }, { 102, 0.5f }, { 103, 1.0f } })
        EXPECT_NEAR (fast[(size_t) frame], weight, 1e-6f) << "frame " << frame;
}

TEST (PauseMasks, TheTailFollowsTheRoom)
{
    const auto features = twoSeconds();
    const auto mask = speechBetween (200, 20, 40);

    // 0.5 s at 480-sample frames: V 50, R 37, S 13.
    const auto tail = reverbTailMask (*features, 0.5, mask);
    ASSERT_EQ (tail.size(), 200u);
    EXPECT_EQ (tail[19], 0.0f) << "before the first word";
    EXPECT_EQ (tail[20], 1.0f);
    EXPECT_EQ (tail[39 + 37], 1.0f) << "37 frames after the last word";
    EXPECT_NEAR (tail[39 + 38], 12.0f / 13.0f, 1e-6f);
    EXPECT_NEAR (tail[39 + 49], 1.0f / 13.0f, 1e-6f);
    EXPECT_EQ (tail[39 + 50], 0.0f);

    // A room of 0.05 s counts as 0.1 s: V 10, R 7, S 3.
    const auto shortRoom = reverbTailMask (*features, 0.05, mask);
    EXPECT_EQ (shortRoom[39 + 7], 1.0f);
    EXPECT_NEAR (shortRoom[39 + 8], 2.0f / 3.0f, 1e-6f);
    EXPECT_EQ (shortRoom[39 + 10], 0.0f);
}

TEST (PauseMasks, WithoutSpeechEverythingIsAPause)
{
    const auto features = twoSeconds();
    for (const auto& mask : { speechBetween (200, 0, 0), SpeechMask() })
    {
        // Without a mask the levels decide: every frame sits 40 dB under the talking level.
        auto quiet = std::make_shared<vellora::CleanupFeatures> (*features);
        std::fill (quiet->levelDb.begin(), quiet->levelDb.end(), -60.0f);
        for (const auto weight : pauseOnlyMask (*quiet, mask, 0.05))
            EXPECT_EQ (weight, 1.0f);
        for (const auto weight : reverbTailMask (*quiet, 0.5, mask))
            EXPECT_EQ (weight, 0.0f);
    }
}

TEST (PauseMasks, LevelsDecideWithoutAMaskAndAShortMaskEndsInPauses)
{
    // The threshold is max(-20 - 16, -60 + 12) = -36 dB.
    auto features = twoSeconds();
    std::fill (features->levelDb.begin(), features->levelDb.end(), -50.0f);
    features->levelDb[50] = -36.0f;
    features->levelDb[120] = std::nanf ("");
    const auto byLevel = pauseOnlyMask (*features, nullptr, 0.05);
    EXPECT_EQ (byLevel[50], 0.0f);
    EXPECT_EQ (byLevel[120], 1.0f) << "a level that is not a number is quiet";

    // A mask of 60 blocks over 200 frames: speech at 59, the rest pauses.
    const auto shortMask = pauseOnlyMask (*features, speechBetween (60, 59, 60), 0.05);
    EXPECT_EQ (shortMask[59], 0.0f);
    EXPECT_EQ (shortMask[150], 1.0f);

    // A hop of 0 counts as 1 and a ramp that is not a number as none.
    features->hop = 0;
    EXPECT_EQ (pauseOnlyMask (*features, nullptr, std::nan ("")).size(), 200u);
    EXPECT_EQ (reverbTailMask (*features, std::nan (""), nullptr).size(), 200u);
}
