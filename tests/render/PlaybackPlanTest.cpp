/*
 * Tests how makePlaybackPlan picks the timeline to play from an analysed edit, the play mode, the
 * listen target, the as-recorded flag, play-only marks and optional clean-up features. The fixture
 * opens a 5 s recording in an EditUpdate, hands it levels with three talking stretches, and
 * updates the edit so that pause cuts exist before each test runs. Each test compares the returned
 * plan with edit.makeEditPlan, with buildEditMap over the stretches it expects, or with the
 * one-section identity plan, and checks followsEdit. playOver renders a plan over audio that marks
 * chosen stretches with 1s, to show which source frames reach the output.
 */
#include "RenderTestSupport.h"

#include "render/EditedAudioSource.h"
#include "render/PlaybackPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vellora::test;

namespace
{
constexpr double rate = 48000.0;
// One level block is 480 frames, 10 ms at this rate, so 500 blocks make the 5 s recording.
constexpr int blockSize = 480;

// The host that EditUpdate calls back into, reduced to fixed answers and empty callbacks so that
// only the edit's own state shapes the plans.
struct QuietHost : EditUpdate::Host
{
    int getOutputMode() const override { return 2; } // the saved file mutes the pauses
    bool playbackFollowsEdit() const override { return true; }
    bool isDeEsserOn() const override { return false; }
    bool isSpeechMaskInUse() const override { return false; }
    std::shared_ptr<const std::vector<float>> getAppliedLevelerGains() const override { return {}; }
    std::shared_ptr<const std::vector<float>> getComparedLevelerGains() const override { return {}; }
    void refreshLoudnessAndSibilance() override {}
    void requestPlaybackRebuild() override {}
    void showWaveform (const WaveformData&) override {}
    void refreshInfoLine() override {}
};

/** An analysed 5 s recording: talk, two long pauses, talk. */
struct PlaybackPlanTest : ::testing::Test
{
    QuietHost host;
    EditUpdate edit { host };
    // One level per block, -80 dB except where SetUp raises the talking stretches to -20 dB; the
    // peaks stay at -6 dB throughout.
    std::vector<float> levels = std::vector<float> (500, -80.0f);
    std::vector<float> peaks = std::vector<float> (500, -6.0f);
    static constexpr std::int64_t length = 500 * blockSize;

    void SetUp() override
    {
        // Blocks [20, 100), [200, 300) and [400, 480) talk; the quiet between them is long enough
        // to be cut as pauses.
        for (const auto& [from, to] : { std::pair { 20, 100 }, { 200, 300 }, { 400, 480 } })
            std::fill (levels.begin() + from, levels.begin() + to, -20.0f);
        // The steps run in this order: the recording, then its analysis, then the pause settings,
        // then updateEdit, which produces the detection the tests read.
        edit.recordingOpened (rate, length);
        edit.analysisFinished (levels, peaks, blockSize);
        PauseParams params;
        // With keepPart off the pauses are cut whole, which gives Cuts stretches to play.
        params.keepPart = false;
        edit.setPauseParams (params);
        edit.updateEdit();
        ASSERT_FALSE (edit.getDetection().cuts.empty());
    }

    /** Plays a plan over audio that is 1 inside the stretches, 0 elsewhere. */
    static std::vector<float> playOver (const EditPlan& plan, const std::vector<Interval>& ones)
    {
        // A single channel holding the recording's full length, so every interval of the plan
        // reads real frames.
        auto audio = std::make_shared<Channels> (1, std::vector<float> ((size_t) length, 0.0f));
        for (const auto& i : ones)
            std::fill (audio->front().begin() + i.start, audio->front().begin() + i.end, 1.0f);

        EditedAudioSource source (makeReader (audio, rate), plan, RenderSettings(), listenNone);
        // The output buffer and the prepared block size both equal the plan's whole output, so one
        // getNextAudioBlock renders the plan completely.
        juce::AudioBuffer<float> out (1, (int) plan.outputLength);
        source.prepareToPlay ((int) plan.outputLength, rate);
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        return { out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples() };
    }

    static bool isIdentity (const EditPlan& plan)
    {
        // A plan that passes the recording through unchanged: one section covering every frame.
        return plan.sections.size() == 1 && plan.outputLength == length && plan.sections[0].length == length;
    }
};
} // namespace

