#pragma once

#include "storage/AdvisoryFileLock.h"
#include "storage/SaveTarget.h"

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Saves of one file, by this program and by its other copies, take turns.

    A save holds its turn from its last look at the name, through the move,
    to its look at what the move left there. Two saves that found the same
    old file can then never interleave their looks and moves: the second to
    take the turn sees that the name no longer holds the file it found, and
    is refused. So the name always ends with the text of the last save that
    said it was saved, no such text is ever left under another name, and a
    refused save only ever moves its own new file.

    The turn is the lock a writer of this program takes (AdvisoryFileLock),
    on the file the save found at the name; a save's new file holds that
    lock from its making on, so a save that finds another's new file at the
    name waits until that save is over. A save waits only while a lock of
    this kind holds the file, and no longer than longestWaitForTurn; it
    never waits for another program's lock (of the whole file, say): it then
    goes on without a turn, as it does where the file system takes no locks,
    where nothing was at the name, or where the old file can't be opened to
    be locked (a file this user may not write).

    Movable, not copyable.
*/
struct SaveTurn
{
    AdvisoryFileLock lock; /**< Held on the old file while the save has its turn; holds nothing where it goes without one. */
    juce::String whyNot;   /**< When another save kept the turn past the longest wait, a sentence for the user; otherwise empty. */
};

/** How long a save waits while another save of its file, by this program
    or another copy of it, has the turn: far longer than a look and a move
    take, even on a share that stalls for a while. */
inline const juce::RelativeTime longestWaitForTurn = juce::RelativeTime::seconds (30);

/** Takes the turn of a save into `target`, as findSaveTarget() found it,
    waiting as described above (SaveMoment::waiting is reached once when it
    begins to wait). Any thread may call it; never the message thread, since
    it may wait.
*/
SaveTurn takeSaveTurn (const SaveTarget& target);
