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

    A link is followed only where the system would follow it for this user
    with its protection of shared folders on, whatever this computer's
    setting: in a sticky folder anyone may write (/tmp), only a link of the
    user's own or of the folder's owner. Another user's link there may lead
    to a file only this user may write, or name one to be made in a folder
    only this user may write in; the save refuses it, making nothing.
*/
struct SaveTarget
{
    juce::File file;     /**< The file to replace or create; empty when there is none. */
    juce::String whyNot; /**< When there is none, a sentence for the user saying why; otherwise empty. */
};

/** Finds the file a save through `named` must replace: `named` itself when
    it is no link (whether or not anything is there), otherwise the file at
    the end of its links, followed as the system follows them; links among
    its folders are followed too, and the path given back is the real one.
    A link whose file's folder is missing, another user's link in a shared
    sticky folder (see above), a loop of links or a chain too long to follow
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
    juce::String whyNot;          /**< When the save is refused (a link that leads nowhere or isn't followed, a read-only file, another user's, not a file, no room), a sentence for the user. */
};

/** Starts a save through `named`, the same way for every save and export:
    finds the file it replaces (findSaveTarget()), refuses one that must
    not be replaced (whyTargetIsRefused()), creates the new file beside it
    under `prefix` (createShortTemporaryFileBeside()), refuses where that new
    file can't be given the old one's owner (whyOwnerCantBeKept()), and only
    then removes what saves that never finished left in that folder under
    each of `leftoverPrefixes` (removeStaleTemporaries()): the lock of the
    save's own new file tells whether the folder's locks work at all.

    A refused target (also one whyPathCantBeSavedUnder() refuses) gives
    `whyNot` and leaves nothing made. A target beside which no file could be
    made gives an empty temporary file, and `whyNot` where the file system is
    out of room; otherwise (its folder is missing or can't be written)
    `whyNot` is empty, for the caller to say so in its own words. Any thread
    may call it.
*/
StartedSave startSave (const juce::File& named, const juce::String& prefix, const juce::StringArray& leftoverPrefixes);
