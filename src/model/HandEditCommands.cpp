/*
 * Turns a selection or the playhead position into changes to the user's hand edits, then asks the
 * host to rerun the edit. The host supplies the selection, the hand edits to change in place, and
 * the last pause detection, which decides whether a position lies in a cut or a kept pause.
 * removeSelection adds or lifts removed stretches, keepSelection lifts removals and keeps cut
 * pauses, and togglePauseAt flips the single pause under a position. Each command finishes with
 * updateEdit, except where nothing changed.
 */
#include "model/HandEditCommands.h"

#include <algorithm>

namespace
{
/** A position lies in a stretch that starts at or before it and ends after it. */
bool liesIn (std::int64_t position, const Interval& i) noexcept
{
    // Half-open: a stretch [10, 20) holds 10 but not 20.
    return i.start <= position && position < i.end;
}

bool overlaps (const Interval& a, const Interval& b) noexcept
{
    // Stretches that only touch do not overlap: for [0, 10) and [10, 20), max 10 < min 10 is
    // false.
    return std::max (a.start, b.start) < std::min (a.end, b.end);
}

template <typename List>
const Interval* findContaining (const List& list, std::int64_t position)
{
    // The first stretch containing the position, in list order, wins.
    for (const auto& i : list)
        if (liesIn (position, i))
            return &i;
    return nullptr;
}

template <typename List>
bool anyOverlaps (const List& list, const Interval& selection)
{
    return std::any_of (list.begin(), list.end(), [&] (const Interval& i) { return overlaps (i, selection); });
}

std::optional<Interval> validSelection (const HandEditHost& host)
{
    auto selection = host.getSelection();
    // An empty or inverted selection counts as no selection.
    if (selection.has_value() && selection->start < selection->end)
        return selection;
    return std::nullopt;
}

void removeKeptPointsIn (std::vector<std::int64_t>& points, const Interval& pause)
{
    std::erase_if (points, [&] (std::int64_t p) { return liesIn (p, pause); });
}
} // namespace

void removeSelection (HandEditHost& host)
{
    if (! host.isAnalysed())
        return;

    auto& edits = host.getHandEdits();

    if (const auto selection = validSelection (host))
    {
        // A selection lying wholly inside one removed stretch lifts that part of it. For example,
        // removed [100, 500) and selection [200, 300) leave [100, 200) and [300, 500).
        const bool insideOneRemoved = std::any_of (edits.removeRanges.begin(), edits.removeRanges.end(),
                                                   [&] (const Interval& r)
                                                   { return r.start <= selection->start && r.end >= selection->end; });
        if (insideOneRemoved)
        {
            edits.removeRanges.subtract (*selection);
        }
        else
        {
            edits.removeRanges.add (*selection);
            // Keep ranges under the selection are dropped so that the removal takes effect there.
            edits.keepRanges.subtract (*selection);
        }

        host.clearSelection();
        host.updateEdit();
        return;
    }

    // Without a selection, a playhead inside a removed stretch lifts that whole stretch.
    if (const auto* removed = findContaining (edits.removeRanges, host.getPlayheadSample()))
    {
        // Copied first, since subtract changes the set that removed points into.
        edits.removeRanges.subtract (Interval (*removed));
        host.updateEdit();
        return;
    }

    host.showStatus (removeSelectionHint);
}

void keepSelection (HandEditHost& host)
{
    if (! host.isAnalysed())
        return;

    const auto selection = validSelection (host);
    if (! selection.has_value())
    {
        // Without a selection, the command acts on the single pause under the playhead.
        togglePauseAt (host, host.getPlayheadSample());
        return;
    }

    auto& edits = host.getHandEdits();
    const auto& detection = host.getLastDetection();
    bool changed = false;

    if (anyOverlaps (edits.removeRanges, *selection))
    {
        edits.removeRanges.subtract (*selection);
        changed = true;
    }

    // A selection touching a cut keeps that stretch; otherwise it undoes the keeping of every kept
    // pause it touches.
    if (anyOverlaps (detection.cuts, *selection))
    {
        edits.keepRanges.add (*selection);
        changed = true;
    }
    else
    {
        for (const auto& kept : detection.keptPauses)
        {
            if (! overlaps (kept, *selection))
                continue;

            removeKeptPointsIn (edits.keptPoints, kept);
            edits.keepRanges.subtract (*selection);
            changed = true;
        }
    }

    host.clearSelection();

    // The selection is cleared even when nothing changed, but the edit is rerun only on a change.
    if (changed)
        host.updateEdit();
}

void togglePauseAt (HandEditHost& host, std::int64_t position)
{
    auto& edits = host.getHandEdits();
    const auto& detection = host.getLastDetection();

    // Checked in this order: a removed stretch, then a kept pause, then a cut.
    if (const auto* removed = findContaining (edits.removeRanges, position))
    {
        edits.removeRanges.subtract (Interval (*removed));
    }
    else if (const auto* kept = findContaining (detection.keptPauses, position))
    {
        const auto pause = *kept;
        removeKeptPointsIn (edits.keptPoints, pause);
        edits.keepRanges.subtract (pause);
    }
    else if (findContaining (detection.cuts, position) != nullptr)
    {
        // Marks the whole pause of this cut as kept.
        edits.keptPoints.push_back (position);
    }
    else
    {
        // A position outside any removed stretch, kept pause or cut changes nothing, so no update
        // follows.
        return;
    }

    host.updateEdit();
}
