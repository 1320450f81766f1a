#pragma once

#include "storage/SaveCheck.h"
#include "storage/SaveTarget.h"
#include "storage/ShortTemporaryFile.h"

#include <juce_core/juce_core.h>

//==============================================================================
/**
    The last step of a save that moved its new file into place: the folder
    is synced to disk, so that a power cut can't bring the old file back
    under the name of a save reported done, and the name is seen to hold
    that very file.
*/

/** Syncs the folder `newFile` was moved in, as described above.

    A file system that can't sync a folder (or a folder this user may only
    name) counts as one that syncs its folders by itself.

    @param placed         the new file as the name showed it once moved there (see moveIntoPlace())
    @param expectedBytes  how many bytes the new file holds
    @returns an empty string when done; otherwise a sentence for the user
             (the name then holds the new file, or another program's)
*/
juce::String syncMovedFile (const ShortTemporaryFile& newFile, const SaveTarget& target, const FileNumber& placed,
                           juce::int64 expectedBytes);
