/*
 * Runs the hand-edit commands (remove a selection, keep a selection, toggle the pause at a
 * position) against a fake host that holds the hand-edit lists, the last pause detection, a
 * selection and a playhead. Each table case seeds the host, runs one command and checks the kept
 * points, keep ranges and remove ranges left behind. It also checks how many edit updates were
 * asked for, the status hint and how many times the selection was cleared. The last test gives the
 * host block levels, so each edit update reruns pause detection over the edited lists and the
 * round trips can be checked against real detection output.
 */
#include "model/HandEditCommands.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using Intervals = std::vector<Interval>;
using Points = std::vector<std::int64_t>;

/** Stands in for the main window: a detection given by the test, or one
    rerun from block levels on every edit update.
*/
struct FakeHost : public HandEditHost
{
    // Cleared only by the test that checks the commands do nothing before the first analysis.
    bool analysed = true;
    EditUpdate::HandEdits edits;
    PauseDetection detection;
    std::optional<Interval> selection;
    std::int64_t playhead = 0;

    int editUpdates = 0, selectionClears = 0;
    juce::String status;

    /** When set, every edit update reruns pause detection on these levels. */
    std::vector<float> levels;
    // 480 samples at 48000 Hz make each level block 10 ms long.
    static constexpr std::int32_t blockSize = 480;
    static constexpr double rate = 48000.0;

    bool isAnalysed() const override { return analysed; }
    EditUpdate::HandEdits& getHandEdits() override { return edits; }
    const PauseDetection& getLastDetection() const override { return detection; }
    std::optional<Interval> getSelection() const override { return selection; }
    void clearSelection() override
    {
        selection.reset();
        ++selectionClears;
    }
    std::int64_t getPlayheadSample() const override { return playhead; }
    void showStatus (const juce::String& text) override { status = text; }

    void updateEdit() override
    {
        ++editUpdates;
        // Without levels the detection stays exactly as the test wrote it, so the table tests see
        // a fixed detection no matter how the edits change.
        if (! levels.empty())
            detect();
    }

    // Feeds the current kept points, keep ranges and remove ranges into findPauses, so the
    // detection always reflects the latest hand edits.
    void detect()
    {
        PauseParams params;
        params.keepPart = false;
        detection = findPauses (levels, blockSize, (std::int64_t) levels.size() * blockSize, rate, params,
                                edits.keptPoints, edits.keepRanges, edits.removeRanges);
    }
};

// Builds the interval set the host stores, so that expectations can be compared through
// intervals().
IntervalSet setOf (const Intervals& list)
{
    return IntervalSet::fromIntervals (list);
}
} // namespace

TEST (HandEditCommands, RemoveSelection)
{
    struct Case
    {
        const char* name;
        Intervals removed, kept;
        std::optional<Interval> selection;
        std::int64_t playhead;
        Intervals removedAfter, keptAfter;
        bool updates, hint;
    };
    const Case cases[] = {
        { "inside a removed stretch: exactly the selection comes back",
          { { 1000, 5000 } }, {}, Interval { 2000, 3000 }, 0, { { 1000, 2000 }, { 3000, 5000 } }, {}, true, false },
        { "the whole removed stretch selected: it comes back",
          { { 1000, 5000 } }, {}, Interval { 1000, 5000 }, 0, {}, {}, true, false },
        { "partly over a removed stretch: removed too, merged",
          { { 1000, 5000 } }, {}, Interval { 4000, 6000 }, 0, { { 1000, 6000 } }, {}, true, false },
        { "over a kept stretch: removed, and no longer kept",
          {}, { { 1000, 4000 } }, Interval { 1500, 3500 }, 0, { { 1500, 3500 } }, { { 1000, 1500 }, { 3500, 4000 } }, true, false },
        { "covering a kept stretch",
          {}, { { 2000, 3000 } }, Interval { 1500, 3500 }, 0, { { 1500, 3500 } }, {}, true, false },
        { "no selection, playhead in a removed stretch: all of it comes back",
          { { 1000, 5000 }, { 8000, 9000 } }, {}, std::nullopt, 2500, { { 8000, 9000 } }, {}, true, false },
        { "no selection, playhead at a removed stretch's start",
          { { 1000, 5000 } }, {}, std::nullopt, 1000, {}, {}, true, false },
        { "no selection, playhead at a removed stretch's end: only the hint",
          { { 1000, 5000 } }, {}, std::nullopt, 5000, { { 1000, 5000 } }, {}, false, true },
        { "an empty selection counts as none",
          {}, { { 1000, 4000 } }, Interval { 2000, 2000 }, 2000, {}, { { 1000, 4000 } }, false, true },
    };

    // Every case starts from a fresh host, so counts and status begin at zero.
    for (const auto& c : cases)
    {
        FakeHost host;
        host.edits.removeRanges = setOf (c.removed);
        host.edits.keepRanges = setOf (c.kept);
        host.selection = c.selection;
        host.playhead = c.playhead;

        // The cases read ends as exclusive. A playhead at 5000 is not inside [1000, 5000), so that
        // case only shows the hint and asks for no update.
        removeSelection (host);

        EXPECT_EQ (host.edits.removeRanges.intervals(), c.removedAfter) << c.name;
        EXPECT_EQ (host.edits.keepRanges.intervals(), c.keptAfter) << c.name;
        EXPECT_EQ (host.editUpdates, c.updates ? 1 : 0) << c.name;
        EXPECT_EQ (host.status, c.hint ? juce::String (removeSelectionHint) : juce::String()) << c.name;
        // A selection counts only when start < end. The empty [2000, 2000) falls back to the
        // playhead, which lies in no removed stretch, so only the hint shows and nothing is
        // cleared.
        const bool selected = c.selection.has_value() && c.selection->start < c.selection->end;
        EXPECT_EQ (host.selectionClears, selected ? 1 : 0) << c.name;
    }
}

