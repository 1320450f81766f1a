#pragma once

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
    was and the caller is told why.

    The new file keeps the permission bits of the file it replaces, so a
    file the user made private stays private.

    Any thread may call it; the file system may take long (a share), so
    never on the message thread for a large file.
*/

/** Moves a temporary file over `target` as described above.

    Before the move the temporary file must still be the one created (its
    lock or its entry on this program's list says so) and hold exactly
    `expectedBytes`; after it, the target must be that very file. A
    temporary removed or replaced by another program makes the call fail
    without touching the target.

    @param temporary      the file written, with its lock and entry, as
                          createShortTemporaryFileBeside() made it
    @param target         the file to replace, or to create where nothing is
    @param expectedBytes  how many bytes were written
    @returns an empty string when the target now holds what was written;
             otherwise a sentence for the user saying why not (the target is
             then as it was)
*/
juce::String replaceWithTemporary (const ShortTemporaryFile& temporary, const juce::File& target, juce::int64 expectedBytes);

/** Removes a temporary file unless it has been moved away or another file
    now has its name; failures are ignored. Every save and export calls it
    on its way out, whether it failed or not.
*/
void discardTemporary (const ShortTemporaryFile& temporary);
