#include "render/Mp3FrameWalk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr int headerBytes = Mp3FrameHeader::headerBytes, checkWordBytes = Mp3FrameHeader::checkWordBytes;

/** Bytes after the header that hold a layer I or II frame's bit allocation
    (4 bits for each of 32 subbands of two channels at most): zero, they
    make the frame silent, and nothing after them is read. */
constexpr int olderLayersAllocationBytes = 32;

/** The most bytes of a frame's head a lost frame is given: a header, a
    check word and the side information of a stereo MPEG-1 frame. */
constexpr int longestHeadBytes = headerBytes + checkWordBytes + 32;

/** The longest frame the walk keeps the length of (in 16 bits): longer
    than any frame of MPEG audio (under 3 KB, in free format too). */
constexpr int longestFrameBytes = 0xffff;

/** A stream with more lost frames than this for each frame found is made
    up: the "frames" are bytes of another kind that happen to look like
    headers (near-silence in 16-bit samples), and the lost ones would be
    invented from what lies between them. Damage that leaves so few frames
    whole leaves nothing to listen to either. (So is a stream that leaves
    out more than half its bytes as junk, see the walk.) */
constexpr juce::int64 lostFramesForEachFound = 32;

/** Fewer frames than this end to end in a run, on average, and the frames
    found are taken for bytes of another kind that look like frames here
    and there (a pair in step is what the walk takes for a frame). A real
    stream, however damaged, keeps its frames in long runs. */
constexpr size_t meanRunOfRealFrames = 4;

/** The fewest frames of a stream in free format found in a row: a lone
    one's length is only the distance to the next header, which bytes of
    another kind give as readily. */
constexpr int freeFormatFramesInARow = 2;

/** Frames of another format that may lie between two of the stream's (a
    stream with another's frames laid between its own). */
constexpr int framesOfAnotherFormatBetween = 3;

/** The file is read through a window this large, which keeps the last
    frameReachBytes before where it was asked for: more than the longest
    frames (under 4 KB) that may follow one, so that looking at what follows
    a frame and going back to look on from inside it reads nothing twice. */
constexpr int windowBytes = 1 << 17;
constexpr int frameReachBytes = 1 << 15;

/** How far before the end of a stretch a tag that ends its lost frames is
    looked for: further than a tag holding a picture reaches. */
constexpr juce::int64 tagReachBytes = 1 << 20;

/** Where another encoder's info frame puts its mark, after the header. */
constexpr int vbriOffsetBytes = 32;

/** Tags that may follow the last frame: ID3v1, ID3v2, APEv2 and Lyrics3. */
const char* const tagStarts[] = { "TAG", "ID3", "APETAGEX", "LYRICSBEGIN" };
constexpr int longestTagStart = 11;

/** The CRC-16 that guards a frame's side information, over the header's last
    two bytes and what follows them. */
std::uint16_t checkWord (const unsigned char* bytes, int count) noexcept
{
    std::uint32_t crc = 0xffff;
    for (int i = 0; i < count; ++i)
    {
        crc ^= (std::uint32_t) bytes[i] << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1) & 0xffff;
    }
    return (std::uint16_t) crc;
}

//==============================================================================
/** A file read forwards through a window, from which a look back of up to
    frameReachBytes costs no read. */
class ByteWindow
{
public:
    explicit ByteWindow (juce::InputStream& in)
        : input (in), length (std::max<juce::int64> (0, in.getTotalLength())),
          bytes ((size_t) std::min<juce::int64> (windowBytes, length))
    {
    }

    juce::int64 fileLength() const noexcept { return length; }

    /** The bytes from `at` on, at least `count` of them (no more than
        windowBytes - frameReachBytes), or null when the file has fewer;
        `available` says how many lie in the window. */
    const unsigned char* get (juce::int64 at, int count, juce::int64& available)
    {
        if (at < 0 || count > length - at)
            return nullptr;

        if (at < start || at + count > start + filled)
        {
            start = std::max<juce::int64> (0, at - frameReachBytes);
            filled = 0;
            if (input.setPosition (start))
                filled = std::max (0, input.read (bytes.data(), (int) bytes.size()));
            if (at + count > start + filled)
                return nullptr;
        }

        available = start + filled - at;
        return bytes.data() + (at - start);
    }

