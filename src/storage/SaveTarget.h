#pragma once

#include "storage/ShortTemporaryFile.h"

#include <juce_core/juce_core.h>

//==============================================================================
/**
    The file a save through a path replaces. A path that is a symbolic link
    (a project linked from another folder, a settings file linked into a
    folder of the user's own) names the file the link leads to: that file
    is the one written, beside it its temporary file, and the link stays a
    link. A link that leads nowhere yet names the file it would lead to,
    which the save creates when its folder is there.
*/
struct SaveTarget
{
    juce::File file;     /**< The file to replace or create; empty when there is none. */
    juce::String whyNot; /**< When there is none, a sentence for the user saying why; otherwise empty. */
};

/** Finds the file a save through `named` must replace: `named` itself when
    it is no link (whether or not anything is there), otherwise the file at
    the end of its links, followed as the system follows them. A link whose
    file's folder is missing, a loop of links or a chain too long to follow
    gives no file, and a reason. Any thread may call it.
*/
SaveTarget findSaveTarget (const juce::File& named);

/** Why no save may go through `named`: its path holds bytes that aren't
    UTF-8 (a file or folder named in Latin-1 on another system). The
    framework's file functions read such a path as other characters, so a
    save would name other files, and they may write past the room they make
    for its text. Empty for any other path.
*/
juce::String whyPathCantBeSavedUnder (const juce::File& named);

/** A save under way: the file it replaces and the new file written beside it. */
struct StartedSave
{
    juce::File target;            /**< The file to replace or create (see findSaveTarget()); empty when refused. */
    ShortTemporaryFile temporary; /**< The new file beside it, to be written through its descriptor; empty when none was made. */
    juce::String whyNot;          /**< When the target is refused (a link that leads nowhere, a read-only file), a sentence for the user. */
};

/** Starts a save through `named`, the same way for every save and export:
    finds the file it replaces (findSaveTarget()), refuses one this user may
    not write (whyTargetIsReadOnly()), creates the new file beside it under
    `prefix` (createShortTemporaryFileBeside()), and only then removes what
    saves that never finished left in that folder under each of
    `leftoverPrefixes` (removeStaleTemporaries()): the lock of the save's own
    new file tells whether the folder's locks work at all.

    A refused target (also one whyPathCantBeSavedUnder() refuses) gives
    `whyNot` and nothing is made. A target that may
    be written but beside which no file could be made (its folder is missing
    or can't be written) gives an empty `whyNot` and an empty temporary file,
    for the caller to say so in its own words. Any thread may call it.
*/
StartedSave startSave (const juce::File& named, const juce::String& prefix, const juce::StringArray& leftoverPrefixes);
