/*
 * Drives `TransportCommands` through a `TransportSwitch` of two fake transports and a fake clock,
 * playing a 20 s ramp recording edited to keep [0, 5 s), [6 s, 10 s) and [12 s, 20 s). `SetUp`
 * installs an edited source, so transport `a` is the active one in fixture tests. Tests seek,
 * toggle play, step through sections, loop and set stop positions, and move playback forward by
 * calling `a.play` with a sample count. Positions passed to the commands and read back from the
 * playhead are recording samples, while the fake transport's own position runs on the shorter
 * edited timeline.
 */
#include "PlaybackFakes.h"

#include "render/TransportCommands.h"

#include <gtest/gtest.h>

using namespace vellora::test;

namespace
{
constexpr double rate = 48000.0;
// 960000 samples.
constexpr std::int64_t length = 20 * 48000;

/** Playing the edit of a 20 s recording with [5 s, 6 s) and [10 s, 12 s) cut. */
struct TransportCommandsTest : ::testing::Test
{
    FakeClock clock;
    FakeTransport a, b;
    TransportSwitch transports { a, b, clock };
    TransportCommands commands { transports };
    // 240000, 288000, 480000 and 576000 are 5, 6, 10 and 12 s, so the edit is 240000 + 192000 +
    // 384000 = 816000 samples long.
    const std::vector<Interval> kept { { 0, 240000 }, { 288000, 480000 }, { 576000, length } };
    std::shared_ptr<const Channels> audio = rampAudio (1, length);

    std::unique_ptr<EditedAudioSource> source()
    {
        return std::make_unique<EditedAudioSource> (makeReader (audio, rate), buildEditMap (kept, length, 480, cutLayout),
                                                    RenderSettings(), listenNone);
    }

    // Installing before each test gives the commands an active source; without one they do
    // nothing.
    void SetUp() override { transports.install (source()); }

    std::int64_t playhead() const { return transports.getPlayheadSample(); }
};
} // namespace

TEST_F (TransportCommandsTest, SeekMapsThroughTheEdit)
{
    commands.seekTo (100000);
    EXPECT_EQ (playhead(), 100000);
    // A seek into a cut lands at the start of the next kept stretch.
    commands.seekTo (250000); // inside the first cut
    EXPECT_EQ (playhead(), 288000);
    // Past the end, the transport sits at the end of the edited timeline.
    commands.seekTo (length + 500);
    EXPECT_EQ (a.position, transports.getActiveSource()->getTotalLength());

    // A seek settles a switch under way and clears the stop position.
    commands.togglePlay();
    commands.setStopPosition (700000);
    // Installing a new source while playing leaves the switch pending.
    transports.install (source());
    ASSERT_EQ (transports.getState(), TransportSwitch::pending);
    // The seek settles the switch to idle and clears the stop position on the commands and on the
    // active source.
    commands.seekTo (600000);
    EXPECT_EQ (transports.getState(), TransportSwitch::idle);
    EXPECT_EQ (commands.getStopPosition(), -1);
    EXPECT_EQ (transports.getActiveSource()->getStopPosition(), -1);
    EXPECT_EQ (playhead(), 600000);
}

TEST_F (TransportCommandsTest, PlayPauseAndStop)
{
    commands.seekTo (96000);
    EXPECT_TRUE (commands.togglePlay());
    EXPECT_TRUE (a.playing);
    EXPECT_EQ (commands.getPlayStart(), 96000);

    // Advances 48000 samples, so the playhead reaches 96000 + 48000 = 144000.
    a.play (48000);
    EXPECT_FALSE (commands.togglePlay()); // pause: the playhead stays
    EXPECT_FALSE (a.playing);
    EXPECT_EQ (playhead(), 144000);

    EXPECT_TRUE (commands.togglePlay());
    EXPECT_EQ (commands.getPlayStart(), 144000);
    a.play (10000);
    // Stop goes back to 144000, where play was last pressed, not to the 154000 reached.
    EXPECT_TRUE (commands.stopPlayback()); // stop: back to where play was pressed
    EXPECT_FALSE (a.playing);
    EXPECT_EQ (playhead(), 144000);

    // Play at the end starts over.
    commands.seekTo (length);
    EXPECT_TRUE (commands.togglePlay());
    EXPECT_EQ (playhead(), 0);
    EXPECT_EQ (commands.getPlayStart(), 0);
}

