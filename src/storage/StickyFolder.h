#pragma once

#include <juce_core/juce_core.h>

#if ! JUCE_WINDOWS
    #include <sys/stat.h>
    #include <sys/types.h>

//==============================================================================
/**
    What one user may do with another's names in a folder that several users
    may write and whose sticky bit keeps each user's names their own (/tmp, a
    shared drop folder).

    Anyone may put a name there, so a name the program means to save under
    may already be a link, or a file, that another user planted to make the
    save write where its user never would: a link to a file only root may
    write, a link to the saver's own private file, a file whose owner would
    then own root's new text. The system refuses these when its protection
    of such folders is turned on; a save refuses them whether it is turned
    on on this computer or not, by the same rules.
*/

/** True when a link found in `folder` (as stat() gives it) and owned by
    `linkOwner` may be followed by this process: always, except in a sticky
    folder that others (anyone, or its group) may write, where only a link
    of this process's user or of the folder's owner is followed. The
    system's own protection covers folders anyone may write only; a member
    of a group that shares a sticky folder could plant a link there as well. */
bool mayFollowLinkIn (const struct stat& folder, uid_t linkOwner);

/** True when this process may replace an existing file owned by `fileOwner`
    in `folder` (as stat() gives it): always, except in a sticky folder that
    others (anyone, or its group) may write, where only a file of this
    process's user or of the folder's owner is replaced. Root too is held to
    it: its new file would otherwise be handed to the one who planted it. */
bool mayReplaceFileIn (const struct stat& folder, uid_t fileOwner);

/** Who, besides its owner, may write in a folder (as stat() gives it), for
    the user: "anyone" or "its group". */
juce::String othersWhoMayWrite (const struct stat& folder);

/** A user for the user to read: the account's name, or "user " and its
    number where this computer has no name for it. */
juce::String nameOfUser (uid_t user);
#endif