TEST (HandEditCommands, KeepSelection)
{
    // The last detection: one cut pause, one pause kept by the point 31000.
    const Intervals cuts { { 10000, 20000 } };
    const Intervals keptPauses { { 30000, 40000 } };

    struct Case
    {
        const char* name;
        std::optional<Interval> selection;
        std::int64_t playhead;
        Points points;
        Intervals kept, removed;
        Points pointsAfter;
        Intervals keptAfter, removedAfter;
        bool updates;
    };
    // The cases cover the selection over a cut, over a kept pause, over both (the cut decides) and
    // over only a removed stretch. In the last of these the overlap [55000, 60000) leaves the
    // remove ranges. With no selection, the playhead's pause is kept by appending the playhead as
    // a new point after the existing ones.
    const Case cases[] = {
        { "part of a cut pause: exactly that part is kept",
          Interval { 12000, 15000 }, 0, { 31000 }, {}, {}, { 31000 }, { { 12000, 15000 } }, {}, true },
        { "part of a kept pause: its points go and the part is cut again",
          Interval { 32000, 35000 }, 0, { 31000, 50000 }, { { 30000, 40000 } }, {},
          { 50000 }, { { 30000, 32000 }, { 35000, 40000 } }, {}, true },
        { "over a cut and a kept pause: the cut wins and the selection is kept",
          Interval { 18000, 32000 }, 0, { 31000 }, {}, {}, { 31000 }, { { 18000, 32000 } }, {}, true },
        { "over a removed stretch only: that part comes back",
          Interval { 50000, 60000 }, 0, { 31000 }, {}, { { 55000, 65000 } }, { 31000 }, {}, { { 60000, 65000 } }, true },
        { "touching nothing: nothing changes",
          Interval { 20000, 30000 }, 0, { 31000 }, {}, {}, { 31000 }, {}, {}, false },
        { "no selection: the pause under the playhead is toggled",
          std::nullopt, 15000, { 31000 }, {}, {}, { 31000, 15000 }, {}, {}, true },
    };

    for (const auto& c : cases)
    {
        FakeHost host;
        host.detection.cuts = cuts;
        host.detection.keptPauses = keptPauses;
        host.edits.keptPoints = c.points;
        host.edits.keepRanges = setOf (c.kept);
        host.edits.removeRanges = setOf (c.removed);
        host.selection = c.selection;
        host.playhead = c.playhead;

        keepSelection (host);

        EXPECT_EQ (host.edits.keptPoints, c.pointsAfter) << c.name;
        EXPECT_EQ (host.edits.keepRanges.intervals(), c.keptAfter) << c.name;
        EXPECT_EQ (host.edits.removeRanges.intervals(), c.removedAfter) << c.name;
        EXPECT_EQ (host.editUpdates, c.updates ? 1 : 0) << c.name;
        // Keeping always ends with no selection, but a clear is counted only when there was one to
        // clear.
        EXPECT_FALSE (host.selection.has_value()) << c.name;
        EXPECT_EQ (host.selectionClears, c.selection.has_value() ? 1 : 0) << c.name;
    }
}