TEST (TransportCommands, NothingToDoWithoutASource)
{
    FakeClock clock;
    FakeTransport a, b;
    TransportSwitch transports { a, b, clock };
    TransportCommands commands { transports };

    // No source is installed here, so every command reports false and the seek starts nothing.
    EXPECT_FALSE (commands.togglePlay());
    EXPECT_FALSE (commands.stopPlayback());
    EXPECT_FALSE (commands.stepSection (1, { { 0, 10 } }, true));
    EXPECT_FALSE (commands.toggleLoop ({ 0, 10 }, 0.0, 500, 1.0, 100).done);
    commands.seekTo (5);
    EXPECT_FALSE (a.playing);
}

TEST_F (TransportCommandsTest, PreviousAndNextSection)
{
    struct Case
    {
        const char* name;
        std::int64_t from;
        bool playing;
        std::int32_t direction;
        bool moves;
        std::int64_t to;
    };
    // Stopped, Previous goes back only to the current start from two samples past it, else to the
    // section before; playing, 0.3 s in still counts as the start and 0.6 s does not. 287999 is in
    // a cut, so the seek lands at 288000 and Next goes on to 576000.
    const std::vector<Case> cases {
        { "next from the middle", 300000, false, 1, true, 576000 },
        { "next from inside the last section", 700000, false, 1, false, 700000 },
        { "next one sample before a start", 287999, false, 1, true, 576000 },
        { "previous, stopped, two past a start", 288002, false, -1, true, 288000 },
        { "previous, stopped, one past a start", 288001, false, -1, true, 0 },
        { "previous, stopped, at a start", 288000, false, -1, true, 0 },
        { "previous, playing, 0.3 s after a start", 288000 + 14400, true, -1, true, 0 },
        { "previous, playing, 0.6 s after a start", 288000 + 28800, true, -1, true, 288000 },
        { "previous from the first section", 1000, false, -1, true, 0 },
    };

    for (const auto& c : cases)
    {
        commands.seekTo (c.from);
        // Sets the fake's playing flag directly, without moving the position.
        a.playing = c.playing;
        const auto before = playhead();
        EXPECT_EQ (commands.stepSection (c.direction, kept, true), c.moves) << c.name;
        EXPECT_EQ (playhead(), c.moves ? c.to : before) << c.name;
        a.playing = false;
    }

    // Before the first cut, Previous over the cuts goes to 0.
    commands.seekTo (100000);
    // The list passed here is the two cuts; from 100000, before both, Previous still goes to 0.
    EXPECT_TRUE (commands.stepSection (-1, { { 240000, 288000 }, { 480000, 576000 } }, true));
    EXPECT_EQ (playhead(), 0);

    commands.seekTo (100000);
    // The flag set to false means the sections are not known yet, so nothing moves.
    EXPECT_FALSE (commands.stepSection (1, kept, false)) << "before the analysis";
    EXPECT_FALSE (commands.stepSection (1, {}, true)) << "an empty list";
}

TEST_F (TransportCommandsTest, LoopOverTheSelectionJumpsBackAtItsEnd)
{
    // The playhead at 0 is outside [600000, 700000), so turning the loop on moves it to 600000; a
    // new selection turns into the loop and is to be cleared.
    auto toggle = commands.toggleLoop ({ 600000, 700000 }, 0.0, 1000, 100.0, length);
    EXPECT_TRUE (toggle.done);
    EXPECT_TRUE (toggle.clearSelection);
    EXPECT_TRUE (commands.isLoopOn());
    EXPECT_EQ (playhead(), 600000) << "a playhead outside the loop goes to its start";

    commands.seekTo (695000);
    commands.togglePlay();
    EXPECT_FALSE (commands.loopStep());
    a.play (4000);
    EXPECT_FALSE (commands.loopStep());
    a.play (2000);
    // 695000 + 4000 + 2000 = 701000 is past the loop end at 700000, so this step jumps back to the
    // start.
    EXPECT_TRUE (commands.loopStep());
    EXPECT_EQ (playhead(), 600000);

    // Off and on again over the same range.
    toggle = commands.toggleLoop ({}, 0.0, 1000, 100.0, length);
    EXPECT_FALSE (toggle.clearSelection);
    EXPECT_FALSE (commands.isLoopOn());
    EXPECT_EQ (commands.getLoopStart(), 600000);
    commands.toggleLoop ({}, 0.0, 1000, 100.0, length);
    EXPECT_TRUE (commands.isLoopOn());

    // A stop position stands in the loop's way.
    commands.seekTo (699000);
    commands.togglePlay();
    commands.setStopPosition (800000);
    commands.loopStep();
    a.play (2000);
    // A stop position of 800000, past the loop end, keeps `loopStep` from jumping at 701000.
    EXPECT_FALSE (commands.loopStep());
}

