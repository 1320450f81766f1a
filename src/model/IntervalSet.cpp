#include "model/IntervalSet.h"

#include <algorithm>

void subtractInterval (std::vector<Interval>& list, Interval cut)
{
    std::vector<Interval> result;
    result.reserve (list.size() + 1);

    for (const auto& i : list)
    {
        if (! (cut.start < i.end && i.start < cut.end))
        {
            result.push_back (i);
            continue;
        }

        if (i.start < cut.start)
            result.push_back ({ i.start, cut.start });
        if (cut.end < i.end)
            result.push_back ({ cut.end, i.end });
    }

    list = std::move (result);
}

IntervalSet IntervalSet::fromIntervals (std::vector<Interval> intervals)
{
    std::erase_if (intervals, [] (const Interval& i) { return i.start >= i.end; });
    std::sort (intervals.begin(), intervals.end(), [] (const Interval& a, const Interval& b) { return a.start < b.start; });

    // In start order, each interval either joins the last one kept or begins a new one.
    IntervalSet set;
    set.list.reserve (intervals.size());

    for (const auto& i : intervals)
    {
        if (! set.list.empty() && i.start <= set.list.back().end)
            set.list.back().end = std::max (set.list.back().end, i.end);
        else
            set.list.push_back (i);
    }

    return set;
}

void IntervalSet::add (Interval added)
{
    if (added.start >= added.end)
        return;

    // The intervals that overlap or touch the new one form one run of the
    // sorted list: from the first whose end reaches its start, to the last
    // whose start lies at or before its end.
    const auto first = std::lower_bound (list.begin(), list.end(), added.start,
                                         [] (const Interval& i, std::int64_t s) { return i.end < s; });
    auto last = first;
    while (last != list.end() && last->start <= added.end)
    {
        added.start = std::min (added.start, last->start);
        added.end = std::max (added.end, last->end);
        ++last;
    }

    const auto at = list.erase (first, last);
    list.insert (at, added);
}
