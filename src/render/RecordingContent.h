#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** What a recording file holds, told by how it starts rather than by its
    name: a file saved or renamed with the wrong extension still opens with
    the reader of what it is.
*/
enum class RecordingContent
{
    unknown,   /**< Nothing this program knows starts the file. */
    wav,       /**< RIFF, RIFX, RF64 or BW64, then WAVE. */
    aiff,      /**< FORM, then AIFF or AIFC. */
    flac,      /**< fLaC, maybe after an ID3v2 tag. */
    oggVorbis, /**< OggS. */
    mpegAudio  /**< An ID3v2 tag, or two MPEG audio frame headers in step. */
};

/** Tells what the file read by `input` holds from the first bytes it
    starts with (and, after an ID3v2 tag, the four bytes that follow it).
    The input's position is left anywhere.
*/
RecordingContent recordingContentOf (juce::InputStream& input);
