// The compressor of a project reaches what is played (and, through the same
// snapshot, what is exported): set by hand at once, recommended once the
// clean-up analysis is in, and never while it is switched off; its row and
// panel in the dock say so.

#include "app/MainComponent.h"
#include "MainComponentFixture.h"
#include "render/CompressorParams.h"

#include <gtest/gtest.h>

namespace
{
using namespace vellora::test;

constexpr int cleanupTimeoutMs = 60000;

struct MainComponentVoiceToolsTest : MainComponentToolTest<>
{
    juce::File recording = files / "talk.wav";

    MainComponentVoiceToolsTest()
    {
        EXPECT_TRUE (dataFile ("speech-48k-mono.wav").copyFileTo (recording));
        main = std::make_unique<MainComponent>();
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
        const char* row;      // the row's text in the tools list
        const char* tooltip;  // how the row's tooltip starts: the dock status the export report lists
        const char* finding;  // how the panel's status paragraph starts
    };

    // threshold, ratio, knee, attack, release, output, dry/wet, look-ahead,
    // RMS, automatic make-up, expand, log envelope
    const std::vector<Case> cases {
        { "set by hand", "cleancompressorOn=\"1\" cleancompressorManual=\"1\" "
                         "cleancompressorValues=\"-30,4,0,5,150,0,100,5,1,0,0,0\"",
          true, -30.0f, 4.0f, 5.0f, "Compressor: on", "Compressing at -30.0 dB, 4.0:1. ",
          "Set for this voice: threshold -30 dB, ratio 4.0:1, make-up +0.0 dB." },
        { "set by hand, switched off", "cleancompressorOn=\"0\" cleancompressorManual=\"1\" "
                                       "cleancompressorValues=\"-30,4,0,5,150,0,100,5,1,0,0,0\"",
          false, 0.0f, 0.0f, 0.0f, "Compressor: off", "Not compressed. ",
          "Set for this voice: threshold -30 dB, ratio 4.0:1, make-up +0.0 dB." },
        { "a limiter set by hand", "cleancompressorOn=\"1\" cleancompressorManual=\"1\" "
                                   "cleancompressorValues=\"-12,100,0,5,150,0,100,1,1,0,0,0\"",
          true, -12.0f, 100.0f, 1.0f, "Compressor: on", "Compressing at -12.0 dB, \xe2\x88\x9e:1. ",
          "Set for this voice: threshold -12 dB, ratio 100.0:1, make-up +0.0 dB." },
        { "recommended at half", "cleancompressorOn=\"1\" cleancompressorA=\"50\"", true, 0.0f, 0.0f, 1.0f,
          "Compressor: on", "Compressing, 50 %. ", "Set for this voice: threshold -" },
        { "recommended at nothing", "cleancompressorOn=\"1\" cleancompressorA=\"0\"", false, 0.0f, 0.0f, 0.0f,
          "Compressor: off", "Not compressed. ", "" },
    };

    for (const auto& c : cases)
    {
        main->openProject (projectWith (recording, c.attributes));
        ASSERT_TRUE (pumpUntil ([&] { return main->getCleanupFeatures() != nullptr; }, cleanupTimeoutMs)) << c.name;
        pump (50);

        // What the tools list and the compressor's panel say.
        auto* row = dynamic_cast<juce::Button*> (findById (*main, "compressorRow"));
        auto* panel = findById (*main, "compressorPanel");
        ASSERT_NE (row, nullptr);
        ASSERT_NE (panel, nullptr);
        auto* status = dynamic_cast<juce::Label*> (findById (*panel, "toolStatus"));
        ASSERT_NE (status, nullptr);
        EXPECT_EQ (row->getButtonText(), c.row) << c.name;
        EXPECT_TRUE (row->getTooltip().startsWith (juce::CharPointer_UTF8 (c.tooltip))) << c.name << ": "
                                                                                     << row->getTooltip();
        EXPECT_TRUE (status->getText().startsWith (c.finding)) << c.name << ": " << status->getText();
        if (*c.finding == 0)
            EXPECT_EQ (status->getText(), "") << c.name;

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
