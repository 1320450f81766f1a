#pragma once

#include "storage/SaveTarget.h"
#include "storage/ShortTemporaryFile.h"

#include <juce_core/juce_core.h>

//==============================================================================
/**
    The new file of a save, made beside the file it replaces before a byte
    of its text is written: in the very folder the save's walk holds, under
    a short temporary name, locked and listed as in use from the moment it
    exists (see createShortTemporaryFileIn()), and kept from everyone but
    its owner (see keepNewFilePrivate()).
*/
struct NewFileBeside
{
    ShortTemporaryFile temporary; /**< The new file; empty when none could be made. */
    juce::String whyNot;          /**< When the save can't go on, a sentence for the user; otherwise empty. */
   #if ! JUCE_WINDOWS
    uid_t owner = (uid_t) -1;     /**< The owner its file system gave the new file: whose files this user's saves make there. */
   #endif
};

/** Makes the new file of a save into `target`, under `prefix`.

    Refuses (with `whyNot`, the new file then made and to be discarded)
    where it can't be given the old file's owner (see whyOwnerCantBeKept())
    or can't be kept from users the old file kept out. Where no file could
    be made, `whyNot` says so when its file system is out of room, and is
    empty otherwise (the folder is missing or can't be written), for the
    caller to say so in its own words. Any thread may call it.
*/
NewFileBeside makeNewFileBeside (const SaveTarget& target, const juce::String& prefix);