TEST (HandEditCommands, TogglePauseAt)
{
    struct Case
    {
        const char* name;
        std::int64_t position;
        Points pointsAfter;
        Intervals keptAfter, removedAfter;
        bool updates;
    };
    // Removed [5000, 8000) overlaps the cut [4000, 9000); the kept pause
    // [30000, 40000) holds the point 31000 and a kept range.
    const Case cases[] = {
        { "in a removed stretch, even over a cut: all of it comes back", 6000, { 31000, 70000 }, { { 35000, 36000 } }, {}, true },
        { "in a kept pause: cut again", 39999, { 70000 }, {}, { { 5000, 8000 } }, true },
        { "in a cut: kept whole", 4000, { 31000, 70000, 4000 }, { { 35000, 36000 } }, { { 5000, 8000 } }, true },
        { "at a cut's end: nothing", 9000, { 31000, 70000 }, { { 35000, 36000 } }, { { 5000, 8000 } }, false },
        { "in speech: nothing", 20000, { 31000, 70000 }, { { 35000, 36000 } }, { { 5000, 8000 } }, false },
    };

    // In these cases, 39999 is the last sample of the kept pause [30000, 40000). Cutting it again
    // drops the point 31000 and the keep range [35000, 36000) inside it, while the far point 70000
    // and the remove range stay. 9000 is the cut's exclusive end, so it is outside.
    for (const auto& c : cases)
    {
        FakeHost host;
        host.detection.cuts = { { 4000, 9000 } };
        host.detection.keptPauses = { { 30000, 40000 } };
        host.edits.keptPoints = { 31000, 70000 };
        host.edits.keepRanges = setOf ({ { 35000, 36000 } });
        host.edits.removeRanges = setOf ({ { 5000, 8000 } });

        togglePauseAt (host, c.position);

        // A kept cut adds its position at the end of the point list, not in sorted order.
        EXPECT_EQ (host.edits.keptPoints, c.pointsAfter) << c.name;
        EXPECT_EQ (host.edits.keepRanges.intervals(), c.keptAfter) << c.name;
        EXPECT_EQ (host.edits.removeRanges.intervals(), c.removedAfter) << c.name;
        EXPECT_EQ (host.editUpdates, c.updates ? 1 : 0) << c.name;
    }
}

TEST (HandEditCommands, NothingHappensBeforeTheFirstAnalysis)
{
    FakeHost host;
    host.analysed = false;
    host.detection.cuts = { { 0, 10000 } };
    host.edits.removeRanges = setOf ({ { 0, 100 } });
    host.selection = Interval { 50, 5000 };
    const auto before = host.edits;

    // Both commands are tried with a selection, a cut and a remove range in place, so any action
    // at all would show up below.
    keepSelection (host);
    removeSelection (host);

    // Compares the whole hand-edit record, so no list may change.
    EXPECT_EQ (host.edits, before);
    EXPECT_EQ (host.editUpdates, 0);
    EXPECT_TRUE (host.selection.has_value());
    EXPECT_TRUE (host.status.isEmpty());
}

TEST (HandEditCommands, KeepingAndCuttingAgainRoundTripsThroughDetection)
{
    // 1 s of speech, 1 s of pause, 1 s of speech: cutting whole pauses with
    // 100 ms padding and a 10 ms fade, the pause is cut as [53040, 90960).
    FakeHost host;
    // Blocks 0 to 99 and 200 to 299 are speech at -20 dB. Blocks 100 to 199 are pause at -80 dB,
    // covering samples 48000 to 96000.
    host.levels.assign (100, -20.0f);
    host.levels.insert (host.levels.end(), 100, -80.0f);
    host.levels.insert (host.levels.end(), 100, -20.0f);
    // Called directly because no edit update has run yet to trigger detection.
    host.detect();
    const auto original = host.detection;
    ASSERT_EQ (original.cuts, (Intervals { { 53040, 90960 } }));

    // F over part of the cut keeps exactly that part...
    host.selection = Interval { 60000, 70000 };
    keepSelection (host);
    EXPECT_EQ (host.edits.keepRanges.intervals(), (Intervals { { 60000, 70000 } }));
    // The command's edit update reran detection, so the kept range now shows up as a kept pause.
    EXPECT_EQ (host.detection.keptPauses, (Intervals { { 60000, 70000 } }));

    // ...and F again over the same selection, now a kept pause, cuts it again.
    host.selection = Interval { 60000, 70000 };
    keepSelection (host);
    EXPECT_TRUE (host.edits.keepRanges.empty());
    // With the keep range gone, detection gives back exactly the first cut.
    EXPECT_EQ (host.detection.cuts, original.cuts);

    // Double-clicking the cut pause keeps it whole; again, cuts it again.
    togglePauseAt (host, 70000);
    EXPECT_TRUE (host.detection.cuts.empty());
    EXPECT_EQ (host.detection.keptPauses, original.cuts);
    togglePauseAt (host, 70000);
    // The second toggle over the now-kept pause takes its point away again.
    EXPECT_TRUE (host.edits.keptPoints.empty());
    EXPECT_EQ (host.detection.cuts, original.cuts);

    // G removes a stretch of speech; double-clicking it brings it back.
    host.selection = Interval { 10000, 20000 };
    removeSelection (host);
    EXPECT_EQ (host.detection.removedStretches, (Intervals { { 10000, 20000 } }));
    // 15000 lies inside the removed [10000, 20000), so toggling there clears the remove range.
    togglePauseAt (host, 15000);
    EXPECT_TRUE (host.edits.removeRanges.empty());
    EXPECT_EQ (host.detection.cuts, original.cuts);
}
