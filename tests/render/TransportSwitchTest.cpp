#include "PlaybackFakes.h"

#include "render/TransportSwitch.h"

#include <gtest/gtest.h>

using namespace vellora::test;

namespace
{
constexpr double rate = 48000.0;
constexpr std::int64_t length = 20 * 48000;
constexpr int quarterSecond = 12000;

/** Two fake transports under a switch, over a 20 s recording. */
struct TransportSwitchTest : ::testing::Test
{
    FakeClock clock;
    FakeTransport a, b;
    TransportSwitch transports { a, b, clock };
    std::shared_ptr<const Channels> audio = rampAudio (1, length);

    /** The recording with [5 s, 6 s) and [10 s, 12 s) cut out. */
    static EditPlan editedPlan()
    {
        return buildEditMap ({ { 0, 240000 }, { 288000, 480000 }, { 576000, length } }, length, 480, cutLayout);
    }

    static EditPlan wholePlan() { return buildEditMap ({ { 0, length } }, length, 0, cutLayout); }

    std::unique_ptr<EditedAudioSource> source (const EditPlan& plan)
    {
        return std::make_unique<EditedAudioSource> (makeReader (audio, rate), plan, RenderSettings(), listenNone);
    }

    /** Starts playing the whole recording at a position of it. */
    void playWholeFrom (std::int64_t position)
    {
        ASSERT_EQ (transports.install (source (wholePlan())), TransportSwitch::Installed::active);
        a.setReadPosition (position);
        a.start();
    }

    /** Time and the device move on together; both transports play. */
    void elapse (std::uint32_t ms)
    {
        clock.advance (ms);
        a.play ((std::int64_t) ms * 48);
        b.play ((std::int64_t) ms * 48);
    }
};
} // namespace

TEST_F (TransportSwitchTest, RebuildWhileStoppedKeepsThePlayheadOnTheRecording)
{
    transports.setVolume (0.5f);
    ASSERT_EQ (transports.install (source (wholePlan())), TransportSwitch::Installed::active);
    EXPECT_EQ (a.gain, 0.5f);
    a.setReadPosition (300000); // 6.25 s into the recording
    EXPECT_EQ (transports.getPlayheadSample(), 300000);

    auto* old = transports.getActiveSource();
    EXPECT_EQ (transports.install (source (editedPlan())), TransportSwitch::Installed::active);
    EXPECT_NE (transports.getActiveSource(), old);
    EXPECT_EQ (a.source, transports.getActiveSource());
    EXPECT_FALSE (a.playing);
    EXPECT_EQ (transports.getState(), TransportSwitch::idle);
    EXPECT_EQ (transports.getPlayheadSample(), 300000);
    EXPECT_LT (a.position, 300000); // the edited timeline is shorter before it
    EXPECT_EQ (b.source, nullptr);
}

TEST_F (TransportSwitchTest, SwitchWaitsForTheQuarterSecondThenRetiresTheOld)
{
    transports.setVolume (0.8f);
    playWholeFrom (400000);
    auto* old = transports.getActiveSource();

    EXPECT_EQ (transports.install (source (editedPlan())), TransportSwitch::Installed::standby);
    EXPECT_EQ (transports.getState(), TransportSwitch::pending);
    EXPECT_EQ (transports.getActiveSource(), old);
    EXPECT_TRUE (a.playing);
    EXPECT_EQ (a.gain, 0.8f);
    EXPECT_TRUE (b.playing);
    EXPECT_EQ (b.gain, 0.0f);
    EXPECT_EQ (editedToSource (b.source->getPlan(), b.position), 400000); // lined up on the recording

    // Not before 150 ms, and not before the next quarter second is rendered.
    elapse (140);
    transports.checkTransportSwap();
    EXPECT_EQ (transports.getState(), TransportSwitch::pending);
    b.readAhead (quarterSecond);
    elapse (20);
    transports.checkTransportSwap();
    EXPECT_EQ (transports.getState(), TransportSwitch::pending) << "the read-ahead fell behind the device";
    EXPECT_EQ (transports.getReseekCount(), 0);

    b.readAhead (2 * quarterSecond);
    transports.checkTransportSwap();
    EXPECT_EQ (transports.getState(), TransportSwitch::switched);
    EXPECT_EQ (&transports.getActiveTransport(), &b);
    EXPECT_EQ (b.gain, 0.8f);
    EXPECT_EQ (a.gain, 0.0f);
    EXPECT_TRUE (a.playing) << "the old transport plays on silently while the gains cross";
    EXPECT_EQ (transports.getStandbySource(), old);

    elapse (79);
    transports.checkTransportSwap();
    EXPECT_EQ (transports.getState(), TransportSwitch::switched);
    elapse (1);
    transports.checkTransportSwap();
    EXPECT_EQ (transports.getState(), TransportSwitch::idle);
    EXPECT_FALSE (a.playing);
    EXPECT_EQ (a.source, nullptr);
    EXPECT_EQ (transports.getStandbySource(), nullptr);
    EXPECT_TRUE (b.playing);
}

