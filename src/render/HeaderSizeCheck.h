#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** A chunk of a WAV, RF64 or AIFF file whose contents the framework's reader
    would read into its metadata, which this program never uses: the opening
    shows the reader the chunk under another name (see ChunkHidingStream).
    Also a size of 0 that a WAV header never finished left, shown as unknown.
*/
struct HiddenChunk
{
    std::int64_t position = 0;  /**< Where the chunk's four-character name (or the size) lies in the file. */
    std::uint32_t shownAs = 0;  /**< The four bytes shown in their place, as read from the file. */
};

/** What a walk over the chunk headers of a WAV, RF64 or AIFF file found. */
struct HeaderWalk
{
    /** False when a size the header declares cannot be true of the file (see headerSizesCanBeTrue). */
    bool sizesCanBeTrue = true;

    /** Every chunk on the reader's way that it would read into its metadata,
        and the sizes of a WAV header never finished, in file order: empty
        unless the sizes can be true. */
    std::vector<HiddenChunk> hiddenChunks;

    /** A WAV or RF64 file's format tag, as its format chunk gives it (1 for
        integer samples, 3 for float, 0x50 and 0x55 for MPEG audio); 0 when
        the walk found no format chunk. */
    std::uint16_t wavFormatTag = 0;

    /** Where a WAV or RF64 file's first data chunk begins (after its header),
        and the bytes it declares (which may run past the file's end; in a
        header never finished, whose sizes are 0, the bytes up to the
        file's end); -1 and 0 when the walk found none. */
    std::int64_t wavDataStart = -1;
    std::uint64_t wavDataBytes = 0;
};

/** Walks the chunk headers of a WAV, RF64 or AIFF file as the framework's
    reader will, checking the sizes they declare (see headerSizesCanBeTrue)
    and noting the chunks to keep from the reader.

    The walk costs about one reading of the file at most, whatever its chunks
    declare: the headers are read through a window of 64 KB, it stops as soon
    as a chunk header would pass the file's end, at the end of the container,
    and where a seek or a read fails; no position it computes can overflow. What it keeps is a few kilobytes at most (it refuses more
    metadata chunks than that, see headerSizesCanBeTrue).

    @param input      the file, read from its start; its position is left anywhere
    @param fileBytes  the file's real size
*/
HeaderWalk walkHeader (juce::InputStream& input, std::int64_t fileBytes);

/** Reads the chunk headers of a WAV, RF64 or AIFF file and tells whether the
    sizes they declare can be true of a file of `fileBytes` bytes, before the
    framework's reader (which adds them up unchecked) ever sees them.

    What cannot be true, and is refused (false):
    - a chunk the reader reads into memory that declares more bytes than the
      whole file holds (the framework would set aside that much memory for it);
    - sample data whose declared end lies past the largest position any file
      can have (a 64-bit size near 2^63), or a negative 64-bit size;
    - more than 1,000 metadata chunks on the reader's way (a recorder writes
      a handful; each is hidden from the reader, see HeaderWalk);
    - an RF64 size table (ds64) too short to hold its sizes;
    - a WAV sample rate with its top bit set (the framework reads it signed);
    - AIFF sample data said to begin before its own chunk or past the end of
      the file.

    Sample data that runs past the end of the file is not refused: a recorder
    that stopped before it could write the real length (a data size of
    0xFFFFFFFF) or a copy cut short is read as what is there. The walk stops
    there, and at the end of the container, as the framework's does. A WAV
    header never finished (RIFF and data sizes of 0) is walked, and shown
    to the reader, as a streaming writer's 0xFFFFFFFF.

    Anything that is not one of these formats is not looked at (true): the
    other formats' readers do their own checking.

    @param input      the file, read from its start; its position is left anywhere
    @param fileBytes  the file's real size
*/
bool headerSizesCanBeTrue (juce::InputStream& input, std::int64_t fileBytes);
