#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

//==============================================================================
/** A half-open stretch [start, end) of sample positions. */
struct Interval
{
    std::int64_t start = 0;
    std::int64_t end = 0;

    std::int64_t length() const noexcept { return end - start; }
    bool operator== (const Interval& o) const noexcept { return start == o.start && end == o.end; }
    bool operator!= (const Interval& o) const noexcept { return ! operator== (o); }
};

/** Replaces every interval of the list that overlaps [cut.start, cut.end) by its
    parts outside it; the others stay as they are, and the order is kept.
*/
void subtractInterval (std::vector<Interval>& list, Interval cut);

//==============================================================================
/**
    A list of intervals kept sorted by start, no two of them overlapping or
    touching: adding one merges it with every interval it overlaps or touches.
*/
class IntervalSet
{
public:
    IntervalSet() = default;

    /** Builds the set that adding each interval of the list in turn would
        give, in time n log n for a list in any order (adding one at a time
        costs up to n for each).
    */
    static IntervalSet fromIntervals (std::vector<Interval> list);

    /** Inserts [i.start, i.end), absorbing every interval it overlaps or touches.
        An interval with start >= end is ignored.
    */
    void add (Interval i);

    /** Removes [i.start, i.end) from the set, splitting what it cuts through. */
    void subtract (Interval i) { subtractInterval (list, i); }

    void clear() noexcept { list.clear(); }

    const std::vector<Interval>& intervals() const noexcept { return list; }
    std::size_t size() const noexcept { return list.size(); }
    bool empty() const noexcept { return list.empty(); }
    const Interval& operator[] (std::size_t index) const noexcept { return list[index]; }
    auto begin() const noexcept { return list.begin(); }
    auto end() const noexcept { return list.end(); }

    bool operator== (const IntervalSet& o) const noexcept { return list == o.list; }
    bool operator!= (const IntervalSet& o) const noexcept { return list != o.list; }

private:
    std::vector<Interval> list;
};
