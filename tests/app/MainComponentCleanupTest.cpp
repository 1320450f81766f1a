// The clean-up analysis in process: it follows the first analysis on its own
// thread, its click map reaches what is played and exported, and opening
// another recording or closing the window drops it.

#include "app/MainComponent.h"
#include "MainComponentFixture.h"
#include "render/SpectralSettings.h"
#include "support/ClickFixture.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace vellora::test;

constexpr int cleanupTimeoutMs = 60000;
constexpr auto clicks = insertedClicks;

struct MainComponentCleanupTest : MainComponentToolTest<>
{
    MainComponentCleanupTest() { main = std::make_unique<MainComponent>(); }

    /** The speech recording with single-sample spikes of 0.8 at 2.000 s and 5.500 s. */
    juce::File speechWithClicks() const
    {
        const auto file = files / "talk with clicks.wav";
        EXPECT_TRUE (writeSpeechWithClicks (file));
        return file;
    }

    bool waitForFeatures()
    {
        return pumpUntil ([&] { return main->getCleanupFeatures() != nullptr; }, cleanupTimeoutMs);
    }
};
} // namespace

TEST_F (MainComponentCleanupTest, ClicksOfAProjectAreMarkedAndRepairedOnceTheFeaturesArrive)
{
    // Clicks, noise and the EQ fixes on, and with them tools whose stages are
    // not in the chain yet.
    const auto recording = speechWithClicks();
    main->openProject (projectWith (recording, "cleanclicksOn=\"1\" cleanplosivesOn=\"1\" cleannoiseOn=\"1\" "
                                               "cleannoiseOption=\"1\" cleanbreathsOn=\"1\" cleancompressorOn=\"1\" "
                                               "cleanmushOn=\"1\" cleanconsonantsOn=\"1\""));
    ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs));

    // The first analysis is in: the clean-up runs, nothing is marked yet.
    EXPECT_TRUE (main->isCleanupRunning() || main->getCleanupFeatures() != nullptr);
    ASSERT_TRUE (waitForFeatures());
    EXPECT_FALSE (main->isCleanupRunning());
    EXPECT_EQ (main->getCleanupFeatures()->length, 743261);

    const auto map = main->getClickMap();
    ASSERT_NE (map, nullptr);
    EXPECT_EQ (map->features, main->getCleanupFeatures());
    for (const auto at : clicks)
    {
        bool marked = false;
        for (const auto& [start, end] : map->stretches)
            marked = marked || (start <= at && at < end);
        EXPECT_TRUE (marked) << at;
    }

    // Playback was rebuilt with the maps; of the clean tools the click
    // repair, the plosives, breaths and consonants, the noise reduction, the
    // compressor (recommended for this voice at its first Amount) and the EQ
    // fixes reach the chain.
    const auto& playing = main->getPlaybackSettings();
    EXPECT_EQ (playing.clickMap, map);
    EXPECT_EQ (playing.cleanupFeatures, main->getCleanupFeatures());
    for (const auto id : { cleanClicks, cleanPlosives, cleanNoise, cleanBreaths, cleanCompressor, cleanMush,
                           cleanConsonants })
        EXPECT_TRUE (playing.clean[(size_t) id].On) << id;
    for (const auto* eventMap : { &playing.plosiveMap, &playing.breathMap, &playing.consonantMap })
        EXPECT_NE (*eventMap, nullptr);
    EXPECT_TRUE (playing.repairsActive());
    EXPECT_TRUE (playing.compressorActive());
    for (const auto id : { cleanReverb, cleanEq, cleanTone, cleanBoxiness })
        EXPECT_FALSE (playing.clean[(size_t) id].On) << id;
    EXPECT_TRUE (playing.noiseActive());
    EXPECT_TRUE (noiseReverbSettingsFor (playing, listenNone).noiseOn) << "the features hold a noise profile";
}

TEST_F (MainComponentCleanupTest, AnOpenDropsTheFeaturesAndTheRunningAnalysis)
{
    const auto first = speechWithClicks();
    main->openProject (projectWith (first, "cleanclicksOn=\"1\""));
    ASSERT_TRUE (waitForFeatures());
    ASSERT_NE (main->getClickMap(), nullptr);

    // Another recording: no features and no map until its own analysis is in,
    // and then its own.
    const auto second = files / "plain.wav";
    ASSERT_TRUE (dataFile ("speech-48k-mono.wav").copyFileTo (second));
    main->openRecording (second);
    EXPECT_EQ (main->getCleanupFeatures(), nullptr);
    EXPECT_EQ (main->getClickMap(), nullptr);
    EXPECT_EQ (main->getPlaybackSettings().clickMap, nullptr);
    ASSERT_TRUE (waitForFeatures());
    const auto plain = main->getCleanupFeatures();

    // Opening again while the clean-up runs: the running pass is stopped and
    // its result, if it was on its way, never arrives.
    main->openRecording (first);
    ASSERT_TRUE (pumpUntil ([&] { return main->isCleanupRunning(); }, analysisTimeoutMs));
    main->openRecording (second);
    EXPECT_FALSE (main->isCleanupRunning());
    EXPECT_EQ (main->getCleanupFeatures(), nullptr);
    ASSERT_TRUE (waitForFeatures());
    EXPECT_NE (main->getCleanupFeatures(), plain) << "a new analysis of its own";
    EXPECT_EQ (main->getCleanupFeatures()->clickCandidates.size(), plain->clickCandidates.size());
}

TEST_F (MainComponentCleanupTest, ClosingWhileTheCleanUpRunsPostsNothing)
{
    main->openRecording (speechWithClicks());
    ASSERT_TRUE (pumpUntil ([&] { return main->isCleanupRunning(); }, analysisTimeoutMs));
    main.reset();
    EXPECT_TRUE (deliverPostedMessages()) << "anything it posted finds no window and is dropped";
}

TEST_F (MainComponentCleanupTest, TheMusicDetectionRunsWhenAskedAndAnOpenDropsIt)
{
    const auto recording = speechWithClicks();
    main->openRecording (recording);
    ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs));
    EXPECT_FALSE (main->isMusicRunning()) << "nothing in the window starts it";
    EXPECT_EQ (main->getMusicMap(), nullptr);

    // Over the pauses of the speech mask, with the first second left out:
    // speech alone holds no music.
    const auto stretches = std::make_shared<const std::vector<Interval>> (std::vector<Interval> { { 0, 48000 } });
    main->startMusicDetection (main->getEdit().getSpeechMask(), stretches);
    EXPECT_TRUE (main->isMusicRunning());
    ASSERT_TRUE (pumpUntil ([&] { return main->getMusicMap() != nullptr; }, cleanupTimeoutMs));
    EXPECT_FALSE (main->isMusicRunning());
    EXPECT_FALSE (main->getMusicMap()->found);
    EXPECT_EQ (main->getMusicMap()->frames, 743261 / 1024 + 1);
    EXPECT_EQ (main->getPlaybackSettings().musicMap, nullptr) << "the window never hands it to the chain";

    // An open drops the map and the running detection; its result never arrives.
    main->startMusicDetection (main->getEdit().getSpeechMask(), nullptr);
    main->openRecording (recording);
    EXPECT_FALSE (main->isMusicRunning());
    EXPECT_EQ (main->getMusicMap(), nullptr);
    EXPECT_TRUE (deliverPostedMessages());
    EXPECT_EQ (main->getMusicMap(), nullptr);
}