    const unsigned char* get (juce::int64 at, int count)
    {
        juce::int64 available = 0;
        return get (at, count, available);
    }

private:
    juce::InputStream& input;
    const juce::int64 length;
    std::vector<unsigned char> bytes;
    juce::int64 start = 0, filled = 0;
};

//==============================================================================
/** What the walk asks of the file: frames of the stream and what follows them. */
class FrameFinder
{
public:
    FrameFinder (juce::InputStream& input, Mp3FrameHeader streamHeader, int freeBytes)
        : window (input), stream (streamHeader), freeFormatBytes (freeBytes)
    {
    }

    juce::int64 fileLength() const noexcept { return window.fileLength(); }

    /** The header at `at`, or an invalid one where the file has no four bytes. */
    Mp3FrameHeader headerAt (juce::int64 at)
    {
        const auto* bytes = window.get (at, headerBytes);
        return bytes != nullptr ? Mp3FrameHeader::from (bytes) : Mp3FrameHeader {};
    }

    /** The length of the frame of the stream at `at` when it ends within
        the file, otherwise 0; `header` is set to its header. */
    int frameAt (juce::int64 at, Mp3FrameHeader& header)
    {
        header = headerAt (at);
        if (! header.isValid() || ! header.sameStreamAs (stream))
            return 0;
        const auto bytes = header.frameBytes (freeFormatBytes);
        return bytes >= headerBytes && bytes <= longestFrameBytes && bytes <= fileLength() - at ? bytes : 0;
    }

    int frameAt (juce::int64 at)
    {
        Mp3FrameHeader header;
        return frameAt (at, header);
    }

    /** True when what starts at `at` may follow a frame: the end of the
        file (or less than a header before it), a frame of the stream (after
        up to `between` frames of another format), or a tag. */
    bool mayFollowAFrame (juce::int64 at, int between = framesOfAnotherFormatBetween)
    {
        if (fileLength() - at < headerBytes)
            return true;

        const auto header = headerAt (at);
        if (header.isValid() && header.sameStreamAs (stream))
            return true;
        if (header.isValid() && ! header.isFreeFormat() && between > 0)
            return mayFollowAFrame (at + header.frameBytes (0), between - 1);

        return startsATag (at);
    }

    /** The header of the frame of the stream at `at` when the file's end
        cuts it short, as much of it as the file holds (the rest taken as
        the stream's); otherwise an invalid one. */
    Mp3FrameHeader headerCutShortAt (juce::int64 at)
    {
        const auto left = fileLength() - at;
        const auto held = (int) std::min<juce::int64> (left, headerBytes);
        const auto* bytes = left > 0 ? window.get (at, held) : nullptr;
        if (bytes == nullptr)
            return {};

        auto header = stream;
        for (int i = 0; i < held; ++i)
        {
            const auto shift = 24 - 8 * i;
            header.bits = (header.bits & ~(0xffu << shift)) | ((std::uint32_t) bytes[i] << shift);
        }
        return header.isValid() && header.sameStreamAs (stream) && header.frameBytes (freeFormatBytes) > left ? header : Mp3FrameHeader {};
    }

    /** True when a tag starts at `at`. */
    bool startsATag (juce::int64 at)
    {
        const auto count = (int) std::min<juce::int64> (longestTagStart, fileLength() - at);
        if (const auto* bytes = window.get (at, std::max (count, 0)))
            for (const auto* tag : tagStarts)
                if ((int) std::strlen (tag) <= count && std::memcmp (bytes, tag, std::strlen (tag)) == 0)
                    return true;
        return false;
    }

    /** The first place from `from` on where a frame of the stream is followed
        by what may follow one; the file's length when there is none. */
    juce::int64 nextFrameInStep (juce::int64 from)
    {
        for (auto at = nextByteOfOnes (from, fileLength()); at < fileLength(); at = nextByteOfOnes (at + 1, fileLength()))
            if (const auto length = frameAt (at); length > 0 && mayFollowAFrame (at + length))
                return at;
        return fileLength();
    }