TEST_F (PlaybackPlanTest, CutsPlaysOnlyTheCutStretches)
{
    const auto& cuts = edit.getDetection().cuts;
    const auto result = makePlaybackPlan (edit, PlayMode::cuts, listenNone, false, {});
    EXPECT_TRUE (result.followsEdit);

    std::int64_t total = 0;
    for (const auto& cut : cuts)
        total += cut.length();
    // Joining the cuts overlaps them, so the output is shorter than their sum but loses under 480
    // frames per cut.
    EXPECT_LT (result.plan.outputLength, total); // joined with crossfades
    EXPECT_GT (result.plan.outputLength, total - 480 * (std::int64_t) cuts.size());

    // Nothing of the kept sections is heard, and the cuts are.
    for (const auto sample : playOver (result.plan, edit.getDetection().keptSections))
        ASSERT_EQ (sample, 0.0f);
    const auto heard = playOver (result.plan, cuts);
    // At least 90 % of the output is full-scale 1, leaving room for the crossfaded joins.
    EXPECT_GT (std::count_if (heard.begin(), heard.end(), [] (float x) { return x >= 1.0f; }),
               (std::ptrdiff_t) heard.size() * 9 / 10);

    // With the Pauses switch off the saved file cuts nothing; Cuts still plays the cuts.
    edit.setBypass (true);
    edit.updateEdit();
    // Bypass changes the saved file's edit only; the Cuts plan compares equal to the one made
    // before.
    EXPECT_EQ (makePlaybackPlan (edit, PlayMode::cuts, listenNone, false, {}).plan, result.plan);
}

TEST_F (PlaybackPlanTest, ModesAndListeningChooseTheTimeline)
{
    struct Case
    {
        const char* name;
        PlayMode mode;
        ListenTarget listen;
        bool asRecorded;
        bool edited;
    };
    // Only edited playback with no listen target, or listening to the EQ or boxiness, follows the
    // edit; any other listen target, an as-recorded mark, or hum in Cuts mode plays the recording
    // as it is.
    const std::vector<Case> cases {
        { "original", PlayMode::original, listenNone, false, false },
        { "edited", PlayMode::edited, listenNone, false, true },
        { "edited, listening to the EQ", PlayMode::edited, listenEq, false, true },
        { "edited, listening to boxiness", PlayMode::edited, listenBoxiness, false, true },
        { "edited, listening to clicks", PlayMode::edited, listenClicks, false, false },
        { "edited, listening to the background", PlayMode::edited, listenBackground, false, false },
        { "edited, a mark played as recorded", PlayMode::edited, listenNone, true, false },
        { "cuts, listening to hum", PlayMode::cuts, listenHum, false, false },
        { "cuts, a mark played as recorded", PlayMode::cuts, listenNone, true, false },
    };

    for (const auto& c : cases)
    {
        const auto result = makePlaybackPlan (edit, c.mode, c.listen, c.asRecorded, {});
        EXPECT_EQ (result.followsEdit, c.edited) << c.name;
        if (c.edited)
            EXPECT_EQ (result.plan, edit.makeEditPlan (true, true)) << c.name;
        else
            EXPECT_TRUE (isIdentity (result.plan)) << c.name;
    }

    // Edited always skips the pauses, though the saved file only mutes them.
    EXPECT_LT (makePlaybackPlan (edit, PlayMode::edited, listenNone, false, {}).plan.outputLength, length);

    // Cuts before the analysis plays the recording.
    QuietHost otherHost;
    // A second edit that has a recording but no analysis, and so has no cuts.
    EditUpdate fresh (otherHost);
    fresh.recordingOpened (rate, length);
    const auto unanalysed = makePlaybackPlan (fresh, PlayMode::cuts, listenNone, false, {});
    EXPECT_FALSE (unanalysed.followsEdit);
    EXPECT_TRUE (isIdentity (unanalysed.plan));
}

