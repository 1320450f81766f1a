#pragma once

#include "storage/SaveTarget.h"
#include "storage/ShortTemporaryFile.h"

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Putting a finished temporary file in its target's place: the one way
    every save and export ends.

    The old file is never removed first. The new one takes the target's name
    in one step (a move over the old file, or, where the file system refuses
    that, an exchange of the two files' names, after which the old file's
    content is removed under the temporary name), so at every moment the
    name holds either the whole old file or the whole new one. Where the
    file system can do neither, nothing is moved: the old file stays as it
    was and the caller is told why. Once moved, the folder itself is synced
    to disk, so that a power cut can't bring the old file back under the
    name of a save reported done.

    The new file keeps what the file it replaces had besides its content
    (see keepFileTraits()): its permission bits, its owner and group where
    this user may give them, and its extended attributes, so a file the user
    made private or shared with a group stays so. Until then it is readable
    by its owner alone. A file this user may not write, one whose owner
    can't be kept, and anything but a regular file are never replaced (see
    whyTargetIsRefused()).
    What a save can't keep: the other names of a file with several (hard
    links); the new file has only the name saved.

    Any thread may call it; the file system may take long (a share), so
    never on the message thread for a large file.
*/

/** Moves a temporary file over `target` as described above.

    Before the move the temporary file must still be the one created, under
    its name, in the folder the save checked, with that folder still at its
    path, and hold exactly `expectedBytes`; the target's name in that folder
    must still hold what the save found there (the same file, with the same
    owner, or nothing where nothing was). After it, the name must hold that
    very temporary file. A temporary removed or replaced by another
    program, a folder removed or moved meanwhile, or a name another program
    changed, makes the call fail without touching the target.

    @param temporary      the file written, as createShortTemporaryFileIn()
                          made it in the target's folder, its data already synced
    @param target         the file to replace, or to create where nothing is,
                          as findSaveTarget() found it
    @param expectedBytes  how many bytes were written
    @param moveRefusal    when given, set to the system's error (an errno
                          value) of a move the system refused; left as it
                          is otherwise
    @returns an empty string when the target now holds what was written;
             otherwise a sentence for the user saying why not (the target is
             then as it was, unless the sentence says otherwise)
*/
juce::String replaceWithTemporary (const ShortTemporaryFile& temporary, const SaveTarget& target, juce::int64 expectedBytes,
                                   int* moveRefusal = nullptr);

/** Says, before a save and again just before its move, that the target
    can't be replaced or created: a sentence for the user saying what is
    there or why, or an empty string when it may be replaced or made.
    Looks at what the save found at the name (`target.found`). Refused are:

    - anything but a regular file (a device, a named pipe, a socket, a
      folder): a save would remove it;
    - in a sticky folder others may write (/tmp), a file neither this user
      nor the folder's owner owns, even for root: its owner would own the
      new file (see mayReplaceFileIn());
    - a file this user may not write (the user made it read-only, or it is
      another's); a program running as root may write any file.

    @param target  the file to replace or create, as findSaveTarget() found it
*/
juce::String whyTargetIsRefused (const SaveTarget& target);

/** Removes a temporary file unless it has been moved away or another file
    now has its name, through the folder it was made in, wherever that folder
    is now; failures are ignored. Every save and export calls it on its way
    out, whether it failed or not.
*/
void discardTemporary (const ShortTemporaryFile& temporary);
