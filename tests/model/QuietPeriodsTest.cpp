#include "model/QuietPeriods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace
{
struct Fixture
{
    std::uint32_t clock = 0;
    QuietPeriods quiet { [this] { return clock; } };
};

using Kind = DeferredWork;

/** One case: the moments noted (each optional), then whether the kind is due at `now`. */
struct DueCase
{
    Kind kind;
    std::optional<std::uint32_t> changeAt, requestAt, markAt;
    std::uint32_t now;
    bool due;
};
} // namespace

//==============================================================================
TEST (QuietPeriods, EachKindWaitsForItsOwnPeriodFromItsOwnMoment)
{
    const DueCase cases[] = {
        // Playback rebuild: 200 ms after the last change, only when asked for.
        { Kind::playbackRebuild, 1000, 1000, {}, 1200, false },
        { Kind::playbackRebuild, 1000, 1000, {}, 1201, true },
        { Kind::playbackRebuild, 1000, {}, {}, 5000, false },
        { Kind::playbackRebuild, 1100, 900, {}, 1250, false }, // counted from the change, not the request
        // Hum measurement: 150 ms after it was asked for, whatever changes meanwhile.
        { Kind::humMeasurement, 1140, 1000, {}, 1150, false },
        { Kind::humMeasurement, 1140, 1000, {}, 1151, true },
        { Kind::humMeasurement, {}, {}, 1000, 9000, false },
        // Loudness measurement: 300 ms after the last change, no request needed.
        { Kind::loudnessMeasurement, 1000, {}, {}, 1300, false },
        { Kind::loudnessMeasurement, 1000, {}, {}, 1301, true },
        // Loudness render: 600 ms after both its request and the last change.
        { Kind::loudnessRender, 1200, 1000, {}, 1601, false },
        { Kind::loudnessRender, 1200, 1000, {}, 1801, true },
        { Kind::loudnessRender, 1000, 1200, {}, 1601, false },
        { Kind::loudnessRender, 1000, 1200, {}, 1801, true },
        { Kind::loudnessRender, 1000, {}, {}, 9000, false },
        // Sibilance analysis: 350 ms after the start frequency last moved.
        { Kind::sibilanceAnalysis, {}, {}, 1000, 1350, false },
        { Kind::sibilanceAnalysis, {}, {}, 1000, 1351, true },
        // Hum re-detection: 1000 ms after the last change.
        { Kind::humRedetection, 1000, {}, {}, 2000, false },
        { Kind::humRedetection, 1000, {}, {}, 2001, true },
        // Undo step: once the settings stayed put for at least 500 ms.
        { Kind::undoStep, {}, {}, 1000, 1499, false },
        { Kind::undoStep, {}, {}, 1000, 1500, true },
        // Memory save: more than a second after the last one.
        { Kind::memorySave, {}, {}, 1000, 2000, false },
        { Kind::memorySave, {}, {}, 1000, 2001, true },
        // The knobs' readout: more than 1.2 s after either knob moved.
        { Kind::readoutFade, {}, {}, 1000, 2200, false },
        { Kind::readoutFade, {}, {}, 1000, 2201, true },
        // The counter may wrap around between the moment and now.
        { Kind::playbackRebuild, 0xffffffa0u, 0xffffffa0u, {}, 0x68u, false },
        { Kind::playbackRebuild, 0xffffffa0u, 0xffffffa0u, {}, 0x69u, true },
    };

    for (const auto& c : cases)
    {
        Fixture f;
        const auto name = "kind " + std::to_string ((int) c.kind) + " at " + std::to_string (c.now);

        // The moments are noted in the order they happen.
        struct Event { std::uint32_t at; int what; };
        std::vector<Event> events;
        if (c.changeAt) events.push_back ({ *c.changeAt, 0 });
        if (c.requestAt) events.push_back ({ *c.requestAt, 1 });
        if (c.markAt) events.push_back ({ *c.markAt, 2 });
        std::stable_sort (events.begin(), events.end(), [] (auto& a, auto& b) { return a.at < b.at; });

        for (const auto& e : events)
        {
            f.clock = e.at;
            if (e.what == 0)
                f.quiet.noteChange();
            else if (e.what == 1)
                f.quiet.request (c.kind);
            else
                f.quiet.mark (c.kind);
        }

        f.clock = c.now;
        EXPECT_EQ (f.quiet.isDue (c.kind), c.due) << name;
    }
}

TEST (QuietPeriods, AChangeEveryTenthOfASecondKeepsTheRebuildAndTheMeasurementWaiting)
{
    Fixture f;
    f.clock = 10000;
    f.quiet.noteChange();
    f.quiet.request (Kind::playbackRebuild);

    // A slider moved every 100 ms for a second: nothing becomes due meanwhile.
    for (int i = 0; i < 10; ++i)
    {
        f.clock += 100;
        EXPECT_FALSE (f.quiet.isDue (Kind::playbackRebuild));
        EXPECT_FALSE (f.quiet.isDue (Kind::loudnessMeasurement));
        f.quiet.noteChange();
        f.quiet.request (Kind::playbackRebuild);
    }

    const auto last = f.clock;
    f.clock = last + 200;
    EXPECT_FALSE (f.quiet.isDue (Kind::playbackRebuild));
    f.clock = last + 201;
    EXPECT_TRUE (f.quiet.isDue (Kind::playbackRebuild));
    EXPECT_FALSE (f.quiet.isDue (Kind::loudnessMeasurement));
    f.clock = last + 301;
    EXPECT_TRUE (f.quiet.isDue (Kind::loudnessMeasurement));

    // Starting the rebuild drops its request; the measurement needs none.
    f.quiet.clearRequest (Kind::playbackRebuild);
    EXPECT_FALSE (f.quiet.isDue (Kind::playbackRebuild));
    EXPECT_TRUE (f.quiet.isDue (Kind::loudnessMeasurement));

    f.quiet.request (Kind::humMeasurement);
    f.quiet.request (Kind::loudnessRender);
    f.quiet.clearRequests();
    EXPECT_FALSE (f.quiet.isRequested (Kind::humMeasurement));
    EXPECT_FALSE (f.quiet.isRequested (Kind::loudnessRender));
}

TEST (QuietPeriods, WorkAskedForAtOnceIsDueAtTheNextLook)
{
    // Right after the counter started or wrapped, as at any other time.
    for (const std::uint32_t start : { 0u, 5u, 10000u, 0xfffffff0u })
    {
        Fixture f;
        f.clock = start;
        f.quiet.request (Kind::humMeasurement);
        EXPECT_FALSE (f.quiet.isDue (Kind::humMeasurement)) << start;
        f.quiet.requestAtOnce (Kind::humMeasurement);
        EXPECT_TRUE (f.quiet.isDue (Kind::humMeasurement)) << start;

        // A later ordinary request waits its period again; a dropped one is not due.
        f.quiet.request (Kind::humMeasurement);
        EXPECT_FALSE (f.quiet.isDue (Kind::humMeasurement)) << start;
        f.quiet.requestAtOnce (Kind::humMeasurement);
        f.quiet.clearRequest (Kind::humMeasurement);
        EXPECT_FALSE (f.quiet.isDue (Kind::humMeasurement)) << start;

        // A kind counted from the last change still waits for that.
        f.quiet.noteChange();
        f.quiet.requestAtOnce (Kind::playbackRebuild);
        EXPECT_FALSE (f.quiet.isDue (Kind::playbackRebuild)) << start;
    }
}
