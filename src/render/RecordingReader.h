#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>

//==============================================================================
/**
    Reads a recording block by block as float samples, for playback, the
    background jobs and export alike.

    Whatever the file holds, what comes out is safe to process: integer sample
    data is converted to float, positions before the start or past the end read
    as silence, channels the file does not have read as silence, a null
    channel buffer is skipped (neither read nor written), and every
    non-finite sample (a NaN or an infinity in a float file) reads as 0, so it
    can never reach a filter, the speakers or the quantiser. A block the file
    fails to deliver (a read error, a truncated file) reads as silence too.

    The object is a block reader: call it as (start, frameCount, channels,
    numChannels), or hand it to a BlockReader.

    Reading neither allocates nor locks as long as the underlying format
    reader does not (the WAV reader does neither). One thread at a time: the
    format reader keeps a file position. Not copyable.
*/
class RecordingReader
{
public:
    /** Takes ownership of a format reader; null makes a reader of an empty
        recording that only ever reads silence.
    */
    explicit RecordingReader (std::unique_ptr<juce::AudioFormatReader> reader);

    /** Fills frameCount frames of each of the numChannels buffers with the
        recording from sample `start` on (see the class comment for what reads
        as silence). Nothing happens when frameCount or numChannels is 0 or less.
    */
    void operator() (std::int64_t start, std::int32_t frameCount,
                     float* const* channels, std::int32_t numChannels) const;

    /** The recording's sample rate in Hz; 0 without a reader. */
    double getSampleRate() const noexcept;

    /** The recording's channel count; 0 without a reader. */
    std::int32_t getNumChannels() const noexcept;

    /** The recording's length in samples; 0 without a reader. */
    std::int64_t getLength() const noexcept;

    /** True when a format reader was given. */
    bool isValid() const noexcept { return reader != nullptr; }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingReader)
};

/** The widest sample frame, in bytes, that the framework's uncompressed
    readers deliver: they read through a buffer of this size, and a wider
    frame is never read at all (every read would return nothing, for ever).
*/
inline constexpr int widestFrameBytes = 480 * 3 * 4;

/** Opens a recording for reading, so that whatever its file holds, reading
    it ends and takes no more than the file's size in memory.

    A file is read as what it holds, whatever its name (see
    recordingContentOf): one that starts as a WAV, AIFF, FLAC or Ogg file
    does (also behind ID3v2 tags and the zeros padding them, which are
    stepped over) is given to that format's reader alone, and a WAV file of
    MPEG audio (format 0x50 or 0x55) to the MP3 reader, on the stream its
    data chunk holds. Any other
    goes to the formats its extension names, and then to the MP3 reader,
    whose frames may follow a tag, zeros or junk (where the name isn't
    .mp3, .mp2, .mpa or .mpga, three frames of sound in a row at least).

    Refused (null):
    - anything but a regular file: a folder, a named pipe (opening one blocks
      until someone writes to it), a device or a link to one;
    - a file plainly of another kind (a picture, a program or library, a
      font, an archive, a document, a database or a time-zone table), and
      an MPEG program stream, before any reader looks for sound in it;
    - a file none of those formats reads (a file that starts as a WAV file
      and that the WAV reader refuses is not offered to another);
    - a WAV, RF64 or AIFF header declaring sizes that cannot be true of the
      file (see headerSizesCanBeTrue);
    - a recording of no channels, or frames wider than widestFrameBytes;
    - WAV or AIFF samples other than 8, 16, 24 or 32 bits wide (narrower than
      a byte, or a width the framework's readers cannot convert).

    The reader reads the file through a ChunkHidingStream: the metadata
    chunks of a WAV, RF64 or AIFF file never reach it, so opening costs what
    the file's size says, however many entries they claim.

    A header that declares more sample data than the file holds (a recorder
    that stopped before it could write the real length, or a damaged or
    hostile file), or a WAV header never finished (its sizes left at 0), is
    read as what is there: the reader's length becomes the whole frames the
    file does hold after the start of its sample data, for the formats
    whose samples lie uncompressed in the file (WAV, AIFF).

    @returns the reader, or null when refused
*/
std::unique_ptr<juce::AudioFormatReader> openRecordingFile (juce::AudioFormatManager& formats, const juce::File& file);

/** Opens a recording as openRecordingFile() does, from a stream of its
    bytes (a file already open): `file` names it, and its name chooses the
    formats to try where what it holds doesn't. The reader owns the stream.

    @returns the reader, or null when refused (or the stream is null)
*/
std::unique_ptr<juce::AudioFormatReader> openRecordingStream (juce::AudioFormatManager& formats, const juce::File& file,
                                                              std::unique_ptr<juce::InputStream> input);

/** Reads frames from a format reader with the same guarantees as
    RecordingReader: float output, silence outside the recording and for
    channels it lacks, non-finite samples and failed reads as 0. For callers
    that keep their own format reader.
*/
void readRecordingBlock (juce::AudioFormatReader& reader, std::int64_t start, std::int32_t frameCount,
                         float* const* channels, std::int32_t numChannels);

/** Replaces every NaN and infinity among the first `count` samples by 0. */
void zeroNonFinite (float* samples, std::int32_t count) noexcept;
