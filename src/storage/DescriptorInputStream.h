#pragma once

#include "storage/OwnedDescriptor.h"

#include <juce_core/juce_core.h>

class ReadFailure;

//==============================================================================
/**
    A stream that reads a file through a descriptor already open, never
    opening the file again by name: an export reads back the temporary file
    it wrote through the descriptor that created it, so what it checks is
    that very file, whatever another program puts under its name.

    The descriptor stays the caller's and must outlive the stream; the
    stream reads at its own position (pread(), or on Windows a read at an
    offset), so several streams may read one descriptor at once, on several
    threads. A read that fails ends the stream. One
    thread at a time.

    Given the length the file had when it was opened, the stream shows
    exactly that many bytes, however the file grew since, and notes every
    read that can't deliver them (refused by the system, or finding the file
    ending early) to a ReadFailure: a reader that must not take such a read
    for the end of the file, or for silence, asks it.
*/
class DescriptorInputStream : public juce::InputStream
{
public:
    /** Reads from the file's start, through `descriptor`. */
    explicit DescriptorInputStream (int descriptor);

    /** Reads the first `length` bytes of the file from its start, through
        `descriptor`, noting a read that can't deliver them to `failures`
        (which must outlive the stream).
    */
    DescriptorInputStream (int descriptor, juce::int64 length, ReadFailure& failures);

    /** As above, through a descriptor the stream owns and closes. */
    DescriptorInputStream (OwnedDescriptor descriptor, juce::int64 length, ReadFailure& failures);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    OwnedDescriptor owned; // when the stream has a descriptor of its own
    int fd;
    juce::int64 fixedLength = -1; // -1: the file's length as it is now
    ReadFailure* failures = nullptr;
    juce::int64 position = 0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (DescriptorInputStream)
};