    /** The first place from `from` on where a header could start and end by
        `to`: a byte of all ones, which starts every header. `to` when there
        is none. */
    juce::int64 nextByteOfOnes (juce::int64 from, juce::int64 to)
    {
        for (auto at = from; at + headerBytes <= to;)
        {
            juce::int64 available = 0;
            const auto* bytes = window.get (at, headerBytes, available);
            if (bytes == nullptr)
                break;

            const auto searched = (size_t) (std::min (available, to - at) - (headerBytes - 1));
            if (const auto* found = static_cast<const unsigned char*> (std::memchr (bytes, 0xff, searched)))
                return at + (found - bytes);
            at += (juce::int64) searched;
        }
        return to;
    }

    /** Adds to `others` the time each format of stream other than this
        one holds in the bytes from `from` up to `to`: its frames that are
        followed by another of the same format, or end at `to`. Returns the
        bytes of those frames. */
    template <typename OtherStreams>
    juce::int64 tallyOtherStreams (juce::int64 from, juce::int64 to, OtherStreams& others)
    {
        juce::int64 inFrames = 0;
        for (auto at = nextByteOfOnes (from, to); at < to;)
        {
            const auto header = headerAt (at);
            const auto length = header.frameBytes (0);
            const auto next = at + length;
            const auto inStep = header.isValid() && ! header.isFreeFormat() && ! header.sameStreamAs (stream)
                             && length >= headerBytes && next <= to
                             && (next == to || (next + headerBytes <= to && headerAt (next).isValid() && headerAt (next).sameStreamAs (header)));
            if (! inStep)
            {
                at = nextByteOfOnes (at + 1, to);
                continue;
            }

            auto other = std::find_if (others.begin(), others.end(), [&] (const auto& o) { return o.format.sameStreamAs (header); });
            if (other == others.end())
                other = others.insert (others.end(), { header, 0, at });
            if (! isInfoFrame (at, header))
                other->samples += header.samplesPerFrame();
            inFrames += length;
            at = nextByteOfOnes (next, to);
        }
        return inFrames;
    }

    /** True when the layer III frame at `at` is an encoder's info frame,
        which holds figures rather than sound: "Xing" or "Info" where its
        data begins, or "VBRI" 32 bytes after its header. */
    bool isInfoFrame (juce::int64 at, Mp3FrameHeader header)
    {
        if (header.layer() != 3)
            return false;
        const auto data = at + headerBytes + (header.hasCheckWord() ? checkWordBytes : 0) + header.sideInfoBytes();
        const auto says = [this] (juce::int64 where, const char* word)
        {
            const auto* bytes = window.get (where, 4);
            return bytes != nullptr && std::memcmp (bytes, word, 4) == 0;
        };
        return says (data, "Xing") || says (data, "Info") || says (at + headerBytes + vbriOffsetBytes, "VBRI");
    }

    /** True when the bytes from `from` up to `to` are frames of other
        streams, end to end. */
    bool holdsFramesOfAnotherFormat (juce::int64 from, juce::int64 to)
    {
        auto at = from;
        while (at + headerBytes <= to)
        {
            const auto header = headerAt (at);
            if (! header.isValid() || header.isFreeFormat() || header.sameStreamAs (stream))
                return false;
            at += header.frameBytes (0);
        }
        return at == to && to > from;
    }

private:
    ByteWindow window;
    const Mp3FrameHeader stream;
    const int freeFormatBytes;
};

/** A frame the walk found, in the file. */
struct Found
{
    juce::int64 start = 0;
    std::uint32_t header = 0;
    int length = 0;
};

/** The frames the walk found, kept in 2 bytes a frame: their lengths in
    order, and where a frame does not start where the one before ends (the
    first, and each after a stretch of other bytes), where it starts. */
class FoundFrames
{
public:
    void add (juce::int64 start, int length)
    {
        if (start != lastEnd)
            jumps.push_back ({ lengths.size(), start });
        lengths.push_back ((std::uint16_t) length);
        lastEnd = start + length;
    }

    size_t size() const noexcept { return lengths.size(); }

    /** Where the last frame added ends, or -1 before the first. */
    juce::int64 end() const noexcept { return lastEnd; }

    /** How many runs of frames end to end there are: each starts where
        other bytes end (or at the first frame). */
    size_t runs() const noexcept { return jumps.size(); }

