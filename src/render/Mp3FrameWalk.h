#pragma once

#include "render/Mp3FrameHeader.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

//==============================================================================
/**
    Where the frames of an MPEG audio stream lie in its file, found by walking
    their headers once, and the stream its decoders are given: the file from
    the first frame on, with what lies between the frames and is none of them
    left out, and each frame lost to damage in its place as a frame of
    silence.

    How a frame is told from a false one: a header of the stream's format is
    taken where the frame before ends, or where it is followed by another of
    that format at the length it gives (at the file's end, the end or a tag
    may follow). Where the frame before ends in anything else, the walk looks
    for the next such pair, however far it lies; the frame before is taken
    unless that pair starts inside it. The bytes between two frames taken
    are then one of:
      - a tag, or frames of another format end to end: left out, but for a
        lone frame of another format as long as a lost frame of the stream
        would be (a header with a bit spoiled), which is one;
      - frames of the stream whose headers are intact (each found first,
        where the lost frames before it end; in a stream of one bit rate,
        of that rate), and a whole number of the stream's frames whose
        headers were spoiled around them (in a stream of one bit rate, as
        many frames as a stretch holds at the mean length the header's bit
        rate and sample rate give, their padding making up the rest; in a
        stream of varying rates, of the length one frame can have): each
        lost one kept in its place as a frame of silence whose data, left
        as it was, still feeds the frames that draw on it. They fill the
        stretch as far as they go: lost frames up to a tag (in the
        stretch's last megabyte, as far as a tag reaches), or at the file's
        end up to a frame of the stream cut short, are kept, and where what
        follows the last of them is none of these (junk, a hole in a
        download, at the file's end a lost frame cut short), that is left
        out;
      - anything else (junk, a hole in a download): left out.

    Memory: 8 bytes a frame, and a few for each stretch left out or lost;
    while walking, 2 bytes more a frame found.
    Every call after the walk reads nothing but what it is given, allocates
    nothing, and can be made from any thread.
*/
class Mp3FrameWalk
{
public:
    /** Walks the frames of `input` (from any position; it is left anywhere)
        from the frame at `firstFrame`, which sets the stream's format. For a
        stream in free format, `freeFormatBytes` is its length of a frame
        without padding, header included.

        With compareOtherStreams, frames of other formats in what the walk
        leaves out are timed too: where one format holds more time than the
        stream (a short part at another rate in front, made-up frames before
        the recording), the walk ends with no frames and
        getLongerStreamAt() says where that one's first frame lies, to walk
        it instead.

        No frames either (a stream refused, its frames made up of bytes
        that only look like headers) when no run of `fewestFramesInARow`
        frames end to end, chained header to header, is found (counted
        from `firstFrame` on: the reader gives the first frame of sound,
        after any encoder's info frame), or of two
        in free format (a lone frame in free format is no stream); when
        the frames are in free format shorter than any of their layer can
        be; when lost frames would outnumber the frames found by more than
        32 to 1; or when more than half of the file from the first frame on
        would be left out as junk (bytes that are none of the stream's
        frames, lost ones, frames of another format or a tag; a stretch
        filled only up to junk counts whole) while the frames found stand
        mostly alone (in a stream of one bit rate, those kept between lost
        ones in a stretch filled up to its end, a tag or a frame cut short
        at the file's end count as frames in a row). */
    Mp3FrameWalk (juce::InputStream& input, juce::int64 firstFrame, int freeFormatBytes, bool compareOtherStreams = false,
                  int fewestFramesInARow = 1);

    /** Where the first frame of a stream in another format that holds more
        time than this one lies, or -1 (see the constructor). */
    juce::int64 getLongerStreamAt() const noexcept { return longerStreamAt; }

    /** The frames of the stream, lost ones included. */
    juce::int64 getNumFrames() const noexcept { return (juce::int64) frameStarts.size(); }

    /** Where each frame starts in the decoders' stream, in order. */
    const std::vector<juce::int64>& getFrameStarts() const noexcept { return frameStarts; }

    /** The length of the smallest frame found whole, header included; 0 when none was. */
    int getSmallestFrameBytes() const noexcept { return smallestFrameBytes; }

    /** The length of the decoders' stream: up to the file's end. */
    juce::int64 getStreamLength() const noexcept { return streamLength; }

    /** Where in the file a position of the decoders' stream lies, and how
        many bytes on from there lie in the file in a row (up to the next
        stretch left out or the end). */
    struct Place
    {
        juce::int64 fileOffset = 0;
        juce::int64 bytesInARow = 0;
    };
    Place placeOf (juce::int64 position) const noexcept;

    /** Writes over `bytes`, which hold `count` bytes of the decoders' stream
        from `position` as the file has them, the heads of the lost frames
        they hold: their own headers, with data that decodes as silence. */
    void putLostFrames (juce::int64 position, unsigned char* bytes, juce::int64 count) const noexcept;

private:
    struct Piece // a run of the file shown in a row
    {
        juce::int64 position = 0; // in the decoders' stream
        juce::int64 fileOffset = 0;
    };

    struct LostRun // lost frames end to end, in one stretch of the file
    {
        juce::int64 position = 0;  // of the first, in the decoders' stream
        juce::int64 count = 0;
        juce::int64 padded = 0;    // the first `padded` have a slot of padding
        Mp3FrameHeader header;     // of one without padding
    };

    juce::int64 lostRunFrameStart (const LostRun& run, juce::int64 frame) const noexcept;
    int headBytes (Mp3FrameHeader header) const noexcept;

    std::vector<juce::int64> frameStarts;
    std::vector<Piece> pieces;
    std::vector<LostRun> lostRuns;
    juce::int64 streamLength = 0;
    juce::int64 longerStreamAt = -1;
    int smallestFrameBytes = 0;
    int freeFormatBytes = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Mp3FrameWalk)
};
