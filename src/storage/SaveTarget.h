#pragma once

#include "storage/OwnedDescriptor.h"
#include "storage/SaveMoment.h"

#include <juce_core/juce_core.h>

#if ! JUCE_WINDOWS
    #include <sys/stat.h>
#endif

//==============================================================================
/**
    The file a save through a path replaces, and the folder it lies in, held
    open. A path that is a symbolic link (a project linked from another
    folder, a settings file linked into a folder of the user's own) names
    the file the link leads to: that file is the one written, beside it its
    temporary file, and the link stays a link. A link that leads nowhere yet
    names the file it would lead to, which the save creates when its folder
    is there.

    The path is walked once, a name at a time, as the system walks it, and
    each folder reached is held open: every later step of the save (making
    the new file, looking at the name, keeping the old file's traits, the
    move, the sync, the clean-up) works through the folder held, never
    through the path again. Another user who changes a name on the way
    after the walk (a link put where a folder was, a folder exchanged for a
    link) can't lead the save into another folder.

    A link is followed only where the system would follow it for this user
    with its protection of shared folders on, whatever this computer's
    setting: in a sticky folder others may write (anyone, as /tmp, or its
    group), only a link of the user's own or of the folder's owner. Another
    user's link there may lead to a file only this user may write, or name
    one to be made in a folder only this user may write in; the save refuses
    it, making nothing.

    Movable, not copyable.
*/
struct SaveTarget
{
    juce::File file;       /**< The file to replace or create, as its real path (for the user); empty when there is none. */
    juce::String whyNot;   /**< When there is none, a sentence for the user saying why; otherwise empty. */
    int systemError = 0;   /**< When there is none because the system refused to look a name up, its error (an errno value). */
    OwnedDescriptor folder; /**< The folder the walk reached, which holds the file; not open when that folder is missing. */
    juce::String name;     /**< The file's name in that folder, its bytes as they are. */
    OwnedDescriptor found; /**< What stood at the name when the walk looked (no link followed), open only to be named; not open when nothing was there. */
   #if ! JUCE_WINDOWS
    struct stat foundInfo {}; /**< What `found` was when the walk looked: its kind, owner and mode. */
   #endif
};

/** Finds the file a save through `named` must replace: `named` itself when
    it is no link (whether or not anything is there), otherwise the file at
    the end of its links, followed as the system follows them; links among
    its folders are followed too, and the path given back is the real one.
    A link whose file's folder is missing, another user's link in a shared
    sticky folder (see above), a folder on the way this user can't enter, a
    loop of links or a chain too long to follow gives no file, and a reason;
    a folder on the way that is missing gives `named` without its folder,
    for the caller to say so in its own words. Any thread may call it.
*/
SaveTarget findSaveTarget (const juce::File& named);

/** The folder `folder`, walked to as a save walks to its file's folder
    (see findSaveTarget()) and held open in `SaveTarget::folder`; a folder
    on the way that is missing, or a link a save wouldn't follow, gives none
    (with a reason in `whyNot` for the latter). Any thread may call it.
*/
SaveTarget findSaveFolder (const juce::File& folder);

/** Makes `folder` where it is missing, with every folder missing on its
    way, as a save walks to it (see findSaveTarget()): one folder at a time,
    each made in the very folder the walk holds, and walked into as it is
    found there then, never through a link a save wouldn't follow (another
    user's in a shared sticky folder). A folder that can't be made that way
    is made nowhere else. Any thread may call it.

    @returns an empty string when the folder is there; otherwise a sentence
             for the user saying why it isn't
*/
juce::String makeFolderForSaves (const juce::File& folder);

/** Why no save may go through `named`: its path holds bytes that aren't
    UTF-8 (a file or folder named in Latin-1 on another system). The
    framework's file functions read such a path as other characters, so a
    save would name other files, and they may write past the room they make
    for its text. Empty for any other path.
*/
juce::String whyPathCantBeSavedUnder (const juce::File& named);

/** The end of a refusal's sentence: "<name> was left as it was." */
juce::String leftAsItWas (const SaveTarget& target);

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
*/
juce::String whyTargetIsRefused (const SaveTarget& target);
