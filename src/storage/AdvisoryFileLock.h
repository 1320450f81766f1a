#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    An exclusive advisory lock on one file, held through a descriptor of the
    lock's own for as long as the lock lives.

    A writer takes it on the file it writes, and whoever wants to remove that
    file asks for it too, without waiting: while one holds it, the other is
    told so. Each lock is separate from every other descriptor of the file,
    also in the same program: two locks on one file never both hold it, and
    opening or closing the file elsewhere (a stream writing it, a check
    reading it) neither takes the lock away nor gives it back. The lock goes
    with the lock object, or when the program ends in any way.

    Advisory means that it stops only those who ask for it: reading,
    writing, moving and removing the file stay possible for everyone. That
    holds on network shares that enforce locks on the bytes they cover too,
    since the lock covers one byte far past the end of any file.

    Taking it by name opens the file for reading and writing (without
    changing it), so a file this user can't write is never locked that way;
    a writer takes it through the descriptor that created its file instead,
    whatever the file's permissions.

    Any thread may take one; one thread at a time uses each. Movable, not
    copyable.
*/
class AdvisoryFileLock
{
public:
    /** How an attempt to take the lock went. */
    enum class Outcome
    {
        held,          /**< This object holds the lock. */
        heldElsewhere, /**< Someone else holds it, in this program or another (or a share refuses it as if so). */
        noLocks,       /**< The file's file system takes no locks at all (ENOLCK, EINVAL, EOPNOTSUPP). */
        unavailable    /**< Nothing to lock: no such regular file, or one this user can't write. */
    };

    /** Holds nothing. */
    AdvisoryFileLock() = default;

    /** Tries to take the lock on a regular file, without waiting.
        A link is not followed: a link named like the file is not locked.
    */
    explicit AdvisoryFileLock (const juce::File& file);

   #if ! JUCE_WINDOWS
    /** Tries to take the lock through an open file, without waiting: the
        lock then belongs to that very open of the file (the object keeps a
        duplicate of the descriptor), so whatever writes through it is the
        lock's holder. The descriptor stays the caller's.
    */
    static AdvisoryFileLock through (int openDescriptor);

    /** Tries to take the lock on the regular file named `name` in the open
        folder `folder`, as the constructor does for a path: the name is
        looked up in that very folder, wherever it is now.
    */
    static AdvisoryFileLock at (int folder, const juce::String& name);

    /** Who else holds a lock that keeps this lock off a file. */
    enum class OtherHolder
    {
        none,          /**< No one: the lock can be taken (or was let go a moment ago). */
        lockOfThisKind, /**< A lock such as this one (for writing, of its one byte), taken through another open of the
                             file: a writer or a save of this program, or of another copy of it. */
        otherLock      /**< Another program's lock (of the whole file, or for reading), or one the file system won't tell of. */
    };

    /** Who else holds the lock on the file open as `openDescriptor` (a
        descriptor open for writing, as a lock needs on some shares); asks
        without taking anything. */
    static OtherHolder otherHolderOf (int openDescriptor);
   #endif

    /** Lets the lock go. */
    ~AdvisoryFileLock();

    AdvisoryFileLock (AdvisoryFileLock&& other) noexcept;
    AdvisoryFileLock& operator= (AdvisoryFileLock&& other) noexcept;

    /** How the attempt went; unavailable for a lock made empty. */
    Outcome getOutcome() const noexcept { return outcome; }

    /** True while this object holds the lock. */
    bool isHeld() const noexcept { return outcome == Outcome::held; }

    /** True while this object holds the lock and the file now at `file`'s
        path is the very file locked: not removed meanwhile, nor replaced by
        another under the same name.
    */
    bool isHeldOn (const juce::File& file) const;

   #if ! JUCE_WINDOWS
    /** True while this object holds the lock and the file now named `name`
        in the open folder `folder` is the very file locked. */
    bool isHeldOn (int folder, const juce::String& name) const;
   #endif

    /** True while this object holds the lock and no other open file holds
        a lock of the whole locked file: the lock earlier versions of this
        program took on the temporaries they wrote (flock() on Linux), which
        this lock doesn't see. Once true, the whole-file lock is this
        object's until it lets its own lock go, so a clean-up asks for it
        only just before it removes the file: on a share that enforces locks
        it stops every other reader and writer of the file.
    */
    bool holdsWholeFileToo();

    /** Lets the lock go at once, also where another descriptor of the same
        open file lives on; afterwards the object holds nothing. */
    void release() noexcept;

private:
   #if JUCE_WINDOWS
    void* handle = nullptr;
   #else
    void lockOwned (int fd); // takes the lock through a descriptor of its own, which it keeps or closes

    int descriptor = -1;
   #endif
    Outcome outcome = Outcome::unavailable;

    JUCE_DECLARE_NON_COPYABLE (AdvisoryFileLock)
};
