#pragma once

#include "storage/SaveCheck.h"
#include "storage/SaveTarget.h"
#include "storage/ShortTemporaryFile.h"

#include <juce_core/juce_core.h>

//==============================================================================
/**
    The move that puts a save's new file in its target's place, replacing
    only the file the save checked.

    The old file is never removed first: the name holds either the whole
    old file or the whole new one at every moment.

    - A name that was free when the save last looked stays free for the new
      file alone: it is moved there only while nothing is (or given there as
      a second name, which never replaces anything, where the file system
      has no such move). What another program puts there meanwhile is never
      replaced.
    - Over an existing file, the two names are exchanged in one step where
      the file system can (ext4, xfs, btrfs, tmpfs, some shares): what comes
      out from under the name must be the very file the save checked, which
      then goes; anything else (another program replaced the file after the
      last look) is exchanged back while the name still holds the new file,
      and the save refused. A refused save moves nothing but its own new
      file, and names no file to the user that isn't there.
    - Where the file system can't exchange names, the name is looked at once
      more just before the new file is moved over it: a file put there in
      the moment between would be replaced. Where it can't move a file over
      another either, nothing is moved.

    The save holds its turn meanwhile (see takeSaveTurn()), so no other save
    of this program moves anything at the name, and the old file is locked:
    no clean-up takes it for a leftover while it lies under the new file's
    short name.
*/

/** Moves the new file `newFile` into `target`'s place as described above.

    @param nameWasFree  nothing stood at the name when the save last looked
                        (see checkBeforeMove())
    @param placed       the new file as the save checked it; set to the file
                        the name shows once it holds the new file, which on a
                        share that numbers each name of a file apart has a
                        number of its own there
    @param refusal      set to the system's error (an errno value) where it
                        refused the move; left as it is otherwise
    @returns an empty string when the name holds the new file; otherwise a
             sentence for the user saying why not (the target is then as it
             was, and the new file still under its own name)
*/
juce::String moveIntoPlace (const ShortTemporaryFile& newFile, const SaveTarget& target, bool nameWasFree,
                            FileNumber& placed, int& refusal);
