#include "render/RecordingContent.h"

#include "render/Mp3FrameHeader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

namespace
{
/** The bytes looked at: the longest two frames of MPEG audio in a row and a
    header after them. */
constexpr int startBytes = 2 * 2881 + Mp3FrameHeader::headerBytes;

/** An ID3v2 tag: "ID3", its version, flags, and its size in four 7-bit bytes;
    a footer of as many bytes follows the tag when a flag says so. */
constexpr int id3HeaderBytes = 10;
constexpr unsigned char id3FooterFlag = 0x10;

bool startsWith (const unsigned char* bytes, int count, int at, const char* word)
{
    const auto length = (int) std::strlen (word);
    return at + length <= count && std::memcmp (bytes + at, word, (size_t) length) == 0;
}

bool oneOf (const unsigned char* bytes, int count, int at, std::initializer_list<const char*> words)
{
    for (const auto* word : words)
        if (startsWith (bytes, count, at, word))
            return true;
    return false;
}

/** True when a frame header of MPEG audio starts the bytes and another of
    the same stream follows it where it ends. */
bool twoFramesInStep (const unsigned char* bytes, int count)
{
    if (count < Mp3FrameHeader::headerBytes)
        return false;
    const auto first = Mp3FrameHeader::from (bytes);
    const auto length = first.frameBytes (0);
    if (! first.isValid() || length < Mp3FrameHeader::headerBytes || length + Mp3FrameHeader::headerBytes > count)
        return false;
    const auto second = Mp3FrameHeader::from (bytes + length);
    return second.isValid() && second.sameStreamAs (first);
}
} // namespace

RecordingContent recordingContentOf (juce::InputStream& input)
{
    std::array<unsigned char, startBytes> start {};
    if (! input.setPosition (0))
        return RecordingContent::unknown;
    const auto count = std::max (0, input.read (start.data(), startBytes));
    const auto* bytes = start.data();

    if (oneOf (bytes, count, 0, { "RIFF", "RIFX", "RF64", "BW64" }) && startsWith (bytes, count, 8, "WAVE"))
        return RecordingContent::wav;
    if (startsWith (bytes, count, 0, "FORM") && oneOf (bytes, count, 8, { "AIFF", "AIFC" }))
        return RecordingContent::aiff;
    if (startsWith (bytes, count, 0, "fLaC"))
        return RecordingContent::flac;
    if (startsWith (bytes, count, 0, "OggS"))
        return RecordingContent::oggVorbis;

    if (startsWith (bytes, count, 0, "ID3") && count >= id3HeaderBytes)
    {
        // What follows the tag tells: FLAC's marker, or else MPEG audio, the
        // usual content of a file that starts with one.
        juce::int64 tagBytes = id3HeaderBytes + ((bytes[5] & id3FooterFlag) != 0 ? id3HeaderBytes : 0);
        for (int i = 6; i < id3HeaderBytes; ++i)
            tagBytes += (juce::int64) (bytes[i] & 0x7f) << (7 * (id3HeaderBytes - 1 - i));
        std::array<char, 4> marker {};
        if (input.setPosition (tagBytes) && input.read (marker.data(), 4) == 4 && std::memcmp (marker.data(), "fLaC", 4) == 0)
            return RecordingContent::flac;
        return RecordingContent::mpegAudio;
    }

    return twoFramesInStep (bytes, count) ? RecordingContent::mpegAudio : RecordingContent::unknown;
}
