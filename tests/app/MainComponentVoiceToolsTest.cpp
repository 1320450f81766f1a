// The compressor of a project reaches what is played (and, through the same
// snapshot, what is exported): set by hand at once, recommended once the
// clean-up analysis is in, and never while it is switched off.

#include "app/MainComponent.h"
#include "MainComponentTestSupport.h"
#include "render/CompressorParams.h"

#include <gtest/gtest.h>

namespace
{
using namespace vellora::test;

constexpr int cleanupTimeoutMs = 60000;

struct MainComponentVoiceToolsTest : ::testing::Test
{
    ScopedDataFolder data;
    TempFolder files;
    std::unique_ptr<MainComponent> main = std::make_unique<MainComponent>();

    ~MainComponentVoiceToolsTest() override
    {
        main.reset();
        dismissAlerts();
    }

    /** A project on a copy of the speech recording with the pauses left alone. */
    juce::File projectWith (const juce::String& cleanAttributes) const
    {
        const auto recording = files / "talk.wav";
        if (! recording.existsAsFile())
            EXPECT_TRUE (dataFile ("speech-48k-mono.wav").copyFileTo (recording));
        const auto project = files / "show.vl";
        project.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VelloraSession path=\""
                                 + recording.getFullPathName() + "\" size=\"" + juce::String (recording.getSize())
                                 + "\" bypass=\"1\" " + cleanAttributes + " project=\"1\"/>\n");
        return project;
    }
};
} // namespace

TEST_F (MainComponentVoiceToolsTest, TheCompressorOfAProjectIsPlayed)
{
    struct Case
    {
        const char* name;
        const char* attributes;
        bool heard;
        float thresholdDb, ratio, lookAheadMs;
    };

    // threshold, ratio, knee, attack, release, output, dry/wet, look-ahead,
    // RMS, automatic make-up, expand, log envelope
    const std::vector<Case> cases {
        { "set by hand", "cleancompressorOn=\"1\" cleancompressorManual=\"1\" "
                         "cleancompressorValues=\"-30,4,0,5,150,0,100,5,1,0,0,0\"",
          true, -30.0f, 4.0f, 5.0f },
        { "set by hand, switched off", "cleancompressorOn=\"0\" cleancompressorManual=\"1\" "
                                       "cleancompressorValues=\"-30,4,0,5,150,0,100,5,1,0,0,0\"",
          false, 0.0f, 0.0f, 0.0f },
        { "recommended at half", "cleancompressorOn=\"1\" cleancompressorA=\"50\"", true, 0.0f, 0.0f, 1.0f },
        { "recommended at nothing", "cleancompressorOn=\"1\" cleancompressorA=\"0\"", false, 0.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        main->openProject (projectWith (c.attributes));
        ASSERT_TRUE (pumpUntil ([&] { return main->getCleanupFeatures() != nullptr; }, cleanupTimeoutMs)) << c.name;
        pump (50);

        const auto& playing = main->getPlaybackSettings();
        EXPECT_EQ (playing.compressorActive(), c.heard) << c.name;
        if (! c.heard)
            continue;

        EXPECT_EQ (playing.cleanupFeatures, main->getCleanupFeatures()) << c.name;
        EXPECT_NE (playing.compressorMeter, nullptr) << c.name;

        const auto params = compressorParamsFor (playing.cleanupFeatures, playing.clean[cleanCompressor]);
        EXPECT_EQ (params.lookAheadMs, c.lookAheadMs) << c.name;
        if (c.ratio > 0.0f)
        {
            EXPECT_EQ (params.thresholdDb, c.thresholdDb) << c.name;
            EXPECT_EQ (params.ratio, c.ratio) << c.name;
            EXPECT_EQ (params.kneeDb, 0.0f) << c.name;
        }
        else
        {
            // Recommended for this voice: a threshold among its words, a gentle ratio.
            EXPECT_LT (params.thresholdDb, -10.0f) << c.name;
            EXPECT_GT (params.thresholdDb, -60.0f) << c.name;
            EXPECT_GT (params.ratio, 1.0f) << c.name;
            EXPECT_LE (params.ratio, 2.5f) << c.name;
        }
    }
}
