#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>

//==============================================================================
/**
    The first read of a file that did not deliver what the file held when it
    was opened: a read the system refused (an error such as EIO, from a bad
    stretch of a card or a drive pulled out), or one that found the file
    ending before the size it had (cut short since).

    A reader that must not take a failed read for silence (the export, its
    check) gives its streams one of these and asks it after every block.
    The streams note what they meet; the reader above them may add where in
    the recording it was reading (a sample position), which the bytes alone
    don't tell for a compressed file.

    Any thread may note and ask at the same time; asking whether anything
    failed is one atomic load. Not copyable.
*/
class ReadFailure
{
public:
    ReadFailure() = default;

    /** Notes a failed read, unless one was noted before.
        @param systemError  the system's error number, or 0 when the file ended early
        @param byteOffset   where in the file the read began
    */
    void note (int systemError, std::int64_t byteOffset) noexcept;

    /** Notes the first sample of the block that was being read when the
        failure was noted, unless a sample was noted before. Does nothing
        while no failure is noted.
    */
    void noteSample (std::int64_t sample) noexcept;

    /** True once a failed read was noted. */
    bool happened() const noexcept { return failed.load (std::memory_order_acquire); }

    /** The system's error number of the failed read; 0 when the file ended early (or nothing failed). */
    int error() const noexcept;

    /** Where in the file the failed read began, in bytes; -1 when nothing failed. */
    std::int64_t byteOffset() const noexcept;

    /** The first sample of the block being read at the failure; -1 when not noted. */
    std::int64_t sample() const noexcept;

    /** The reason in the system's words ("Input/output error"), or "it ended
        early" for a file that came up short; empty when nothing failed. */
    juce::String reason() const;

private:
    mutable std::mutex lock;
    std::atomic<bool> failed { false };
    int systemError = 0;
    std::int64_t offset = -1;
    std::int64_t firstSample = -1;

    JUCE_DECLARE_NON_COPYABLE (ReadFailure)
};
