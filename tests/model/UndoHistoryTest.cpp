/*
 * Tests UndoHistory against a fake host whose controls are one SessionSettings record and whose
 * hooks only count their calls. The fixture drives the history with a simulated millisecond clock.
 * Each tickAfter advances the clock and calls commitHistory. A change is noticed on one tick and
 * becomes a step once it has stayed put for quietPeriodMs with the mouse up. The tests cover step
 * wording, undo, redo and jumps, the entry cap, worded changes, resetting to the opening settings
 * and amending the starting point. applySettings reports back through setLastSeenSettings, so
 * applying a step never reads as a new edit.
 */
#include "model/DisplayText.h"
#include "model/UndoHistory.h"

#include "FakeSessionHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace
{
/** Stands in for the main window: its "controls" are one settings record. */
struct FakeHost : public HistoryHost
{
    // The record the history captures and applies; tests write to it directly to stand for the
    // user moving a control.
    SessionSettings controls;
    // While false, isAnalysed reports no analysis, and the tests expect nothing to be recorded,
    // reset or amended.
    bool analysed = true;
    // While true, no change is recorded, however long it has been quiet, as during a drag.
    bool mouseDown = false;
    // Set by the fixture after construction, because the history needs the host when it is built;
    // applySettings uses it only when it is non-null.
    UndoHistory* history = nullptr;

    /** The threshold control's range; a record outside it is clamped, as a slider would. */
    float lowestThreshold = -80.0f;

    // Each counts calls to one host hook; the tests compare the counts before and after an
    // operation.
    int menuRefreshes = 0, listenStops = 0, editUpdates = 0, playbackRebuilds = 0,
        autoFollows = 0, infoLineUpdates = 0;
    // Every record passed to applySettings, unclamped and in order; empty means no undo, redo,
    // jump or reset applied anything.
    std::vector<SessionSettings> applied;
    // Mutable so the const captureSettings can count; one test checks that ticks with nothing
    // changed capture no record.
    mutable int captures = 0;
    // Computes the change mark from controls, so a tick can tell whether anything changed without
    // copying the whole record.
    vellora::test::ChangeMarker marker;

    // Returned as is by getChangeWording and left default-constructed here.
    ChangeWording wording;

    SessionSettings captureSettings() const override
    {
        ++captures;
        return controls;
    }

    SettingsChangeMark captureChangeMark() const override { return marker.markOf (controls); }

    void applySettings (const SessionSettings& s) override
    {
        controls = s;
        // The clamp makes controls differ from what was asked for: applying -100 leaves controls
        // at -80 while applied keeps -100, and the worded-change test relies on this.
        controls.threshold = std::max (s.threshold, lowestThreshold);
        applied.push_back (s);
        // It reports the unclamped s as last seen, so when the clamp alters a value the next tick
        // finds the controls differ from what the history last saw.
        if (history != nullptr)
            history->setLastSeenSettings (s);
    }

    bool isAnalysed() const override { return analysed; }
    bool isMouseButtonDown() const override { return mouseDown; }
    // The hooks below only count their calls for the tests to check.
    void refreshHistoryMenu() override { ++menuRefreshes; }
    void stopListening() override { ++listenStops; }
    void updateEdit() override { ++editUpdates; }
    void rebuildPlayback() override { ++playbackRebuilds; }
    void followAutoThreshold() override { ++autoFollows; }
    void updateInfoLine() override { ++infoLineUpdates; }

    ChangeWording getChangeWording() const override { return wording; }
};

/** A history with its fake host and a clock, opened on default settings. */
struct HistoryFixture : public ::testing::Test
{
    // Declared before history so the host exists when history is constructed with a reference to
    // it.
    FakeHost host;
    UndoHistory history { host };
    std::uint32_t clock = 10000;

    // Threshold -45 and pad 100 are set before resetHistory, so the single opening entry holds
    // them and wordings such as "Threshold -45.0 -> ..." start from these values.
    HistoryFixture()
    {
        host.history = &history;
        host.controls.threshold = -45.0f;
        host.controls.pad = 100.0f;
        // Leaves exactly one entry, at index 0, which the tests take as their starting point.
        history.resetHistory ("Opened talk.wav (auto threshold -45.0 dB)");
    }

    /** One timer tick after ms milliseconds. */
    void tickAfter (std::uint32_t ms)
    {
        clock += ms;
        // timeOfTick passes the clock through unchanged except 0, which becomes 1.
        history.commitHistory (UndoHistory::timeOfTick (clock));
    }

    /** Changes the threshold and lets the history see it and record it. */
    void recordThreshold (float value)
    {
        host.controls.threshold = value;
        tickAfter (33);
        tickAfter (UndoHistory::quietPeriodMs);
    }

    // The index must be within the entries; operator[] on the vector does not check it.
    juce::String description (int index) const { return history.getEntries()[(size_t) index].description; }
    size_t size() const { return history.getEntries().size(); }
};

// Expected wordings are written with " -> " and converted to whatever arrowSeparator returns, so
// the tests do not depend on its characters.
juce::String withArrows (const char* text)
{
    return juce::String (text).replace (" -> ", arrowSeparator());
}
} // namespace

