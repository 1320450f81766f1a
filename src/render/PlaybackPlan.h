#pragma once

#include "model/EditPlan.h"
#include "model/EditUpdate.h"
#include "model/IntervalSet.h"
#include "analysis/CleanupFeatures.h"
#include "render/ListenTarget.h"

#include <cstdint>
#include <vector>

//==============================================================================
/** The three play modes of the window's mode buttons. */
enum class PlayMode : std::int32_t
{
    original = 0, /**< The recording unchanged. */
    edited = 1,   /**< The edit, always with the pauses skipped. */
    cuts = 2,     /**< Only what the edit cuts, back to back. */
};

/** The timeline a playback rebuild plays, and whether it depends on the edit. */
struct PlaybackPlan
{
    EditPlan plan;             /**< What the new source plays. */
    bool followsEdit = false;  /**< Made from the edit (Edited, Cuts or play-only marks): an edit needs a rebuild. */
};

/** Chooses the plan for a playback rebuild.

    Listening to a repair tool (anything but none and the voice tools 10 to
    14) plays the recording as recorded, ignoring the play mode; so does the
    play-as-recorded flag. Otherwise Edited plays the listening edit (the
    pauses skipped even when the saved file only mutes them, or when the
    Pauses switch is off), and Cuts, once the recording is analysed, plays the
    cuts back to back with 10 ms crossfades. When play-only marks are given
    they replace all of that: each mark widened by 0.35 s before and 0.25 s
    after, overlapping or touching ones merged, played back to back.
    Without them, listening to hum, noise or reverb plays only the pauses
    (where the clean-up features say they are), each at least 60 ms long and
    louder than 15 dB under the recording's quiet level, back to back.

    @param edit            the open recording's edit
    @param mode            the selected play mode
    @param listen          the tool whose headphones are on
    @param playAsRecorded  a single mark is being played as recorded
    @param playOnlyMarks   the marks of the tool whose "Play only these" is on, in order; empty for none
    @param features        the clean-up analysis; null while there is none (then no pause-only listening)
*/
PlaybackPlan makePlaybackPlan (const EditUpdate& edit, PlayMode mode, ListenTarget listen,
                               bool playAsRecorded, const std::vector<Interval>& playOnlyMarks,
                               const vellora::CleanupFeatures* features = nullptr);