TEST_F (TransportSwitchTest, SwitchesAnywayAfterFiveSeconds)
{
    playWholeFrom (600000); // in the last section: both plans stay in line for 7.5 s
    transports.install (source (editedPlan()));
    for (std::uint32_t t = 33; t <= TransportSwitch::giveUpMs; t += 33)
    {
        elapse (33);
        b.source->setNextReadPosition (b.position); // the read-ahead never gets ahead
        transports.checkTransportSwap();
        ASSERT_EQ (transports.getState(), TransportSwitch::pending) << t;
    }
    elapse (33);
    transports.checkTransportSwap();
    EXPECT_EQ (transports.getState(), TransportSwitch::switched);
}

TEST_F (TransportSwitchTest, MisalignedStandbyIsReseekedAtMostFourTimes)
{
    playWholeFrom (100000);
    transports.install (source (editedPlan()));
    b.readAhead (4 * quarterSecond);

    for (int reseek = 1; reseek <= 4; ++reseek)
    {
        b.position += 5000; // out of line again
        elapse (150);
        const auto seeks = b.seeks;
        transports.checkTransportSwap();
        EXPECT_EQ (transports.getState(), TransportSwitch::pending);
        EXPECT_EQ (transports.getReseekCount(), reseek);
        EXPECT_EQ (b.seeks, seeks + 1);
        EXPECT_EQ (editedToSource (b.source->getPlan(), b.position), transports.getPlayheadSample());
        b.readAhead (4 * quarterSecond);

        elapse (149); // each re-seek waits another 150 ms
        transports.checkTransportSwap();
        EXPECT_EQ (transports.getReseekCount(), reseek);
    }

    // A fifth misalignment is accepted: the coverage test decides.
    b.position += 5000;
    elapse (150);
    transports.checkTransportSwap();
    EXPECT_EQ (transports.getReseekCount(), 4);
    EXPECT_EQ (transports.getState(), TransportSwitch::switched);
}

TEST_F (TransportSwitchTest, UnsteadyReadsNeverTriggerAReseek)
{
    playWholeFrom (100000);
    transports.install (source (editedPlan()));
    b.position += 5000;
    a.driftPerRead = 1; // the audio thread moves between every two reads

    elapse (150);
    transports.checkTransportSwap();
    EXPECT_EQ (transports.getReseekCount(), 0);
}

TEST_F (TransportSwitchTest, RebuildSoonAfterASwitchIsPostponed)
{
    playWholeFrom (50000);

    ASSERT_EQ (transports.install (source (editedPlan())), TransportSwitch::Installed::standby);
    b.readAhead (4 * quarterSecond);
    elapse (150);
    transports.checkTransportSwap();
    ASSERT_EQ (transports.getState(), TransportSwitch::switched);

    // A second rebuild 50 ms after the switch: postponed, nothing changes.
    elapse (50);
    EXPECT_EQ (transports.install (source (wholePlan())), TransportSwitch::Installed::postponed);
    EXPECT_EQ (transports.getState(), TransportSwitch::switched);

    // The timer retires the old transport; a rebuild asked for again then switches.
    for (int t = 0; t < 200 && transports.getState() != TransportSwitch::idle; t += 33)
    {
        elapse (33);
        transports.checkTransportSwap();
    }
    EXPECT_EQ (transports.getState(), TransportSwitch::idle);
    EXPECT_EQ (transports.install (source (wholePlan())), TransportSwitch::Installed::standby);
    EXPECT_EQ (transports.getState(), TransportSwitch::pending);
}