TEST_F (HistoryFixture, AChangeIsRecordedAfterHalfASecondOfQuiet)
{
    ASSERT_EQ (size(), 1u);
    EXPECT_EQ (history.getIndex(), 0);

    host.controls.threshold = -42.5f;
    host.controls.pad = 120.0f;
    // With the clock at 10000 the change is first seen at 10033, so the step is due at 10533 and
    // 10532 must still record nothing.
    const auto changedAt = clock + 33;
    tickAfter (33); // sees the change at t

    // The clock is set directly and passed raw to commitHistory, skipping timeOfTick, which makes
    // no difference for a nonzero time.
    clock = changedAt + UndoHistory::quietPeriodMs - 1;
    history.commitHistory (clock);
    EXPECT_EQ (size(), 1u) << "nothing before t + 500 ms";

    clock = changedAt + UndoHistory::quietPeriodMs;
    history.commitHistory (clock);
    ASSERT_EQ (size(), 2u) << "recorded at t + 500 ms";
    EXPECT_EQ (history.getIndex(), 1);
    // The wording lists each changed setting with its old and new value and its unit, joined by
    // commas.
    EXPECT_EQ (description (1), withArrows ("Threshold -45.0 -> -42.5 dB, Padding 100 -> 120 ms"));
    EXPECT_EQ (history.getEntries()[1].settings, host.controls);
    EXPECT_EQ (history.getUndoText(), "Undo " + description (1));
    EXPECT_EQ (history.getRedoText(), "Redo");

    // Five more seconds with nothing changed add no entry.
    tickAfter (5000);
    EXPECT_EQ (size(), 2u) << "an unchanged record is recorded once";
}

TEST_F (HistoryFixture, TicksWhileNothingChangesLookOnlyAtTheChangeMark)
{
    // However many hand edits there are, a tick that finds the mark as it
    // was copies and compares no record; a change to the settings or to the
    // hand-edit lists (seen through the mark's generation) is still noticed
    // and recorded after the quiet period, with the mouse held meanwhile.
    host.controls.keptPauses.assign (100000, 48000);
    tickAfter (33);
    tickAfter (UndoHistory::quietPeriodMs);
    ASSERT_EQ (size(), 2u);

    // From here on, ticks that find the mark unchanged must not call captureSettings.
    const auto capturesBefore = host.captures;
    for (int i = 0; i < 100; ++i)
        tickAfter (33);
    EXPECT_EQ (host.captures, capturesBefore) << "no record was captured while nothing changed";

    // Adding a range changes the mark, so the next tick captures once and starts the quiet period.
    host.controls.removeRanges.add ({ 100, 200 });
    tickAfter (33);
    EXPECT_EQ (host.captures, capturesBefore + 1) << "the list's change is seen";
    host.mouseDown = true;
    for (int i = 0; i < 30; ++i)
        tickAfter (33);
    EXPECT_EQ (size(), 2u) << "not while the mouse is held";
    EXPECT_EQ (host.captures, capturesBefore + 1) << "waiting costs no captures either";
    host.mouseDown = false;
    // Thirty held ticks are 990 ms, past the quiet period, so the first tick after the release
    // records the step at once.
    tickAfter (33);
    ASSERT_EQ (size(), 3u);
    EXPECT_EQ (history.getEntries()[2].settings, host.controls);

    recordThreshold (-20.0f);
    EXPECT_EQ (size(), 4u) << "a change of a setting is seen as before";
}