TEST_F (TransportCommandsTest, LoopRanges)
{
    // Limited to the recording.
    EXPECT_TRUE (commands.updateLoopRange (-100, length + 1000, true, length));
    EXPECT_EQ (commands.getLoopStart(), 0);
    EXPECT_EQ (commands.getLoopEnd(), length);
    EXPECT_FALSE (commands.updateLoopRange (0, length, true, length)) << "nothing changed";
    EXPECT_TRUE (commands.updateLoopRange (5, 5, true, length));
    EXPECT_FALSE (commands.isLoopOn()) << "an empty range is never on";

    // Without a selection or a range: the visible part of the view, less its right margin.
    commands.updateLoopRange (0, 0, false, length);
    commands.toggleLoop ({}, 1000.7, 562, 10.0, length);
    // The view start of 1000.7 is rounded down to 1000; the end comes out at 6000.
    EXPECT_EQ (commands.getLoopStart(), 1000);
    EXPECT_EQ (commands.getLoopEnd(), 6000);
    EXPECT_TRUE (commands.isLoopOn());

    commands.updateLoopRange (0, 0, false, length);
    commands.toggleLoop ({}, 1000.0, 40, 10.0, length);
    EXPECT_FALSE (commands.isLoopOn()) << "a view narrower than its margin";

    // A loop inside a cut is empty on the edited timeline: it never jumps.
    commands.toggleLoop ({ 250000, 280000 }, 0.0, 1000, 100.0, length);
    commands.seekTo (200000);
    commands.togglePlay();
    for (int i = 0; i < 20; ++i)
    {
        a.play (4800);
        EXPECT_FALSE (commands.loopStep());
    }
}

TEST_F (TransportCommandsTest, StopPositionStopsJustBeforeIt)
{
    commands.seekTo (100000);
    commands.togglePlay();
    commands.setStopPosition (300000); // on the recording, after the first cut
    // The source keeps the stop position on the edited timeline: 300000 on the recording is 252000
    // once the 48000-sample cut is taken out.
    EXPECT_EQ (transports.getActiveSource()->getStopPosition(), sourceToEdited (transports.getActiveSource()->getPlan(), 300000));

    a.play (100000);
    EXPECT_FALSE (commands.checkStopPosition());
    EXPECT_TRUE (a.playing);
    a.play (100000);
    // Edited position 300000 has now passed 252000; playback stops and the playhead reads one
    // sample before the stop position.
    EXPECT_TRUE (commands.checkStopPosition());
    EXPECT_FALSE (a.playing);
    EXPECT_EQ (playhead(), 299999);
    EXPECT_EQ (commands.getStopPosition(), -1);
    EXPECT_EQ (transports.getActiveSource()->getStopPosition(), -1);

    // While a switch is pending, clearing reaches the standby source too; a
    // stop position set is left to the active one.
    commands.togglePlay();
    transports.install (source());
    // With a switch pending, setting a stop position reaches only the active source.
    commands.setStopPosition (500000);
    EXPECT_EQ (transports.getStandbySource()->getStopPosition(), -1);
    transports.getStandbySource()->setStopPosition (1234);
    // Clearing with -1 also resets the stop position set directly on the standby source.
    commands.setStopPosition (-1);
    EXPECT_EQ (transports.getStandbySource()->getStopPosition(), -1);
}
