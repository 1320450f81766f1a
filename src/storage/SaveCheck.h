#pragma once

#include "storage/SaveTarget.h"
#include "storage/ShortTemporaryFile.h"

#include <juce_core/juce_core.h>

#include <cstdint>

//==============================================================================
/**
    The look a save takes, once its new file is written, before it gives
    that file the old one's traits and moves it into place: is everything
    still as the save left it?

    The new file must still be the one made, under its name, in the folder
    the save walked to, with that folder still at its path, and hold exactly
    the bytes written; the target's name in that folder must still hold what
    the save found there (the same file, with the same owner), or nothing; a
    file there must still be one the save may replace, and whose owner the
    new file can be given.
*/
/** A file as the system numbers it under one of its names. Most file
    systems give every name of a file the same number; some shares give each
    name a number of its own. */
struct FileNumber
{
    std::uint64_t device = 0; /**< The device the file lies on. */
    std::uint64_t number = 0; /**< The file's number there. */
};

struct SaveCheck
{
    juce::String whyNot;      /**< When something changed, a sentence for the user; otherwise empty. */
    bool nameWasFree = false; /**< Nothing stood at the target's name as it was looked at: the old file (if any) is gone. */
    FileNumber newFile;       /**< The new file as it was checked, under its own name. */
};

/** Takes the look described above at the new file `newFile`, written with
    `expectedBytes`, and at `target`, as findSaveTarget() found it. Any
    thread may call it.
*/
SaveCheck checkBeforeMove (const ShortTemporaryFile& newFile, const SaveTarget& target, juce::int64 expectedBytes);

#if ! JUCE_WINDOWS
/** Says that the target's name no longer holds what the save found there:
    another file, a link, another owner's file, or something where nothing
    was. Empty while it holds the very file found, or nothing; `nameIsFree`
    then says which.
*/
juce::String whyNameChanged (const SaveTarget& target, bool& nameIsFree);
#endif