TEST_F (HistoryFixture, TheQuietPeriodSurvivesTheCounterWrapping)
{
    // Worked example: the change is seen at max-100, and 499 ms later the counter has wrapped to
    // 398. The elapsed time, taken modulo 2^32, is 499, so nothing is recorded until one more
    // millisecond has passed.
    clock = std::numeric_limits<std::uint32_t>::max() - 100;
    host.controls.threshold = -30.0f;
    tickAfter (0);
    tickAfter (UndoHistory::quietPeriodMs - 1); // wraps past zero
    EXPECT_EQ (size(), 1u);
    tickAfter (1);
    EXPECT_EQ (size(), 2u);
}

TEST_F (HistoryFixture, ADragIsOneStepRecordedOnlyAfterTheRelease)
{
    host.mouseDown = true;
    for (int i = 0; i < 90; ++i) // three seconds of 33 ms ticks, moving every tick
    {
        // The value moves on every tick while the button is held, so the change never settles
        // during the drag.
        host.controls.threshold = -45.0f + 0.1f * (float) (i + 1);
        tickAfter (33);
    }
    const auto lastMove = clock;

    tickAfter (3000);
    EXPECT_EQ (size(), 1u) << "however long it stays, not while the button is held";

    host.mouseDown = false;
    // The last move was 3033 ms earlier, more than quietPeriodMs, so the release alone lets the
    // step be recorded.
    tickAfter (33);
    ASSERT_EQ (size(), 2u) << "at the first tick after the release";
    EXPECT_GE (clock - lastMove, UndoHistory::quietPeriodMs);

    // Released soon after the last movement: still half a second after it.
    host.mouseDown = true;
    host.controls.threshold = -20.0f;
    tickAfter (33);
    const auto moved = clock;
    host.mouseDown = false;
    // Only 133 ms after the move: the release does not cut the quiet period short.
    tickAfter (100);
    EXPECT_EQ (size(), 2u);
    // Ticks on until quietPeriodMs have passed since the move, and only then is the step there.
    while (clock - moved < UndoHistory::quietPeriodMs)
        tickAfter (33);
    EXPECT_EQ (size(), 3u);
}

TEST_F (HistoryFixture, MovingBackWithinHalfASecondRecordsNothing)
{
    host.controls.threshold = -40.0f;
    tickAfter (33);
    // Back to the recorded -45 before the quiet period ends, so there is no difference left to
    // record.
    host.controls.threshold = -45.0f;
    tickAfter (200);
    tickAfter (2000);
    EXPECT_EQ (size(), 1u);
}

TEST_F (HistoryFixture, UndoRecordsAPendingEditFirstSoRedoBringsItBack)
{
    recordThreshold (-40.0f);
    host.controls.pad = 150.0f; // not yet seen by any tick
    // undo first records the unseen pad edit as step 2, then applies step 1, which has threshold
    // -40 and pad 100.
    history.undo();

    ASSERT_EQ (size(), 3u) << "the pending edit became a step";
    EXPECT_EQ (history.getIndex(), 1);
    EXPECT_EQ (host.controls.pad, 100.0f);
    EXPECT_EQ (host.controls.threshold, -40.0f);
    EXPECT_EQ (history.getRedoText(), withArrows ("Redo Padding 100 -> 150 ms"));

    // applySettings told the history what it applied, so later ticks see no change.
    tickAfter (1000);
    EXPECT_EQ (size(), 3u) << "applying a step is not a change";

    history.redo();
    EXPECT_EQ (history.getIndex(), 2);
    EXPECT_EQ (host.controls.pad, 150.0f);

    history.undo();
    history.undo();
    EXPECT_EQ (history.getIndex(), 0);
    EXPECT_EQ (host.controls.threshold, -45.0f);
    EXPECT_FALSE (history.canUndo());
    EXPECT_EQ (history.getUndoText(), "Undo");

    // At index 0, undo must leave the index alone and apply nothing.
    const auto applies = host.applied.size();
    history.undo();
    EXPECT_EQ (history.getIndex(), 0) << "nothing before the first step";
    EXPECT_EQ (host.applied.size(), applies);
}

