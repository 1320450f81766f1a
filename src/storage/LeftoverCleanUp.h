#pragma once

#include "storage/ShortTemporaryFile.h"

#include <juce_core/juce_core.h>

#if ! JUCE_WINDOWS
    #include <sys/types.h>
#endif

//==============================================================================
/**
    Clearing away the temporary files that saves and exports which never
    finished (the program was killed, the computer lost power) left in a
    folder: the last step of every save there.

    Only regular files whose name has a prefix's pattern exactly are looked
    at, and only those of the user whose own new files the folder holds:
    another user's file (a name planted in a shared folder, say) is never
    opened, locked or removed, whoever the saver is. A file goes when it
    has been unchanged for at least `unchangedFor`: nobody wrote to it (a
    file being written changes all the time), and nothing moved it or
    changed its status (a file only just moved under such a name, as the
    old file a save exchanges out, or what another program had put at the
    saved name, is no leftover however long ago it was written). It must
    not be on this program's list of temporary files in use, and its lock
    must be free at once (no writer of another program holds it); it is
    removed while its lock is held, and only as the very file judged, never
    another that took its name meanwhile. On a file system that takes no
    locks at all, one unchanged for `unchangedWhereNoLocks` is removed all
    the same. Nothing else is touched; failures are ignored.

    One clean-up looks at no more than mostLeftoversLookedAt of the names it
    finds, drawn at random, so a folder full of such names costs a save
    little more than listing it; what is left goes at later saves.
*/

/** The most leftovers' names one clean-up looks at. */
inline constexpr int mostLeftoversLookedAt = 32;

/** What one clean-up of a folder looks for. */
struct LeftoverSearch
{
    juce::StringArray prefixes;                                         /**< The temporary files' prefixes, e.g. saveTemporaryPrefix. */
    juce::RelativeTime unchangedFor = abandonedTemporaryAge;           /**< How long a file stays unchanged before it counts as left behind. */
    juce::RelativeTime unchangedWhereNoLocks = unlockableTemporaryAge; /**< The same where the folder takes no locks. */
    bool locksRefusedHere = false; /**< The folder refused a lock on a file no one else could hold (a save's own new
                                        temporary: ShortTemporaryFile::locksRefused), so a refusal says nothing of a
                                        writer there and the folder counts as taking no locks at all. */
   #if ! JUCE_WINDOWS
    uid_t ownedBy = (uid_t) -1; /**< The owner the folder gives this user's new files (a save's own new temporary's);
                                     -1 for this process's user. Files of any other owner are left alone. */
   #endif
};

/** Clears the leftovers `search` describes from `folder`, as described above. */
void removeStaleTemporaries (const juce::File& folder, const LeftoverSearch& search);

/** The same, for one prefix. */
void removeStaleTemporaries (const juce::File& folder, const juce::String& prefix, juce::RelativeTime unchangedFor,
                             juce::RelativeTime unchangedWhereNoLocks = unlockableTemporaryAge,
                             bool locksRefusedHere = false);

#if ! JUCE_WINDOWS
/** The same in the open folder `folder`: its files are listed, looked at,
    locked and removed through it, wherever it is now.
*/
void removeStaleTemporaries (int folder, const LeftoverSearch& search);

/** The same, for one prefix. */
void removeStaleTemporaries (int folder, const juce::String& prefix, juce::RelativeTime unchangedFor,
                             juce::RelativeTime unchangedWhereNoLocks = unlockableTemporaryAge,
                             bool locksRefusedHere = false);

/** For tests, which can date a file's last write back but never the last
    change of its name or status (the system sets that to the moment of the
    change): clean-ups take every file's last change of status as `earlier`
    earlier than the system shows it, until called again with zero. The
    program itself never calls it.
*/
void takeLastChangesAsEarlierBy (juce::RelativeTime earlier);
#endif
