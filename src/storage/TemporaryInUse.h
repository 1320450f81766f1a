#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

//==============================================================================
/**
    This program's own list of the temporary files it has created and not yet
    moved over their targets or removed. Each object is one entry, and the
    file stays on the list for as long as the object lives.

    The writer's lock (AdvisoryFileLock) keeps other programs' clean-ups away
    from a temporary file, but not always this program's own: a network
    share whose client can't tell one open of a file from another carries
    out such locks as locks of the whole program, so a clean-up here would be
    granted the lock of a save or an export still writing here. The list
    answers for this program without asking the file system.

    Files are known by their device and file number, which are the same
    whatever path leads to them (a folder reached through a link, or by two
    names); only where the system gives no such number, by their full path.

    Any thread may make, move and end entries, and ask the list, at the same
    time as others. The list is never held while the file system is asked
    anything, so a share that stalls holds up only the call that asks it.
    Movable, not copyable.
*/
class TemporaryInUse
{
public:
    /** Lists nothing. */
    TemporaryInUse() = default;

    /** Puts the file now at `file`'s path on the list; when nothing is
        there, or a clean-up is removing that file at this moment, the entry
        lists nothing.
    */
    explicit TemporaryInUse (const juce::File& file);

   #if ! JUCE_WINDOWS
    /** Puts the file open as `openDescriptor` on the list, wherever it is
        named; when a clean-up is removing that file at this moment, the
        entry lists nothing. */
    static TemporaryInUse of (int openDescriptor);
   #endif

    /** Takes the file off the list. */
    ~TemporaryInUse();

    TemporaryInUse (TemporaryInUse&& other) noexcept;
    TemporaryInUse& operator= (TemporaryInUse&& other) noexcept;

    /** True while this entry lists a file. */
    bool isListed() const noexcept { return key != 0; }

    /** True while this entry lists the very file now at `file`'s path: not
        one put under that name after the listed one was removed or moved.
    */
    bool isOn (const juce::File& file) const;

    /** Takes the file off the list at once; afterwards the entry lists nothing. */
    void leave() noexcept;

private:
    std::uint64_t key = 0; // the entry's place on the list; 0 when nothing is listed

    JUCE_DECLARE_NON_COPYABLE (TemporaryInUse)
};

/** True when the file now at `file`'s path is on this program's list of
    temporary files in use.
*/
bool isTemporaryInUse (const juce::File& file);

#if ! JUCE_WINDOWS
/** True when the file now named `name` in the open folder `folder` (no
    link followed) is on this program's list of temporary files in use. */
bool isTemporaryInUse (int folder, const juce::String& name);

/** Removes the file named `name` in the open folder `folder` unless it is
    on this program's list of temporary files in use, as
    removeUnlessTemporaryInUse() does for a path; the name is looked up in
    that very folder, wherever it is now. */
bool removeUnlessTemporaryInUse (int folder, const juce::String& name);

/** The same, taking the file away with `remove` instead of removing it by
    its name: for a removal that makes sure of the very file it removes.

    @param remove  takes away the file now named `name` in `folder`; returns
                   true when it did
*/
bool removeUnlessTemporaryInUse (int folder, const juce::String& name, const std::function<bool()>& remove);
#endif

/** Removes the file now at `file`'s path unless it is on this program's
    list of temporary files in use. No entry for it can be made between the
    look at the list and the end of the removal: one made meanwhile lists
    nothing.

    @returns true when the file was removed
*/
bool removeUnlessTemporaryInUse (const juce::File& file);

/** The same, removing the file with `remove` instead of deleting it
    directly: a removal that takes long (a share that stalls) shows that
    it holds nobody else up.

    @param remove  removes the file it is given; returns true when it did
*/
bool removeUnlessTemporaryInUse (const juce::File& file, const std::function<bool (const juce::File&)>& remove);