    /** The most frames in one run: frames chained header to header. */
    size_t longestRun() const noexcept
    {
        size_t longest = 0;
        for (size_t j = 0; j < jumps.size(); ++j)
            longest = std::max (longest, (j + 1 < jumps.size() ? jumps[j + 1].frame : lengths.size()) - jumps[j].frame);
        return longest;
    }

    /** Calls visit (start, length) for each frame in order. */
    template <typename Visit>
    void forEach (Visit&& visit) const
    {
        auto jump = jumps.begin();
        juce::int64 at = 0;
        for (size_t i = 0; i < lengths.size(); ++i)
        {
            if (jump != jumps.end() && jump->frame == i)
                at = (jump++)->start;
            visit (at, (int) lengths[i]);
            at += lengths[i];
        }
    }

private:
    struct Jump
    {
        size_t frame = 0;
        juce::int64 start = 0;
    };

    std::vector<std::uint16_t> lengths;
    std::vector<Jump> jumps;
    juce::int64 lastEnd = -1;
};

/** The time a format of stream holds in the stretches the walk left out,
    in samples at its rate, and where its first frame there lies. */
struct OtherStream
{
    Mp3FrameHeader format;
    juce::int64 samples = 0;
    juce::int64 firstFrame = 0;
};
} // namespace

