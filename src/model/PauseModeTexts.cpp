/*
 * Picks the words of the pause-mode controls for an output mode, from two sets each built once, on
 * first use.
 */
#include "model/PauseModeTexts.h"

const PauseModeTexts& getPauseModeTexts (std::int32_t outputMode)
{
    static const PauseModeTexts muting {
        "Leave room tone",
        "Full silence",
        "Room tone kept",
        "How much room tone stays in each long pause; the rest is muted. The file keeps its length.",
        "Leave room tone: this much of each long pause stays (half after the last word, half before the next) and the rest is silenced. Full silence: the whole pause is silenced, apart from the padding next to the words. The length never changes."
    };

    static const PauseModeTexts cutting {
        "Shorten pauses to",
        "Remove pauses",
        "Shorten to",
        "Each long pause is shortened to this, so the edit still sounds natural.",
        "Shorten: each long pause becomes a short natural one. Remove: only the padding is left. Both make the file shorter."
    };

    // Only outputModeMute gets the muting texts, and every other value gets the cutting ones. Both
    // are function statics, so the returned reference stays valid.
    return outputMode == outputModeMute ? muting : cutting;
}
