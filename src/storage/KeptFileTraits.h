#pragma once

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

/** Gives the open new file what the file at `replaced` has (see above),
    or, when nothing is there, the mode of any new file: 0666 less the umask.
    Call it just before the new file is put in place, after its data is
    written: until then it stays readable by its owner alone.

    @param newFile   a descriptor of the new file, open for writing
    @param replaced  the file it is about to replace (no link: the file itself)
    @returns an empty string when done; otherwise a sentence for the user
             saying why the new file would be open to more than the old one,
             or would no longer be its owner's
*/
juce::String keepFileTraits (int newFile, const juce::File& replaced);

/** Says, before a save writes anything, that the new file (open as `newFile`)
    can't be given the owner of the file at `replaced`, which is another
    user's: a sentence for the user saying whose file it is, or an empty
    string when the owner can be kept or nothing is there to replace.
*/
juce::String whyOwnerCantBeKept (int newFile, const juce::File& replaced);

/** The mode a new file gets from this process's umask: 0666 less the umask. */
int newFileMode();
