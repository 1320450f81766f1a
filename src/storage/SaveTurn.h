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
    lock from its making until it is in place, so a save that finds another's
    new file at the name waits until that save has moved it and looked at
    it. A save waits only while a lock of this kind (for writing, of the one
    byte such a lock covers) holds the file, and no longer than
    longestWaitForTurn; it never waits for another program's lock (of the
    whole file, or for reading): it then goes on without a turn, as it does
    where the file system takes no locks, where nothing was at the name, or
    where the old file can't be opened to be locked (a file this user may
    not write).

    Movable, not copyable.
*/
struct SaveTurn
{
    AdvisoryFileLock lock; /**< Held on the old file while the save has its turn; holds nothing where it goes without one. */
};

/** How long a save waits while another save of its file, by this program
    or another copy of it, has the turn: far longer than a look and a move
    take, even on a share that is slow to answer, and short enough that a
    save on the message thread (Save Project) never holds the window up for
    long. Past it, the save goes on without a turn, as a save did before
    saves took turns: a turn held that long is a share that stalls, or a
    lock the file system can't tell from a save's (on an SMB share, any
    lock of another computer that covers the same byte). */
inline const juce::RelativeTime longestWaitForTurn = juce::RelativeTime::seconds (5);

/** Takes the turn of a save into `target`, as findSaveTarget() found it,
    waiting as described above (SaveMoment::waiting is reached once when it
    begins to wait). Any thread may call it; it waits only while another
    save of the file has its turn, at most longestWaitForTurn.
*/
SaveTurn takeSaveTurn (const SaveTarget& target);
