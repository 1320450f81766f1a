#pragma once

#include "model/IntervalSet.h"

#include <cstdint>
#include <vector>

//==============================================================================
/** One stretch of the edited timeline: where it comes from, where it goes,
    and how it fades in and out. Lengths and positions in samples.
*/
struct EditSection
{
    std::int64_t sourceStart = 0;  /**< First sample on the recording's timeline. */
    std::int64_t outputStart = 0;  /**< Where the section starts on the output timeline. */
    std::int64_t length = 0;       /**< Number of samples, always > 0. */
    std::int64_t fadeIn = 0;       /**< Fade at the start, 0 = none; at most length / 2. */
    std::int64_t fadeOut = 0;      /**< Fade at the end, 0 = none; at most length / 2. */
    float gain = 1.0f;             /**< Linear gain of the whole section. */

    bool operator== (const EditSection&) const = default;
};

//==============================================================================
/**
    The edited timeline: the kept sections in order, either one after another
    with crossfades between them (cut layout, shorter than the recording) or
    each at its own place with silence between them (mute layout, the
    recording's length). A value: built whole and never changed.
*/
struct EditPlan
{
    std::vector<EditSection> sections; /**< In increasing sourceStart and outputStart. */
    std::int64_t outputLength = 0;     /**< Length of the output timeline. */
    std::int64_t originalLength = 0;   /**< Length of the recording. */

    bool operator== (const EditPlan&) const = default;
};

/** The two layouts of a plan. */
enum EditLayout : std::int32_t
{
    muteLayout = 1, /**< Sections stay in place; pauses become faded silence. */
    cutLayout = 2,  /**< Sections follow one another with crossfades (any value but 1). */
};

/** Builds the edited timeline from the kept sections.

    @param keptSections    stretches of the recording that play, in order; empty or inverted ones are skipped
    @param originalLength  the recording's length in samples
    @param fade            crossfade or fade length in samples
    @param mode            1 = mute layout, any other value = cut layout
    @param gains           linear gain per kept section by its index; missing entries are 1
    @param edgeFade        fade at the first section's start and the last section's end; negative = fade
*/
EditPlan buildEditMap (const std::vector<Interval>& keptSections,
                       std::int64_t originalLength,
                       std::int64_t fade,
                       std::int32_t mode,
                       const std::vector<float>& gains = {},
                       std::int64_t edgeFade = -1);

/** Maps a position of the output timeline to the recording's timeline. Inside a
    crossfade the later section wins; inside a muted pause the position maps to
    the end of the section before it. Without sections the position is returned.
*/
std::int64_t editedToSource (const EditPlan& plan, std::int64_t outputPosition);

/** Maps a position of the recording to the output timeline. A position inside a
    cut maps to the start of the next section; past the last section, to the
    output length.
*/
std::int64_t sourceToEdited (const EditPlan& plan, std::int64_t sourcePosition);
