#pragma once

#include <juce_core/juce_core.h>

#include <optional>

//==============================================================================
/**
    True when a path names a regular file, following links: not a folder, a
    named pipe, a device or a socket. Every file the program reads is checked
    this way first, because opening anything else can block for ever (a pipe
    nobody writes to) or never reach an end (a link to an endless device).
*/
bool isRegularFile (const juce::File& file);

/** Reads a whole regular file that is no larger than a limit.

    A file over the limit is refused without being read, and so is one whose
    size changes while it is read.

    @param maxBytes  the largest size accepted, in bytes
    @returns the file's bytes, or nothing when it is not a regular file, can't
             be read or is larger than maxBytes
*/
std::optional<juce::MemoryBlock> readBoundedFile (const juce::File& file, juce::int64 maxBytes);