//==============================================================================
Mp3FrameWalk::Mp3FrameWalk (juce::InputStream& input, juce::int64 firstFrame, int freeBytes, bool compareOtherStreams,
                            int fewestFramesInARow)
    : freeFormatBytes (freeBytes)
{
    std::array<unsigned char, headerBytes> first {};
    if (! input.setPosition (firstFrame) || input.read (first.data(), headerBytes) != headerBytes)
        return;
    const auto stream = Mp3FrameHeader::from (first.data());
    if (! stream.isValid())
        return;

    // Frames in free format too short to hold what says how to make their
    // samples are no stream, however many there are.
    if (stream.isFreeFormat() && freeBytes < stream.shortestFrameBytes())
        return;

    FrameFinder finder (input, stream, freeBytes);
    const auto fileLength = finder.fileLength();

    // The frames: each taken where the one before ends, while what follows
    // it may follow a frame; where it doesn't, the next pair in step is
    // looked for, from inside the frame (whose length may be false). On
    // the way: whether they have one bit rate throughout (free format
    // included), their bytes, and the time other formats hold in each
    // stretch left out between them, timed as it is passed, while its
    // bytes are still at hand.
    FoundFrames found;
    bool oneRate = true;
    double totalBytes = 0.0;
    std::vector<OtherStream> others;
    const auto timeOtherStreamsUpTo = [&] (juce::int64 to)
    {
        if (compareOtherStreams && found.end() >= 0 && found.end() != to)
            finder.tallyOtherStreams (found.end(), to, others);
    };
    const auto keep = [&] (juce::int64 at, int length, Mp3FrameHeader header)
    {
        timeOtherStreamsUpTo (at);
        found.add (at, length);
        oneRate = oneRate && header.bitRateIndex() == stream.bitRateIndex();
        totalBytes += length;
    };
    for (auto at = firstFrame; at + headerBytes <= fileLength;)
    {
        Mp3FrameHeader header;
        const auto length = finder.frameAt (at, header);
        if (length > 0 && finder.mayFollowAFrame (at + length))
        {
            keep (at, length, header);
            at += length;
            continue;
        }

        const auto next = finder.nextFrameInStep (at + 1);
        if (length > 0 && next >= at + length)
            keep (at, length, header);
        at = next;
    }
    if (found.size() == 0)
        return;

    // The stretches left out between the frames and after the last, each
    // as (from, to).
    const auto forEachStretch = [&] (auto&& visit)
    {
        juce::int64 end = -1;
        found.forEach ([&] (juce::int64 start, int length)
                       {
                           if (end >= 0 && end != start)
                               visit (end, start);
                           end = start + length;
                       });
        if (end < fileLength)
            visit (end, fileLength);
    };

    // The stream is the format that holds the most time: where frames of
    // another format in step hold more in the stretches left out (a short
    // part at another rate in front of the recording, a few made-up frames
    // before it), the walk ends and says where that stream starts.
    if (compareOtherStreams)
    {
        timeOtherStreamsUpTo (fileLength);
        // Times compared as samples at each other's rates, exactly.
        auto longestSamples = (juce::int64) found.size() * stream.samplesPerFrame();
        auto longestRate = (juce::int64) stream.sampleRate();
        for (const auto& other : others)
            if (other.samples * longestRate > longestSamples * other.format.sampleRate())
            {
                longestSamples = other.samples;
                longestRate = other.format.sampleRate();
                longerStreamAt = other.firstFrame;
            }
        if (longerStreamAt >= 0)
            return;
    }

    // Too few frames in a row to tell a stream from bytes that happen to
    // look like a frame or two; in free format, whose frames' length only
    // the distance to the next header gives, a lone frame never is one.
    const auto longestRun = (int) std::min<size_t> (found.longestRun(), std::numeric_limits<int>::max());
    if (longestRun < fewestFramesInARow || (stream.isFreeFormat() && longestRun < freeFormatFramesInARow))
        return;

    const auto plainFrame = stream.withRate (stream.bitRateIndex(), false);
    const auto plainBytes = plainFrame.frameBytes (freeBytes);

    // A frame's length on average in a stream of one bit rate: what its
    // header gives, or in free format (whose header gives no bit rate), the
    // mean of the frames found.
    const auto meanBytes = stream.isFreeFormat() ? totalBytes / (double) found.size() : plainFrame.meanFrameBytes();

    // The lost frames of the stream the bytes from `from` up to `to` can be:
    // none when their length is not that of a whole number of them.
    const auto lostIn = [&] (juce::int64 from, juce::int64 to) -> LostRun
    {
        const auto bytes = to - from;

        const auto slot = stream.slotBytes();
        if (oneRate && plainBytes > 0)
        {
            const auto count = (juce::int64) std::llround ((double) bytes / meanBytes);
            const auto extra = bytes - count * plainBytes;
            if (count >= 1 && std::abs ((double) bytes - (double) count * meanBytes) <= slot && extra >= 0
                && extra % slot == 0 && extra / slot <= count)
                return { 0, count, extra / slot, plainFrame };
            return {};
        }

        for (int index = 1; index < 15; ++index)
            for (const bool padded : { false, true })
                if (stream.withRate (index, padded).frameBytes (freeBytes) == bytes)
                    return { 0, 1, padded ? 1 : 0, stream.withRate (index, false) };
        return {};
    };

    // Where lost frames from `at` can end, in order: each position from
    // `from` up to `to` whose distance from `at` is a whole number of them
    // (about one a frame, the padding's slots either side).
    const auto forEachLostEnd = [&] (juce::int64 at, juce::int64 from, juce::int64 to, auto&& visit)
    {
        if (oneRate && plainBytes > 0)
        {
            const auto slot = stream.slotBytes();
            const auto first = std::max<juce::int64> (1, (juce::int64) ((double) (from - at) / meanBytes) - 1);
            for (auto count = first; at + count * plainBytes <= to; ++count)
            {
                const auto mean = (double) count * meanBytes;
                const auto last = std::min (to, at + (juce::int64) std::floor (mean + slot));
                for (auto end = std::max (from, at + (juce::int64) std::ceil (mean - slot)); end <= last; ++end)
                    if (lostIn (at, end).count == count && visit (end))
                        return;
            }
            return;
        }
        for (int index = 1; index < 15; ++index)
            for (const bool padded : { false, true })
                if (const auto end = at + stream.withRate (index, padded).frameBytes (freeBytes); end >= from && end <= to && visit (end))
                    return;
    };

    // What fills the bytes between two frames taken (from `from` up to
    // `to`), as far as it fills them: lost frames of the stream, and frames
    // of the stream between them (a frame between two whose headers were
    // spoiled, which no frame that follows it vouches for). A lone frame of
    // another format where one of the stream's should be (its header
    // spoiled into another's) is one lost too.
    // The pieces are handed over in order as they are found: lost frames
    // to `lost` (where they start, and the run), a frame of the stream to
    // `frame` (where it starts, its length); they are all kept, nothing is
    // taken back. Returns where the last of them ends: what lies from there
    // up to `to` is left out (a tag, frames of another format, junk, a hole
    // in a download, or at the file's end a frame cut short).
    const auto fillStretch = [&] (juce::int64 from, juce::int64 to, auto&& lost, auto&& frame) -> juce::int64
    {
        // A stretch after the last frame that starts with a frame of the
        // stream is that frame cut short, not lost frames.
        if (to == fileLength)
            if (const auto header = finder.headerAt (from); header.isValid() && header.sameStreamAs (stream))
                return from;

        if (finder.startsATag (from))
            return from;
        if (finder.holdsFramesOfAnotherFormat (from, to))
        {
            const auto lone = finder.headerAt (from).frameBytes (0) == to - from;
            if (const auto run = lone ? lostIn (from, to) : LostRun {}; run.count == 1)
            {
                lost (from, run);
                return to;
            }
            return from;
        }

        // An intact frame here: one of the stream's that ends by `to`, and
        // in a stream of one bit rate, of that rate (a header of another
        // rate is a spoiled one, whose length is no frame's).
        const auto intactFrameAt = [&] (juce::int64 at)
        {
            Mp3FrameHeader header;
            const auto length = finder.frameAt (at, header);
            return length > 0 && at + length <= to && (! oneRate || header.bitRateIndex() == stream.bitRateIndex()) ? length : 0;
        };

        // An intact frame here that the file's end cuts short (in a stream
        // of one bit rate, of that rate too).
        const auto intactFrameCutShortAt = [&] (juce::int64 at)
        {
            const auto header = finder.headerCutShortAt (at);
            return header.isValid() && (! oneRate || header.bitRateIndex() == stream.bitRateIndex());
        };

        // The frames whose headers are intact are found first, each where
        // the lost frames before it end: in a stream of one bit rate any
        // stretch a whole number of frames long could be taken for lost
        // frames alone, and the intact ones among them would be silenced.
        auto at = from;
        for (auto next = finder.nextByteOfOnes (from + 1, to); next < to; next = finder.nextByteOfOnes (next + 1, to))
        {
            auto length = intactFrameAt (next);
            const auto run = length > 0 ? lostIn (at, next) : LostRun {};
            if (run.count == 0)
                continue;

            lost (at, run);
            for (at = next; length > 0; at += length, length = intactFrameAt (at))
                frame (at, length);
            next = at;
        }

        if (at == to)
            return to;
        if (const auto run = lostIn (at, to); run.count > 0)
        {
            lost (at, run);
            return to;
        }

        // What follows the last frame found is no whole number of lost
        // frames: those up to where a tag starts (near the stretch's end),
        // or at the file's end up to a frame of the stream cut short, are
        // kept; otherwise the stretch is filled up to that frame, and the
        // rest (junk, a hole, or at the file's end a lost frame cut short)
        // is left out.
        auto end = at;
        forEachLostEnd (at, std::max (at, to - tagReachBytes), to, [&] (juce::int64 lostEnd)
                        {
                            if (! finder.startsATag (lostEnd) && ! (to == fileLength && intactFrameCutShortAt (lostEnd)))
                                return false;
                            end = lostEnd;
                            return true;
                        });
        if (end > at)
            lost (at, lostIn (at, end));
        return end;
    };

    // The frames each stretch adds, found and lost, counted first, so that
    // a stream whose frames are mostly made up is refused before anything
    // is set aside for it, and the index is set aside once.
    // Refused too: a stream whose frames are mostly made up, which leaves
    // out more of the file from its first frame on as junk (neither its
    // frames, lost ones, frames of another stream nor a tag) than it keeps,
    // its frames found mostly alone. A stretch filled only up to junk counts
    // as junk whole here (but for the frames of other streams in it): the
    // frames kept in it are vouched for at one end alone, and among bytes
    // of another kind that only look like frames here and there, some
    // always lie a whole number of lost ones apart.
    // A stretch ends cleanly where it is filled up to a tag, or up to a
    // frame cut short at the file's end: no longer than a frame can be.
    const auto longestStreamFrameBytes = oneRate && plainBytes > 0 ? plainBytes + stream.slotBytes()
                                                                  : stream.withRate (14, true).frameBytes (freeBytes);
    const auto endsCleanly = [&] (juce::int64 filledTo, juce::int64 to)
    {
        return filledTo == to || finder.startsATag (filledTo) || (to == fileLength && fileLength - filledTo < longestStreamFrameBytes);
    };
    // In a stream of one bit rate, the frames kept in a stretch that ends
    // cleanly are in step with the stream at both ends, a whole number of
    // its frames from the frames around, as if found end to end with them.
    // (In a stream of varying rates a lost frame may have any of a score
    // of lengths, and bytes that only look like headers often lie one of
    // them apart.)
    juce::int64 lostFrames = 0, framesBetween = 0, framesBetweenInStep = 0, junkBytes = 0;
    others.clear();
    forEachStretch ([&] (juce::int64 from, juce::int64 to)
                    {
                        juce::int64 framesHere = 0;
                        const auto filledTo = fillStretch (
                            from, to, [&] (juce::int64, const LostRun& run) { lostFrames += run.count; },
                            [&] (juce::int64, int) { ++framesHere; });
                        framesBetween += framesHere;
                        const auto clean = endsCleanly (filledTo, to);
                        if (clean && oneRate)
                            framesBetweenInStep += framesHere;
                        if (! clean)
                            junkBytes += (to - from) - finder.tallyOtherStreams (from, to, others);
                    });
    // Junk alone doesn't make a stream made up: a real one damaged over
    // more than half its length still holds its frames in long runs end to
    // end (or between lost ones, in step with them), where "frames" that
    // bytes of another kind only look like stand alone or in pairs between
    // stretches of junk.
    const auto framesFound = (juce::int64) found.size() + framesBetween;
    const bool mostlyLoneFrames = (juce::int64) (found.runs() * meanRunOfRealFrames) > (juce::int64) found.size() + framesBetweenInStep;
    if (lostFrames > lostFramesForEachFound * framesFound
        || (junkBytes > (fileLength - firstFrame) / 2 && mostlyLoneFrames))
        return;

    // The decoders' stream, in pieces of the file, with the lost frames in
    // it. It starts at the frame before the first where there is one (the
    // encoder's info frame): a decoder takes a frame for a stream's first
    // only where another follows or comes before it, so a stream of one
    // frame is decoded from there.
    auto streamStart = firstFrame;
    for (int index = 0; index < 15 && streamStart == firstFrame; ++index)
        for (const bool padded : { false, true })
            if (const auto bytes = stream.withRate (index, padded).frameBytes (freeBytes); bytes > 0 && bytes <= firstFrame)
                if (const auto header = finder.headerAt (firstFrame - bytes);
                    header.isValid() && header.sameStreamAs (stream) && header.frameBytes (freeBytes) == bytes)
                    streamStart = firstFrame - bytes;
    pieces.push_back ({ 0, streamStart });
    const auto positionOf = [this] (juce::int64 fileOffset) { return pieces.back().position + (fileOffset - pieces.back().fileOffset); };
    frameStarts.reserve ((size_t) (framesFound + lostFrames));
    smallestFrameBytes = std::numeric_limits<int>::max();

    const auto take = [&] (juce::int64 start, int length)
    {
        frameStarts.push_back (positionOf (start));
        smallestFrameBytes = std::min (smallestFrameBytes, length);
    };
    const auto fillOrLeaveOut = [&] (juce::int64 from, juce::int64 to)
    {
        const auto filledTo = fillStretch (from, to,
                                           [&] (juce::int64 at, LostRun run)
                                           {
                                               run.position = positionOf (at);
                                               lostRuns.push_back (run);
                                               for (juce::int64 k = 0; k < run.count; ++k)
                                                   frameStarts.push_back (lostRunFrameStart (run, k));
                                           },
                                           take);
        if (filledTo < to && to < fileLength)
            pieces.push_back ({ positionOf (filledTo), to });
    };

    juce::int64 end = -1;
    found.forEach ([&] (juce::int64 start, int length)
                   {
                       if (end >= 0 && end != start)
                           fillOrLeaveOut (end, start);
                       take (start, length);
                       end = start + length;
                   });
    if (end < fileLength)
        fillOrLeaveOut (end, fileLength);

    streamLength = positionOf (fileLength);
}