TEST_F (TransportSwitchTest, LaterRebuildsFinishOrAbandonTheSwitchUnderWay)
{
    playWholeFrom (50000);
    transports.install (source (editedPlan()));
    auto* firstNew = transports.getStandbySource();

    // Pending: the standby source is replaced and the wait starts over.
    elapse (100);
    transports.install (source (wholePlan()));
    EXPECT_NE (transports.getStandbySource(), firstNew);
    EXPECT_EQ (transports.getState(), TransportSwitch::pending);
    elapse (100);
    transports.checkTransportSwap();
    EXPECT_EQ (transports.getState(), TransportSwitch::pending);

    // Switched 80 ms ago but not yet retired: retired at once, then pending.
    b.readAhead (4 * quarterSecond);
    elapse (50);
    transports.checkTransportSwap();
    ASSERT_EQ (transports.getState(), TransportSwitch::switched);
    elapse (80);
    EXPECT_EQ (transports.install (source (editedPlan())), TransportSwitch::Installed::standby);
    EXPECT_EQ (&transports.getActiveTransport(), &b);
    EXPECT_EQ (a.source, transports.getStandbySource());
    EXPECT_EQ (transports.getState(), TransportSwitch::pending);

    // Settling a pending switch makes the new source audible now.
    transports.setVolume (0.3f);
    transports.swapTransports();
    EXPECT_EQ (transports.getState(), TransportSwitch::idle);
    EXPECT_EQ (&transports.getActiveTransport(), &a);
    EXPECT_EQ (a.gain, 0.3f);
    EXPECT_FALSE (b.playing);
    EXPECT_EQ (b.gain, 0.0f);
    EXPECT_EQ (b.source, nullptr);
}

TEST_F (TransportSwitchTest, SmoothedPlayheadRunsOnAndNeverGoesBack)
{
    EXPECT_EQ (transports.getSmoothedPlayheadSample(), 0);
    playWholeFrom (48000);
    EXPECT_EQ (transports.getSmoothedPlayheadSample(), 48000);

    // Between audio callbacks the transport stands still; the shown playhead runs on.
    clock.hiResMs += 10.0;
    EXPECT_EQ (transports.getSmoothedPlayheadSample(), 48480);

    // The transport jumps a block ahead: the display follows by prediction, not jumps.
    a.position += 1024;
    clock.hiResMs += 10.0;
    const auto shown = transports.getSmoothedPlayheadSample();
    EXPECT_GT (shown, 48480);
    EXPECT_LT (shown, 48000 + 1024);

    // The transport falls back a little: the display does not.
    a.position -= 300;
    EXPECT_GE (transports.getSmoothedPlayheadSample(), shown);

    // A seek (more than 60 ms away) resynchronises.
    a.position = 600000;
    EXPECT_EQ (transports.getSmoothedPlayheadSample(), 600000);

    // Never past the end.
    a.position = length - 10;
    transports.getSmoothedPlayheadSample();
    clock.hiResMs += 50.0;
    EXPECT_EQ (transports.getSmoothedPlayheadSample(), length);
}

TEST_F (TransportSwitchTest, ResetInTheMiddleOfASwitchLetsGoOfEverything)
{
    transports.setVolume (0.6f);
    playWholeFrom (100000);
    ASSERT_EQ (transports.install (source (editedPlan())), TransportSwitch::Installed::standby);

    transports.reset();

    EXPECT_EQ (transports.getState(), TransportSwitch::idle);
    EXPECT_EQ (transports.getActiveSource(), nullptr);
    EXPECT_EQ (transports.getStandbySource(), nullptr);
    for (const auto* t : { &a, &b })
    {
        EXPECT_FALSE (t->playing);
        EXPECT_EQ (t->source, nullptr);
    }
    EXPECT_EQ (transports.getStandbyTransport().getTotalLength(), 0);
    EXPECT_FALSE (transports.isPlaying());
    EXPECT_EQ (transports.getPlayheadSample(), 0);
    EXPECT_EQ (transports.getVolume(), 0.6f);

    // The next source starts afresh in the active transport, with the volume kept.
    EXPECT_EQ (transports.install (source (wholePlan())), TransportSwitch::Installed::active);
    EXPECT_EQ (static_cast<FakeTransport&> (transports.getActiveTransport()).gain, 0.6f);
}
