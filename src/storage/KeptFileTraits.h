#pragma once

#include "storage/SaveTarget.h"

#include <juce_core/juce_core.h>

//==============================================================================
/**
    What a replaced file keeps besides its content: its permission bits, its
    owner and group, and its extended attributes (the user's own "user."
    attributes, and the access list of a file shared with chosen users or
    groups, which the system keeps as an attribute too).

    A save writes a new file and puts it in the old one's place, so all of
    these would otherwise be the new file's defaults: the saver's own group,
    no attributes, and a mode open to whatever the umask allows.

    The owner can be given only by a program running as root, the group only
    to a group the user is in. Where the owner can't be kept (a user saving
    a file that another user owns and lets them write, through its group or
    its access list), the file is not replaced at all: the new file would be
    the saver's, and its owner could no longer read their own file. Where
    the group can't be kept, the new file gets no group permission bits (nor
    set-group-ID): it is then open to no one the old one wasn't. A file
    without an access list gives the new file none, even where its folder
    hands one down to every new file. Attributes the file system won't take
    are left out.
*/

/** Gives the open new file what the file a save replaces has (see above),
    or, when nothing was there, the mode of any new file: 0666 less the
    umask, and no owner but the saver. The traits are those of the very file
    the save checked (`replaced.found`), never of whatever has its name now.
    Call it just before the new file is put in place, after its data is
    written: until then it stays readable by its owner alone.

    On a file system that keeps no modes of its own (FAT and exFAT drives,
    whose every file shows the one mode the drive was mounted with, and
    which refuse to change it), the new file keeps the mode it is shown
    with, as every file written there does.

    @param newFile   a descriptor of the new file, open for writing
    @param replaced  the file it is about to replace, as the save found it
    @returns an empty string when done; otherwise a sentence for the user
             saying why the new file would be open to more than the old one,
             or would no longer be its owner's
*/
juce::String keepFileTraits (int newFile, const SaveTarget& replaced);

/** Keeps the new file (open as `newFile`, still empty) from everyone but
    its owner while it is written, before a byte of it is: a file system
    that makes new files open to others (a share whose server gives them a
    mode of its own, a FAT drive) is asked to narrow it. Where it can't, the
    new text may be written only where it is open to no one the file it
    replaces (`replaced.found`) kept out; a new name takes the mode every
    file written there gets.

    @returns an empty string when the new file may be written; otherwise a
             sentence for the user saying why not
*/
juce::String keepNewFilePrivate (int newFile, const SaveTarget& replaced);

/** Says, before a save writes anything, that the new file (open as `newFile`)
    can't be given the owner of the file the save found (`replaced.found`),
    which is another user's: a sentence for the user saying whose file it
    is, or an empty string when the owner can be kept or nothing was there
    to replace.
*/
juce::String whyOwnerCantBeKept (int newFile, const SaveTarget& replaced);

/** The mode a new file gets from this process's umask: 0666 less the umask. */
int newFileMode();
