/*
 * Tests IntervalSet::add, which keeps its intervals sorted and merges any that overlap or touch,
 * and subtractInterval, which removes one range from a plain vector in place. Each test runs a
 * table of named cases through a fresh set or a copy of the list, and streams the case name into a
 * failing check.
 */
#include "model/IntervalSet.h"

#include <gtest/gtest.h>

TEST (IntervalSet, AddMergesOverlappingAndTouchingIntervals)
{
    struct Case
    {
        const char* name;
        std::vector<Interval> added;
        std::vector<Interval> expected;
    };
    // Intervals are half-open. {10, 20} and {20, 30} share no sample yet still merge, while {21,
    // 30} leaves sample 20 uncovered and stays apart. The last row checks that positions past 32
    // bits merge the same way.
    const Case cases[] = {
        { "empty and inverted are ignored", { { 5, 5 }, { 9, 3 } }, {} },
        { "sorted on insert", { { 50, 60 }, { 10, 20 }, { 30, 40 } }, { { 10, 20 }, { 30, 40 }, { 50, 60 } } },
        { "touching merges", { { 10, 20 }, { 20, 30 } }, { { 10, 30 } } },
        { "touching from the left merges", { { 20, 30 }, { 10, 20 } }, { { 10, 30 } } },
        { "one sample apart stays apart", { { 10, 20 }, { 21, 30 } }, { { 10, 20 }, { 21, 30 } } },
        { "bridges several", { { 10, 20 }, { 30, 40 }, { 50, 60 }, { 15, 55 } }, { { 10, 60 } } },
        { "inside an existing one", { { 10, 60 }, { 20, 30 } }, { { 10, 60 } } },
        { "covers several and more", { { 10, 20 }, { 30, 40 }, { 0, 100 } }, { { 0, 100 } } },
        { "beyond 2^31", { { 3000000000LL, 3000000100LL }, { 3000000100LL, 3000000200LL } }, { { 3000000000LL, 3000000200LL } } },
    };

    for (const auto& c : cases)
    {
        IntervalSet set;
        for (auto i : c.added)
            set.add (i);
        EXPECT_EQ (set.intervals(), c.expected) << c.name;
    }
}

TEST (IntervalSet, SubtractSplitsAndKeepsOrder)
{
    struct Case
    {
        const char* name;
        std::vector<Interval> list;
        Interval cut;
        std::vector<Interval> expected;
    };
    // The pieces left of an interval take its place in the list, so an unsorted list stays
    // unsorted. For example, {50, 80} minus {20, 60} leaves {60, 80}, and {0, 30} leaves {0, 20}.
    // A cut that only touches an end removes nothing.
    const Case cases[] = {
        { "middle splits", { { 0, 100 } }, { 40, 60 }, { { 0, 40 }, { 60, 100 } } },
        { "left edge", { { 0, 100 } }, { -10, 30 }, { { 30, 100 } } },
        { "right edge", { { 0, 100 } }, { 70, 200 }, { { 0, 70 } } },
        { "whole", { { 0, 100 } }, { 0, 100 }, {} },
        { "touching only is no overlap", { { 0, 100 } }, { 100, 200 }, { { 0, 100 } } },
        { "unsorted list keeps its order", { { 50, 80 }, { 0, 30 } }, { 20, 60 }, { { 60, 80 }, { 0, 20 } } },
    };

    for (const auto& c : cases)
    {
        auto list = c.list;
        subtractInterval (list, c.cut);
        EXPECT_EQ (list, c.expected) << c.name;
    }
}
