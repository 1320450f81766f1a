#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    A buffered stream that writes into a file through a descriptor already
    open, never opening the file again by name: a save writes its temporary
    file through the descriptor that created it, so the file can be created
    readable by its owner alone (even read-only, under a strict umask) and
    still be written.

    The descriptor stays the caller's and must outlive the stream. The first
    error the system reports is kept (getError()); writes after it fail.
    Moving the position (a WAV writer going back to its header) first writes
    what is buffered. One thread at a time.
*/
class DescriptorOutputStream : public juce::OutputStream
{
public:
    /** Writes at the file's start, through `descriptor`.
        @param bufferBytes  bytes gathered before each write to the system; 0
                            writes each block straight through
    */
    explicit DescriptorOutputStream (int descriptor, size_t bufferBytes = 16384);

    /** Writes what is still buffered, without syncing it to disk. */
    ~DescriptorOutputStream() override;

    /** Writes what is buffered and syncs the whole file to disk; an error
        of either is kept. */
    void flush() override;

    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    bool write (const void* data, size_t numBytes) override;

    /** The first error the system reported (an errno value), or 0. */
    int getError() const noexcept { return error; }

private:
    bool writeBuffer();
    bool writeAt (const char* data, size_t numBytes, juce::int64 at);

    int fd;
    juce::HeapBlock<char> buffer;
    size_t bufferSize;
    size_t buffered = 0;
    juce::int64 bufferStart = 0; // where the buffer's first byte goes in the file
    int error = 0;

    JUCE_DECLARE_NON_COPYABLE (DescriptorOutputStream)
};

/** True when a system error (an errno value) says the file system is out of
    room: a full disk, a full quota, or no entries left for new files.
*/
bool isOutOfRoom (int systemError);

/** What the user is told when writing a file failed with a system error:
    "Writing failed (is the disk full?)" for a full disk or quota (ENOSPC,
    EDQUOT), otherwise the system's own text of the error, e.g. "Writing
    failed (Input/output error)". No full stop at the end.
*/
juce::String writeFailureText (int systemError);
