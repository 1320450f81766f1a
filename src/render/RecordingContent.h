#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** What a recording file holds, told by how it starts rather than by its
    name: a file saved or renamed with the wrong extension still opens with
    the reader of what it is, and a file that is plainly something else (a
    picture, a program) is refused before any reader looks for sound in it.
*/
struct RecordingContent
{
    enum class Kind
    {
        unknown,          /**< Nothing named: the readers its extension names, then the MP3 reader, try it. */
        wav,              /**< RIFF, RIFX, RF64 or BW64, then WAVE. */
        aiff,             /**< FORM, then AIFF or AIFC. */
        flac,             /**< fLaC. */
        oggVorbis,        /**< OggS. */
        mpegProgramStream,/**< An MPEG pack header among the first kilobytes: sound laid among video or other streams, which no reader here takes apart. */
        notAudio          /**< An image, a program or library, a font, an archive, a document, a database or a time-zone table. */
    };

    Kind kind = Kind::unknown;

    /** Where in the file a WAV, AIFF, FLAC or Ogg file begins: past the
        ID3v2 tags a tagger put in front of it and the zeros it padded them
        with, 0 when there are none. */
    juce::int64 start = 0;

    /** True when the file is refused whatever its name: it holds no sound,
        or none that a reader here can take out of it. */
    bool isRefused() const noexcept { return kind == Kind::notAudio || kind == Kind::mpegProgramStream; }
};

/** Tells what the file read by `input` holds from the first kilobytes it
    starts with (and, after ID3v2 tags, the bytes that follow them).

    A file is named something other than audio only by a mark its kind
    of file starts with and no recording does: a mark of four bytes or
    more, or a shorter one checked against the header it starts (a
    bitmap's sizes, a program's second header, an icon's directory). An
    MP3 behind zeros or junk would have to start with such a mark by
    chance. A program stream is told by a pack header anywhere in the
    first kilobytes, its marker bits set and the next packet's start code
    after it: one cut short at its start, or behind a few bytes, is one
    still. Files this can't name are unknown.

    The input's position is left anywhere.
*/
RecordingContent recordingContentOf (juce::InputStream& input);