juce::int64 Mp3FrameWalk::lostRunFrameStart (const LostRun& run, juce::int64 frame) const noexcept
{
    const auto plain = run.header.frameBytes (freeFormatBytes);
    return run.position + frame * plain + std::min (frame, run.padded) * run.header.slotBytes();
}

int Mp3FrameWalk::headBytes (Mp3FrameHeader header) const noexcept
{
    if (header.layer() != 3)
        return std::min (header.frameBytes (freeFormatBytes), headerBytes + olderLayersAllocationBytes);
    return headerBytes + (header.hasCheckWord() ? checkWordBytes : 0) + header.sideInfoBytes();
}

Mp3FrameWalk::Place Mp3FrameWalk::placeOf (juce::int64 position) const noexcept
{
    if (pieces.empty())
        return {};

    const auto after = std::upper_bound (pieces.begin(), pieces.end(), position,
                                         [] (juce::int64 p, const Piece& piece) { return p < piece.position; });
    const auto& piece = after == pieces.begin() ? pieces.front() : *std::prev (after);
    const auto end = after == pieces.end() ? streamLength : after->position;
    return { piece.fileOffset + (position - piece.position), std::max<juce::int64> (0, end - position) };
}

void Mp3FrameWalk::putLostFrames (juce::int64 position, unsigned char* bytes, juce::int64 count) const noexcept
{
    if (lostRuns.empty() || count <= 0)
        return;

    // The run that may hold the first byte, and those after it.
    auto run = std::upper_bound (lostRuns.begin(), lostRuns.end(), position,
                                 [] (juce::int64 p, const LostRun& r) { return p < r.position; });
    if (run != lostRuns.begin())
        --run;

    const auto end = position + count;
    for (; run != lostRuns.end() && run->position < end; ++run)
    {
        const auto longest = run->header.frameBytes (freeFormatBytes) + run->header.slotBytes();
        for (auto frame = std::max<juce::int64> (0, (position - run->position) / longest); frame < run->count; ++frame)
        {
            const auto start = lostRunFrameStart (*run, frame);
            if (start >= end)
                break;

            // The frame's head: its header, then side information or bit
            // allocations of zeros, which make it silent. A layer III frame
            // keeps where its data begins (among the frames before, as the
            // file has it) and its data, so that the frames after it still
            // find theirs.
            auto header = run->header.withRate (run->header.bitRateIndex(), frame < run->padded);
            if (header.layer() != 3)
                header.bits |= 1u << 16; // no check word
            const auto length = headBytes (header);
            std::array<unsigned char, longestHeadBytes> head {};
            for (int i = 0; i < headerBytes; ++i)
                head[(size_t) i] = (unsigned char) (header.bits >> (24 - 8 * i));

            const auto has = [&] (juce::int64 at) { return at >= position && at < end; };
            const auto sideInfo = headerBytes + (header.hasCheckWord() ? checkWordBytes : 0);
            auto keptFrom = length, keptTo = length; // bytes left as the file has them
            if (header.layer() == 3)
            {
                // Where the data begins: the first 9 bits of the side
                // information in MPEG-1, the first 8 in MPEG-2 and 2.5.
                const auto at = start + sideInfo;
                if (has (at))
                    head[(size_t) sideInfo] = bytes[at - position];
                if (header.isMpeg1() && has (at + 1))
                    head[(size_t) sideInfo + 1] = bytes[at + 1 - position] & 0x80;

                if (header.hasCheckWord())
                {
                    // Its check word, where the read holds what it guards.
                    if (has (at) && (! header.isMpeg1() || has (at + 1)))
                    {
                        std::array<unsigned char, longestHeadBytes> guarded {};
                        guarded[0] = head[2];
                        guarded[1] = head[3];
                        std::copy_n (head.data() + sideInfo, length - sideInfo, guarded.data() + 2);
                        const auto word = checkWord (guarded.data(), 2 + length - sideInfo);
                        head[4] = (unsigned char) (word >> 8);
                        head[5] = (unsigned char) (word & 0xff);
                    }
                    else
                    {
                        keptFrom = headerBytes;
                        keptTo = headerBytes + checkWordBytes;
                    }
                }
            }

            const auto from = std::max (start, position), to = std::min (start + length, end);
            for (auto at = from; at < to; ++at)
                if (const auto offset = at - start; offset < keptFrom || offset >= keptTo)
                    bytes[at - position] = head[(size_t) offset];
        }
    }
}