TEST_F (HistoryFixture, ANewEditAfterTwoUndosDropsTheRedoSteps)
{
    recordThreshold (-44.0f);
    recordThreshold (-43.0f);
    recordThreshold (-42.0f);
    // Two undos from index 3 leave index 1, with steps 2 and 3 available to redo.
    history.undo();
    history.undo();
    ASSERT_EQ (history.getIndex(), 1);
    EXPECT_TRUE (history.canRedo());

    // Recording at index 1 drops the two redo steps and appends, so the size stays 3 and the
    // wording compares against step 1's -44.
    recordThreshold (-30.0f);
    ASSERT_EQ (size(), 3u);
    EXPECT_EQ (history.getIndex(), 2);
    EXPECT_FALSE (history.canRedo());
    EXPECT_EQ (description (2), withArrows ("Threshold -44.0 -> -30.0 dB"));
}

TEST_F (HistoryFixture, AtMostThreeHundredStepsAreKept)
{
    // 301 recorded steps plus the opening entry make 302, so the two oldest are dropped to keep
    // maxEntries, and the last is at index 299.
    for (int i = 1; i <= 301; ++i)
        recordThreshold (-45.0f + 0.1f * (float) i);

    EXPECT_EQ (size(), (size_t) UndoHistory::maxEntries);
    EXPECT_EQ (history.getIndex(), 299);
    EXPECT_TRUE (description (0).startsWith ("Threshold ")) << "the opening step is gone";
    EXPECT_EQ (history.getEntries().back().settings.threshold, -45.0f + 0.1f * 301.0f);
}

TEST_F (HistoryFixture, JumpsOutsideTheHistoryOrToTheCurrentStepAreIgnored)
{
    recordThreshold (-40.0f);
    recordThreshold (-35.0f);
    const auto refreshes = host.menuRefreshes;

    // Negative indices, indices past the end and the current index 2 are all ignored, with nothing
    // applied and no menu refresh.
    for (const std::int32_t index : { -1, 2, 3, 1000 })
        history.jumpToHistory (index);
    EXPECT_TRUE (host.applied.empty());
    EXPECT_EQ (host.menuRefreshes, refreshes);

    // A valid jump applies that entry's settings and refreshes the menu once, leaving all three
    // entries in place.
    history.jumpToHistory (0);
    EXPECT_EQ (history.getIndex(), 0);
    EXPECT_EQ (host.controls.threshold, -45.0f);
    EXPECT_EQ (host.menuRefreshes, refreshes + 1);
    EXPECT_EQ (history.getDescriptions().size(), 3);
}

TEST_F (HistoryFixture, NothingIsRecordedBeforeTheAnalysisOrWithoutHistory)
{
    host.analysed = false;
    recordThreshold (-40.0f);
    // Even a forced check records nothing before the analysis.
    history.commitHistory (UndoHistory::forcedCheck);
    EXPECT_EQ (size(), 1u);

    host.analysed = true;
    // After clear there are no entries and the index is -1, and recording, undo, redo and
    // resetClip then do nothing.
    history.clear();
    EXPECT_EQ (history.getIndex(), -1);
    recordThreshold (-30.0f);
    history.undo();
    history.redo();
    history.resetClip();
    EXPECT_TRUE (history.getEntries().empty());
    EXPECT_TRUE (host.applied.empty());
}

TEST_F (HistoryFixture, AWordedChangeIsOneStepUnderItsWording)
{
    host.controls.pad = 130.0f; // an edit the timer has not recorded yet
    // The pad edit is seen but the quiet period has not passed, so it is still pending.
    tickAfter (33);

    // recordNamedChange records the pending edit as its own step, then applies the lambda's change
    // as one step under the given wording, and clears the pending wording.
    history.recordNamedChange ("Enhance", [] (SessionSettings& s) { s.clean[cleanNoise].On = true; });

    ASSERT_EQ (size(), 3u);
    EXPECT_EQ (description (1), withArrows ("Padding 100 -> 130 ms")) << "the pending edit is its own step";
    EXPECT_EQ (description (2), "Enhance");
    EXPECT_TRUE (history.getEntries()[2].settings.clean[cleanNoise].On);
    EXPECT_TRUE (history.getPendingDescription().isEmpty());
}

