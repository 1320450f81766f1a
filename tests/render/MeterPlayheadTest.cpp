#include "render/MeterPlayhead.h"

#include <gtest/gtest.h>

// Each row follows one earlier reading of 1.0 s at 0 ms with a reading at 100 ms.
TEST (MeterPlayhead, ReadingsNearTheRunningPositionArePulledAndOthersTaken)
{
    struct Case
    {
        const char* what;
        double measured;
        bool playing;
        double expected;
    };
    // Running on from 1.0 s for 100 ms gives 1.1 s.
    const Case cases[] = {
        { "on time", 1.1, true, 1.1 },
        { "ahead: a quarter of the way", 1.2, true, 1.125 },
        { "behind: a quarter of the way", 1.0, true, 1.075 },
        { "at the edge of the range", 1.35, true, 1.1625 },
        { "a jump forward is taken", 1.4, true, 1.4 },
        { "a jump back is taken", 0.5, true, 0.5 },
        { "stopped: the reading itself", 1.2, false, 1.2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MeterPlayhead playhead;
        EXPECT_DOUBLE_EQ (playhead.follow (1.0, 0.0, true), 1.0) << "the first reading is taken as it is";
        EXPECT_NEAR (playhead.follow (c.measured, 100.0, c.playing), c.expected, 1e-12);
    }
}

TEST (MeterPlayhead, RunsOnFromWhatItShowedAndStartsAfreshAfterAReset)
{
    MeterPlayhead playhead;
    playhead.follow (2.0, 1000.0, true);
    EXPECT_NEAR (playhead.follow (2.2, 1100.0, true), 2.125, 1e-12);
    // The next prediction starts from the pulled 2.125 s, not from the reading.
    EXPECT_NEAR (playhead.follow (2.225, 1200.0, true), 2.225, 1e-12);

    playhead.reset();
    EXPECT_DOUBLE_EQ (playhead.follow (7.0, 1300.0, true), 7.0);
}