TEST_F (PlaybackPlanTest, PlayOnlyMarksAreWidenedAndMerged)
{
    // Converts seconds to frames at 48 kHz, rounded to the nearest frame.
    const auto s = [] (double seconds) { return (std::int64_t) std::llround (seconds * rate); };
    struct Case
    {
        const char* name;
        std::vector<Interval> marks;
        std::vector<Interval> stretches;
    };
    // Each mark grows by 0.35 s on both sides, e.g. [1.0, 1.1) becomes [0.65, 1.35); stretches
    // that then touch merge, and ones 0.01 s apart remain two.
    const std::vector<Case> cases {
        { "one mark", { { s (1.0), s (1.1) } }, { { s (0.65), s (1.35) } } },
        { "0.6 s apart merge", { { s (1.0), s (1.1) }, { s (1.7), s (1.8) } }, { { s (0.65), s (2.05) } } },
        { "0.61 s apart stay apart", { { s (1.0), s (1.1) }, { s (1.71), s (1.8) } },
          { { s (0.65), s (1.35) }, { s (1.36), s (2.05) } } },
        { "a mark inside the one before", { { s (1.0), s (3.0) }, { s (1.5), s (1.6) } }, { { s (0.65), s (3.25) } } },
        { "limited to the recording", { { s (0.1), s (0.2) }, { s (4.9), s (5.0) } }, { { 0, s (0.45) }, { s (4.55), length } } },
    };

    for (const auto& c : cases)
    {
        // Marks are followed even in Original mode, and the plan is built with the cut layout.
        const auto result = makePlaybackPlan (edit, PlayMode::original, listenClicks, false, c.marks);
        EXPECT_TRUE (result.followsEdit) << c.name;
        EXPECT_EQ (result.plan, buildEditMap (c.stretches, length, 480, cutLayout)) << c.name;
    }
}

TEST_F (PlaybackPlanTest, ListeningToHumNoiseOrReverbPlaysThePauses)
{
    // The clean-up features on the level blocks: talk at 20-100, 200-300 and
    // 400-480, quiet in between, with two stretches far under the quiet level.
    vellora::CleanupFeatures features;
    // The features reuse the fixture's block grid: one feature frame for each level block.
    features.sampleRate = rate;
    features.hop = blockSize;
    features.length = length;
    features.levelDb = levels;
    features.quietLevelDb = -80.0f;
    features.loudLevelDb = -20.0f;
    // Blocks [5, 18) and [150, 160) fall well below the quiet level and are left out of the pauses
    // that play.
    std::fill (features.levelDb.begin() + 5, features.levelDb.begin() + 18, -100.0f);
    std::fill (features.levelDb.begin() + 150, features.levelDb.begin() + 160, -100.0f);
    ASSERT_NE (edit.getSpeechMask(), nullptr);

    // From two blocks away from each word the pause is heard; [0, 5) and
    // [18, 19) are under 60 ms.
    const auto b = [] (std::int64_t block) { return block * blockSize; };
    // The pauses start two blocks after a word ends (block 99, so 101) and end one block before
    // the next begins (200, so 199); [150, 160) is removed from the middle pause.
    const std::vector<Interval> pauses { { b (101), b (150) }, { b (160), b (199) }, { b (301), b (399) }, { b (481), length } };
    for (const auto listen : { listenHum, listenNoise, listenReverb })
    {
        const auto result = makePlaybackPlan (edit, PlayMode::edited, listen, false, {}, &features);
        EXPECT_TRUE (result.followsEdit) << listen;
        EXPECT_EQ (result.plan, buildEditMap (pauses, length, 480, cutLayout)) << listen;
    }

    // Other tools, no features, play-only marks, or no pause loud enough: the recording.
    EXPECT_TRUE (isIdentity (makePlaybackPlan (edit, PlayMode::original, listenClicks, false, {}, &features).plan));
    EXPECT_TRUE (isIdentity (makePlaybackPlan (edit, PlayMode::original, listenNoise, false, {}, nullptr).plan));
    // A mark takes precedence over the features: the single stretch runs from 0 to 12000 frames
    // past the mark's end.
    EXPECT_EQ (makePlaybackPlan (edit, PlayMode::original, listenNoise, false, { { b (10), b (11) } }, &features).plan,
               buildEditMap ({ { 0, b (11) + 12000 } }, length, 480, cutLayout));
    // With every level at -100 dB no pause qualifies, so the recording is played and the plan does
    // not follow the edit.
    std::fill (features.levelDb.begin(), features.levelDb.end(), -100.0f);
    const auto silent = makePlaybackPlan (edit, PlayMode::original, listenNoise, false, {}, &features);
    EXPECT_TRUE (isIdentity (silent.plan));
    EXPECT_FALSE (silent.followsEdit);
}