TEST_F (HistoryFixture, AWordedChangeTheControlsCannotHoldIsRecordedAtTheNextQuietTick)
{
    // The host clamps -100 to -80, so the controls do not hold what was asked for; no step is made
    // and the wording is kept as pending.
    history.recordNamedChange ("Preset", [] (SessionSettings& s) { s.threshold = -100.0f; });
    EXPECT_EQ (size(), 1u) << "the control holds -80, not -100: only noted";
    EXPECT_EQ (history.getPendingDescription(), "Preset");

    host.mouseDown = true;
    tickAfter (33);
    EXPECT_EQ (size(), 1u);
    host.mouseDown = false;
    // At the first tick with the mouse up, without waiting a quiet period, the clamped record is
    // recorded under the pending wording.
    tickAfter (33);
    ASSERT_EQ (size(), 2u);
    EXPECT_EQ (description (1), "Preset");
    EXPECT_EQ (history.getEntries()[1].settings.threshold, -80.0f);
}

TEST_F (HistoryFixture, AWordingThatChangedNothingDoesNotNameTheNextChange)
{
    // A change that alters nothing leaves no pending wording, so the next change gets its
    // generated description.
    history.recordNamedChange ("Put back", [] (SessionSettings&) {});
    EXPECT_EQ (size(), 1u);

    recordThreshold (-40.0f);
    ASSERT_EQ (size(), 2u);
    EXPECT_EQ (description (1), withArrows ("Threshold -45.0 -> -40.0 dB"));
}

TEST_F (HistoryFixture, ResetClipReturnsToTheOpeningSettingsAsOneStep)
{
    const auto atOpen = host.controls;
    // canResetClip stays false while the current settings equal the opening ones.
    history.setSettingsAtOpen (atOpen);
    EXPECT_FALSE (history.canResetClip());

    recordThreshold (-30.0f);
    host.controls.clean[cleanClicks].On = true; // pending
    EXPECT_TRUE (history.canResetClip());

    // The pending clicks edit becomes step 2, then step 3 "Reset clip" applies the opening
    // settings and calls the stop-listening, follow-threshold and info-line hooks once each.
    history.resetClip();
    ASSERT_EQ (size(), 4u);
    EXPECT_EQ (description (2), "Repair clicks on") << "the pending edit first";
    EXPECT_EQ (description (3), "Reset clip");
    EXPECT_EQ (history.getIndex(), 3);
    EXPECT_EQ (host.controls, atOpen);
    EXPECT_EQ (history.getEntries()[3].settings, atOpen);
    EXPECT_EQ (host.listenStops, 1);
    EXPECT_GE (host.editUpdates, 1);
    EXPECT_GE (host.playbackRebuilds, 1);
    EXPECT_EQ (host.autoFollows, 1);
    EXPECT_EQ (host.infoLineUpdates, 1);
    EXPECT_FALSE (history.canResetClip());

    tickAfter (1000);
    EXPECT_EQ (size(), 4u);

    // Undoing the reset returns to step 2, with the pending edit that was recorded first.
    history.undo();
    EXPECT_TRUE (host.controls.clean[cleanClicks].On);
}

TEST_F (HistoryFixture, ResetClipWithNothingToResetRecordsOnlyThePendingEdit)
{
    history.setSettingsAtOpen (host.controls);
    // Nothing differs from the opening settings, so nothing is recorded.
    history.resetClip();
    EXPECT_EQ (size(), 1u);

    // The pending edit happens to lead back to the opening settings: it is
    // recorded as its own step, and nothing is reset.
    recordThreshold (-40.0f);
    auto opening = host.controls;
    opening.threshold = -45.0f;
    history.setSettingsAtOpen (opening);
    host.controls.threshold = -45.0f;
    // The pending edit already lands on the opening settings, so it is recorded as a plain
    // threshold step and none of the reset hooks run.
    history.resetClip();
    ASSERT_EQ (size(), 3u);
    EXPECT_EQ (description (2), withArrows ("Threshold -40.0 -> -45.0 dB"));
    EXPECT_EQ (host.listenStops, 0);
    EXPECT_EQ (host.autoFollows, 0);

    // Without opening settings or before the analysis: nothing at all.
    host.controls.threshold = -20.0f;
    // With no opening settings, or before the analysis, resetClip records nothing and stops no
    // listening.
    history.setSettingsAtOpen (std::nullopt);
    history.resetClip();
    host.analysed = false;
    history.setSettingsAtOpen (SessionSettings());
    history.resetClip();
    EXPECT_EQ (size(), 3u);
    EXPECT_EQ (host.listenStops, 0);
}

