#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** Reads the chunk headers of a WAV, RF64 or AIFF file and tells whether the
    sizes they declare can be true of a file of `fileBytes` bytes, before the
    framework's reader (which adds them up unchecked) ever sees them.

    What cannot be true, and is refused (false):
    - a metadata chunk that declares more bytes than the whole file holds
      (the framework would set aside that much memory for it);
    - sample data whose declared end lies past the largest position any file
      can have (a 64-bit size near 2^63), or a negative 64-bit size;
    - an RF64 size table (ds64) too short to hold its sizes;
    - a WAV sample rate with its top bit set (the framework reads it signed);
    - AIFF sample data said to begin before its own chunk or past the end of
      the file.

    Sample data that runs past the end of the file is not refused: a recorder
    that stopped before it could write the real length (a data size of
    0xFFFFFFFF) or a copy cut short is read as what is there. The walk stops
    there, and at the end of the container, as the framework's does.

    Anything that is not one of these formats is not looked at (true): the
    other formats' readers do their own checking.

    @param input      the file, read from its start; its position is left anywhere
    @param fileBytes  the file's real size
*/
bool headerSizesCanBeTrue (juce::InputStream& input, std::int64_t fileBytes);
