#pragma once

#include "storage/OwnedDescriptor.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

class ReadFailure;

//==============================================================================
/** What a file was when it was opened, as the system tells it cheaply: which
    file (device and number), its size and the time of its last write (to
    the nanosecond where the file system keeps it). A write in place, a cut,
    or growth changes the size or the time of the last write; the time of
    the last change of status and of the last read are left out, since
    reading, a new link or a change of mode changes them, not the sound.
*/
struct FileState
{
    std::uint64_t device = 0;      /**< The device the file lies on. */
    std::uint64_t number = 0;      /**< The file's number on its device. */
    std::int64_t size = -1;        /**< Bytes. */
    std::int64_t lastWriteSeconds = 0;     /**< Time of the last write, whole seconds. */
    std::int64_t lastWriteNanoseconds = 0; /**< ...and the nanoseconds past them. */

    bool operator== (const FileState&) const = default;
};

//==============================================================================
/**
    A file opened for reading once and held open, with its FileState of that
    moment: whatever later comes to lie at its name (a new file moved there,
    as recorders and sync tools save), the file that was opened can still be
    read through it, and a change of that very file since (written over in
    place, cut short, grown) can be told.

    The program opens the recording so when it opens it, and reads it from
    this alone until it is opened again: the analyses, playback and every
    part of an export read the same file through streams of their own.

    Thread-safe once made: streams may be made and read on any thread. Not
    copyable; shared as a std::shared_ptr to const.
*/
class OpenedFile
{
public:
    /** Opens a regular file (following links) for reading.
        @returns the opened file, or null when the name holds no regular file
                 (a folder, a named pipe, a device) or it can't be opened
    */
    static std::shared_ptr<const OpenedFile> open (const juce::File& file);

    /** The name it was opened by. */
    const juce::File& getFile() const noexcept { return file; }

    /** What it was when opened. */
    const FileState& stateWhenOpened() const noexcept { return opened; }

    /** What the file opened is now, through the descriptor held (size -1
        when the system no longer tells it, as when its drive is gone).
        Unchanged while it equals stateWhenOpened().
    */
    FileState stateNow() const;

    /** True when a name (through links) holds the very file opened, whatever
        name it has now: the file a recorder moved aside before it saved a
        new one under the old name, or another name of it.
    */
    bool isAt (const juce::File& file) const;

    /** A new stream of the file's bytes as they were when opened (no more
        than its size then), reading from the start at a position of its
        own; every read that can't deliver them is noted to `failures`,
        which must outlive the stream. Where the file system opens the very
        file again through the descriptor held (a local disk, NFS), each
        stream reads it through a descriptor of its own, so that streams
        read side by side (the parts of an export) each keep the system's
        read-ahead of their own; where opening it again may reach whatever
        lies at its name now (a file system in user space serving by name,
        as over SSH; an SMB share), every stream reads through the held
        descriptor. The stream must not outlive this object.
    */
    std::unique_ptr<juce::InputStream> createStream (ReadFailure& failures) const;

    /** Notes that a reader found the file changed since it was opened, so
        that whoever shows it can tell the user once. Any thread; lock-free.
    */
    void noteChanged() const noexcept { changeNoted.store (true, std::memory_order_release); }

    /** True once a reader noted a change. One atomic load. */
    bool wasNotedChanged() const noexcept { return changeNoted.load (std::memory_order_acquire); }

private:
    OpenedFile (const juce::File& name, OwnedDescriptor held, const FileState& state, bool reopenable);

    juce::File file;
    OwnedDescriptor descriptor;
    FileState opened;
    bool reopenable = false;
    mutable std::atomic<bool> changeNoted { false };

    JUCE_DECLARE_NON_COPYABLE (OpenedFile)
};

/** The FileState of an open file; nothing (size -1) when the system doesn't tell it. */
FileState stateOfOpenFile (int descriptor);
