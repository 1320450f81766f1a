#pragma once

#include "storage/AdvisoryFileLock.h"
#include "storage/OwnedDescriptor.h"
#include "storage/TemporaryInUse.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <string_view>

//==============================================================================
/**
    Temporary files beside a target, named so that they always fit.

    A file is written under a temporary name in its target's folder and then
    moved over the target. A temporary name built from the target's own name
    is longer than the target's, so a target whose name is near the 255-byte
    limit of the file systems could never be written. These names are short
    and fixed in length: "." + a prefix + "-" + eight hexadecimal digits +
    ".tmp", for example ".vellora-export-3fa9c2d1.tmp".
*/

/** The prefix of the temporary files of the user's files written whole
    (recording memories, projects).
*/
inline constexpr const char* saveTemporaryPrefix = "vellora-save";

/** The prefix of the temporary files of exports. */
inline constexpr const char* exportTemporaryPrefix = "vellora-export";

/** How long a temporary file of ours stays unchanged before it may count as
    left behind: a save or an export writes to its temporary file all the
    time, so one nobody has written to for an hour most likely belongs to a
    program that ended before it could finish. Most likely only: the writes
    of an export can stall for minutes on a network share or a laptop that
    sleeps mid-export, and a share's clock can run behind ours, so the
    writer's lock and this program's list of its temporary files in use have
    the last word.
*/
inline const juce::RelativeTime abandonedTemporaryAge = juce::RelativeTime::hours (1);

/** How long a temporary file of ours stays unchanged before it counts as
    left behind where its file system takes no locks at all (some network
    shares), so that no writer's lock can say it is still in use: the age
    is then the only guard against removing a writer's file on another
    computer, and a day leaves room for any stall.
*/
inline const juce::RelativeTime unlockableTemporaryAge = juce::RelativeTime::days (1);

/** A temporary file of ours, open for its writer, the lock its writer holds
    on it and its entry on this program's list of temporary files in use.
    While they live, no clean-up removes the file, however old it looks: the
    lock keeps other programs' clean-ups away, the entry this program's own
    (whose requests for the lock a network share may grant). Keep it until
    the file has been moved over its target or removed. Movable, not copyable.

    The file is created readable and writable by its owner alone, and is
    written through `descriptor`, never opened again by name to be written:
    no one else can read what a save writes before it is put in place.
*/
struct ShortTemporaryFile
{
    juce::File file;           /**< The file; empty when none could be created. */
    OwnedDescriptor descriptor; /**< The open that created the file, for reading and writing: write through this. */
    OwnedDescriptor folder;    /**< The folder the file was made in, wherever it is moved meanwhile. */
    AdvisoryFileLock lock;     /**< Held through `descriptor` from the file's creation on, where its file system gives locks. */
    TemporaryInUse inUse;      /**< Lists the file from its creation on, on every file system. */
    bool locksRefused = false; /**< Its folder refused a lock on this brand-new file, which no one else can hold: the folder's locks don't work. */
    int error = 0;             /**< When no file could be created: the system's reason (an errno value, e.g. ENOSPC); otherwise 0. */
};

/** The mode a temporary file is created with: its owner alone may read and
    write it (a strict umask may take even that away; its descriptor still
    writes it). */
inline constexpr int temporaryFileMode = 0600;

/** Creates a new, empty temporary file in the open folder `folder`, which
    holds `beside` (the file it is to replace, named by its path only for
    the user), for the given prefix, locked and on this program's list of
    temporary files in use from the moment it exists. The file is made in
    that very folder, wherever it is now, and the temporary file holds a
    descriptor of the folder of its own.

    The name is drawn from a random generator of the calling thread's own, and
    the file is created only if nothing at all (not even a link) has that
    name yet; when something has, another name is drawn. So two saves into
    one folder at the same moment, on any threads or in two programs, never
    share a temporary file, and nothing already there is ever written
    through. A lock refused for the brand-new file (which no one else can
    hold yet) means only that the file system gives none: the file is used
    without one, as where locks are unavailable. Any thread may call it.

    @returns the file created with its lock and entry, or an empty file when
             none could be created (the folder is missing or can't be written,
             or its file system is full), with the system's reason in `error`
*/
ShortTemporaryFile createShortTemporaryFileIn (int folder, const juce::File& beside, const juce::String& prefix);

/** The same as createShortTemporaryFileIn(), with the numbers of the names
    given by `nextNumber` instead of the thread's generator. `nextNumber` is
    called again for as long as the names it gives are taken, a bounded
    number of times. A file made whose name no longer leads to it at once
    (a clean-up took it) is removed before another name is drawn, if it is
    still there.
*/
ShortTemporaryFile createShortTemporaryFileIn (int folder, const juce::File& beside, const juce::String& prefix,
                                               const std::function<juce::uint32()>& nextNumber);

/** Creates a temporary file beside `target` as createShortTemporaryFileIn()
    does, in the folder its path names now: for a folder known by its path
    alone.
*/
ShortTemporaryFile createShortTemporaryFileBeside (const juce::File& target, const juce::String& prefix);

/** The same, with the numbers of the names given by `nextNumber`. */
ShortTemporaryFile createShortTemporaryFileBeside (const juce::File& target, const juce::String& prefix,
                                                   const std::function<juce::uint32()>& nextNumber);

/** A name of the same prefix's pattern as `temporaryName` (a name that
    isShortTemporaryName() takes), with a number drawn afresh by the calling
    thread: a place to move such a file aside to. */
std::string withFreshNumber (std::string_view temporaryName);

/** True when a file name is one that createShortTemporaryFileBeside() gives for the prefix. */
bool isShortTemporaryName (const juce::String& fileName, const juce::String& prefix);

/** The same among the bytes of a name as the system lists it. */
bool isShortTemporaryName (std::string_view fileName, std::string_view prefix);

/** True while the temporary's name, in the folder it was made in (wherever
    that folder is now), still leads to the very file its writer created:
    not removed, nor replaced by another file under the same name.
*/
bool isTemporaryStillNamed (const ShortTemporaryFile& temporary);

/** Says what happened when the folder a temporary file was made in is no
    longer at its path (removed, or renamed or moved with the file in it):
    a sentence for the user; empty while the folder is where it was.
*/
juce::String whyTemporaryFolderIsGone (const ShortTemporaryFile& temporary);

/** Removes a temporary file unless it has been moved away or another file
    now has its name, through the folder it was made in, wherever that folder
    is now; failures are ignored. Every save and export calls it on its way
    out, whether it failed or not.
*/
void discardTemporary (const ShortTemporaryFile& temporary);