TEST (UndoHistory, TimerTicksNeverPassTheForcedTime)
{
    // A tick at time 0 is moved to 1; every other time passes through unchanged.
    EXPECT_EQ (UndoHistory::timeOfTick (0), 1u);
    EXPECT_EQ (UndoHistory::timeOfTick (1), 1u);
    EXPECT_EQ (UndoHistory::timeOfTick (2), 2u);
    EXPECT_EQ (UndoHistory::timeOfTick (123456), 123456u);
}

TEST_F (HistoryFixture, AStartingPointAmendedByTheProgramMakesNoStep)
{
    // The amendment the program makes: two hum settings the opening entry did not have.
    const auto preset = [] (SessionSettings& s)
    {
        s.humFrequency = 1;
        s.humHarmonics = 3;
    };

    struct Case
    {
        const char* what;
        std::function<void (HistoryFixture&)> before;
        bool amended;
    };
    // amendStartingPoint applies the preset only while the history is untouched, meaning there is
    // no step, no pending change and no undo back to the start.
    const Case cases[] = {
        { "untouched", [] (HistoryFixture&) {}, true },
        { "a step recorded", [] (HistoryFixture& f) { f.recordThreshold (-30.0f); }, false },
        { "a change not recorded yet", [] (HistoryFixture& f) { f.host.controls.pad = 150.0f; f.tickAfter (33); }, false },
        { "back on the first step by undo", [] (HistoryFixture& f) { f.recordThreshold (-30.0f); f.history.undo(); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case rebuilds the same fixture's state from scratch before its arrangement runs.
        host.controls = {};
        host.controls.threshold = -45.0f;
        history.resetHistory ("Opened talk.wav");
        history.setSettingsAtOpen (host.controls);
        c.before (*this);

        const auto entries = history.getEntries();
        const auto atOpen = history.getSettingsAtOpen();
        const auto controls = host.controls;
        // When it refuses, it returns false and leaves every entry and the opening settings
        // exactly as they were.
        ASSERT_EQ (history.amendStartingPoint (preset), c.amended);

        if (! c.amended)
        {
            ASSERT_EQ (history.getEntries().size(), entries.size());
            for (std::size_t i = 0; i < entries.size(); ++i)
                EXPECT_EQ (history.getEntries()[i].settings, entries[i].settings);
            EXPECT_EQ (history.getSettingsAtOpen(), atOpen);
            continue;
        }

        // The controls take the preset too, as the window does; nothing is recorded.
        auto expected = controls;
        // The expected start is the controls as they were plus the preset, applied here to the
        // controls too.
        preset (expected);
        host.controls = expected;
        // Entry 0, the last-seen record and the opening settings all take the amended record, so
        // the ticks below find no change to record.
        EXPECT_EQ (history.getEntries()[0].settings, expected);
        EXPECT_EQ (history.getLastSeenSettings(), expected);
        EXPECT_EQ (history.getSettingsAtOpen(), std::optional<SessionSettings> (expected));
        tickAfter (33);
        tickAfter (UndoHistory::quietPeriodMs + 100);
        EXPECT_EQ (size(), 1u);
        EXPECT_FALSE (history.canUndo());
        EXPECT_FALSE (history.canResetClip());

        // A change after it is worded against the amended start.
        recordThreshold (-30.0f);
        ASSERT_EQ (size(), 2u);
        // Undo goes back to the amended start, not to the settings from before the preset.
        history.undo();
        EXPECT_EQ (host.controls, expected);
    }
}
