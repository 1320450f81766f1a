#pragma once

#include "model/EditPlan.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

//==============================================================================
/*  Stepping through a tool's marks (clicks, sibilants, bleed stretches...):
    which mark the playhead is at, which one a previous / next step plays, and
    whether a mark would be heard only in part through the edit. Pure
    functions of positions on the recording's timeline, so every rule is a
    table test; the main window seeks and plays.
*/

/** One marked stretch [first, second) in samples of the recording. */
using MarkStretch = std::pair<std::int64_t, std::int64_t>;

/** A tool's marks, sorted by start. */
using MarkList = std::vector<MarkStretch>;

/** Where the playhead stands among the marks. */
struct MarkAtPlayhead
{
    std::int32_t index = -1; /**< The first mark whose end lies after the playhead; -1 when none does. */
    bool near = false;       /**< The playhead is inside that mark or less than 0.45 s before its start. */

    bool operator== (const MarkAtPlayhead&) const = default;
};

/** The same marks as the edit's intervals, for the waveform's lanes and "Play only these". */
std::vector<Interval> markIntervals (std::span<const MarkStretch> marks);

/** The mark at or after the playhead.

    @param marks       sorted by start (and so by end)
    @param playhead    position on the recording, samples
    @param sampleRate  of the recording, Hz
*/
MarkAtPlayhead findMarkAt (std::span<const MarkStretch> marks, std::int64_t playhead, double sampleRate);

/** The mark that a previous (step <= 0) or next (step >= 1) press plays.

    While the playhead is still about the mark last stepped to (from 0.05 s
    before its start to 0.3 s after its end), the step counts from that mark,
    so a mark that just played is not played again. Otherwise next takes the
    first mark starting after the playhead and previous the last one starting
    before it.

    @param stepIndex  the mark last stepped to; any value outside the list counts as none
    @returns the index of the mark to play; -1 when the step leads past either end
*/
std::int32_t chooseMarkToPlay (std::span<const MarkStretch> marks, std::int64_t playhead, std::int32_t stepIndex,
                               std::int32_t step, double sampleRate);

/** True when the edit plays the mark's stretch [start, min(end, length))
    more than one sample shorter than it lies in the recording: part of it
    falls in a cut, so stepping to it through the edit would skip it.
*/
bool isMarkShortenedBy (const EditPlan& plan, MarkStretch mark, std::int64_t recordingLength);
