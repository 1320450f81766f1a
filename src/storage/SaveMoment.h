#pragma once

#include <functional>

//==============================================================================
/** The moments of a save at which another program may change the names it
    works with. A test plays such a program at each of them (see
    watchSaveMoments()); the program itself never sets a watcher.
*/
enum class SaveMoment
{
    walking, /**< The walk has reached the folder of the file's name, and is about to look at that name. */
    walked,  /**< The path has been walked and checked; nothing is made yet. */
    made,    /**< The new file is made, as private as the file it replaces allows; nothing is written in it yet. */
    written, /**< The new file is written and synced; the save is about to take its turn and look at the name again. */
    waiting, /**< Another save of the same file, in this program or another copy of it, has its turn: this one waits. */
    checked, /**< The name has been looked at again; the new file is about to be given its traits. */
    moving,  /**< The new file has its traits; it is about to take the name. */
    exchanged, /**< The new file and what stood at the name have just been exchanged; what came out is about to be looked at. */
    puttingBack, /**< What came out isn't the file checked, and the name still holds the new file: they are about to be exchanged back. */
    moved,   /**< The name holds the new file; the folder is about to be synced and the name looked at once more. */
    clearing /**< The save's clean-up has judged and locked a leftover; it is about to take it away. */
};

/** Shows every save of this program, on any thread, to `watcher` at each
    of its moments, until it is called again with nothing. For tests that
    play another user racing a save; one watcher at a time.
*/
void watchSaveMoments (std::function<void (SaveMoment)> watcher);

/** Tells the watcher set by watchSaveMoments(), if any, that a save has
    reached `moment`. Called by the save itself.
*/
void reachSaveMoment (SaveMoment moment);
