#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

//==============================================================================
/**
    Lets the system start putting a file on disk while it is still being
    written, so that the flush at the end of a long export finds most of it
    there already instead of waiting for all of it at once.

    It only asks for what has reached the system's cache to be written out;
    it waits for nothing and reports nothing: the flush at the end still
    decides whether the file is safely on disk. Where the system has no such
    request, it does nothing.

    One thread at a time. Not copyable.
*/
class WriteBehind
{
public:
    /** Bytes handed to the file between two requests. */
    static constexpr std::int64_t strideBytes = std::int64_t { 32 } << 20;

    /** Makes the requests for the file open at `fileDescriptor`, which it
        duplicates: the caller's descriptor stays the caller's. */
    explicit WriteBehind (int fileDescriptor);

    ~WriteBehind();

    /** Counts bytes handed to the file; every strideBytes, asks for what is
        cached of it to be written out. */
    void wrote (std::int64_t bytes) noexcept;

private:
    int descriptor = -1;
    std::int64_t sinceRequest = 0;

    WriteBehind (const WriteBehind&) = delete;
    WriteBehind& operator= (const WriteBehind&) = delete;
};
