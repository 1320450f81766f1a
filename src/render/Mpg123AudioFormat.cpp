#include "render/Mpg123AudioFormat.h"

#include "render/Mp3FrameHeader.h"
#include "render/Mp3FrameWalk.h"

#include <mpg123.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace
{
const char* const mp3FormatName = "MP3 file";

/** Bytes of junk a decoder searches for the next frame before it takes the
    stream to end there: what a player built on libmpg123 searches by
    default. The span decoders are given only the stream's frames (the walk
    of the frame headers leaves junk out, however long), so they search
    only past the last frame. */
constexpr long resyncLimitBytes = 1024;

/** The decoders read the file through a buffer of this size, so that a
    decoder reading a frame at a time reads the file in large blocks. */
constexpr int inputBufferBytes = 65536;

/** The stream is decoded in spans of frames, each by a decoder opened
    afresh on the span's lead: it forgets all it decoded before (the
    synthesis filter's history and the turn in which it adds the filter's
    terms, which moves on with every 32 samples it makes), decodes the lead
    unseen, then the span. A sample's value then depends only on its span,
    never on what was read before it or where a read began. What a span
    decoded is kept, so a read that goes back within it costs nothing more;
    a read elsewhere decodes from its span's start up to it. Longer spans
    make such reads slower, shorter ones make reading straight through
    decode more leads (bench/Mp3OpenBench). A span is at least this many
    frames (3 s at 44.1 kHz) and at least spanLeads leads long. */
constexpr int shortestSpanFrames = 128;
constexpr int spanLeads = 8;

/** The file's last bytes are read once when a reader is made: a decoder
    opened afresh looks there for a tag, which would otherwise make the
    buffered stream read that far and back at every span's start. */
constexpr int tailBytes = 4096;

/** Spans kept decoded at once: an export's crossfades read two places of a
    recording in turn, as do two playheads; each keeps its own span and
    its own decoder, so neither undoes the other's work. */
constexpr int keptSpans = 2;

/** A layer III frame can take its data from the frames before it (the bit
    reservoir), up to 511 bytes back in MPEG-1 and 255 in MPEG-2 and 2.5, and
    its first samples from the granule before. A span's lead covers that
    reach in the smallest frame the stream holds (free-format streams can
    have frames of a few dozen bytes), with a frame for the granule before
    and one more for the lead's first frame, whose own data the decoder
    opened afresh never has; so the span starts as a decode from the
    stream's start gives it. No more than maxLeadFrames, which only frames
    of under a dozen bytes of data would ask for. */
constexpr int mpeg1ReservoirBytes = 511, mpeg2ReservoirBytes = 255;
constexpr int maxLeadFrames = 48;

/** Frames of sound a stream needs in a row, chained header to header, in
    a file whose name doesn't say it holds MPEG audio: a frame or two are
    what the bytes of many other kinds of file look like here and there. */
constexpr int framesInARowWithoutMpegName = 3;

/** Layers I and II keep only the synthesis history from frame to frame,
    which one frame fills. */
constexpr int olderLayersLeadFrames = 2;

/** Samples a decoder built on libmpg123 leaves out at the start besides the
    encoder's delay that the info frame gives: its own synthesis delay. A
    player cuts this many, so the reader cuts them too. */
constexpr juce::int64 decoderDelaySamples = 529;

constexpr int outputEncoding = MPG123_ENC_FLOAT_32;

/** The most a frame of any MPEG audio stream decodes to: 1152 samples of
    two channels. */
constexpr size_t largestFrameOutputBytes = 1152 * 2 * sizeof (float);

/** Frames a span's lead needs in a stream of this format whose smallest
    frame is this many bytes, header included. */
int leadFramesFor (Mp3FrameHeader stream, int smallestFrameBytes)
{
    if (stream.layer() != 3)
        return olderLayersLeadFrames;

    const auto data = smallestFrameBytes - Mp3FrameHeader::headerBytes - Mp3FrameHeader::checkWordBytes - stream.sideInfoBytes();
    const auto reach = stream.isMpeg1() ? mpeg1ReservoirBytes : mpeg2ReservoirBytes;
    return data > 0 ? std::min ((reach + data - 1) / data + 2, maxLeadFrames) : maxLeadFrames;
}

//==============================================================================
/** What a decoder reads: the stream the walk of the frames made, from `base`
    on (the file from its first frame, with what is none of the stream's
    frames left out and lost frames made silent in their places), through
    the reader's one buffered stream; or, with no walk, the file itself.
    Each view keeps its own place in it, so decoders that take turns don't
    move each other's. */
struct StreamView
{
    juce::InputStream* stream = nullptr;
    const Mp3FrameWalk* walk = nullptr;
    juce::int64 base = 0;     // where the decoder's stream starts in the walk's (or the file)
    juce::int64 position = 0; // where the decoder is in its stream
    const std::vector<char>* tail = nullptr; // the file's last bytes, from tailStart
    juce::int64 tailStart = 0;

    /** Where in the file a place of the decoder's stream lies, and how many
        bytes of the file follow it in a row. */
    Mp3FrameWalk::Place placeOf (juce::int64 place) const noexcept
    {
        if (walk != nullptr)
            return walk->placeOf (base + place);
        return { base + place, std::max<juce::int64> (0, stream->getTotalLength() - base - place) };
    }

    /** The length of the decoder's stream. */
    juce::int64 length() const noexcept
    {
        return (walk != nullptr ? walk->getStreamLength() : stream->getTotalLength()) - base;
    }
};

mpg123_ssize_t readFromView (void* handle, void* buffer, size_t bytes)
{
    auto& view = *static_cast<StreamView*> (handle);
    auto* to = static_cast<char*> (buffer);
    size_t done = 0;

    while (done < bytes)
    {
        const auto place = view.placeOf (view.position);
        const auto at = place.fileOffset;
        const auto wanted = (int) std::min<juce::int64> ({ (juce::int64) (bytes - done), place.bytesInARow,
                                                           (juce::int64) std::numeric_limits<int>::max() });
        if (wanted <= 0)
            break;

        int got = 0;
        if (view.tail != nullptr && at >= view.tailStart)
        {
            got = (int) std::min<juce::int64> (wanted, view.tailStart + (juce::int64) view.tail->size() - at);
            if (got <= 0)
                break;
            std::copy_n (view.tail->data() + (at - view.tailStart), got, to + done);
        }
        else
        {
            if (view.stream->getPosition() != at && ! view.stream->setPosition (at))
                return done > 0 ? (mpg123_ssize_t) done : -1;
            got = std::max (view.stream->read (to + done, wanted), 0);
        }

        if (view.walk != nullptr)
            view.walk->putLostFrames (view.base + view.position, reinterpret_cast<unsigned char*> (to + done), got);
        view.position += got;
        done += (size_t) got;
        if (got < wanted || got == 0)
            break;
    }

    return (mpg123_ssize_t) done;
}

off_t seekInView (void* handle, off_t offset, int whence)
{
    auto& view = *static_cast<StreamView*> (handle);

    juce::int64 from = 0;
    if (whence == SEEK_CUR)
        from = view.position;
    else if (whence == SEEK_END)
        from = view.length();
    else if (whence != SEEK_SET)
        return -1;

    // A position before the start, or past what a position can hold, is refused.
    constexpr auto largest = std::numeric_limits<juce::int64>::max();
    const auto step = (juce::int64) offset;
    if (from < 0 || (step > 0 && from > largest - step) || from + step < 0 || from + step > view.length())
        return -1;

    view.position = from + step;
    return (off_t) view.position;
}

/** Lets the decoder give each of these rates and channel counts, always as
    32-bit float; every rate when rate is 0. */
bool allowFloat (mpg123_handle* decoder, long rate, int channels)
{
    if (mpg123_format_none (decoder) != MPG123_OK)
        return false;

    if (rate > 0)
        return mpg123_format (decoder, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, outputEncoding) == MPG123_OK;

    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates (&rates, &count);
    for (size_t i = 0; i < count; ++i)
        if (mpg123_format (decoder, rates[i], MPG123_MONO | MPG123_STEREO, outputEncoding) != MPG123_OK)
            return false;

    return true;
}

/** A new decoder reading the view: tags skipped unread, nothing resampled,
    junk searched as a player searches it. Null when it can't be made. */
mpg123_handle* newDecoder (long addedFlags, long removedFlags)
{
    auto* decoder = mpg123_new (nullptr, nullptr);
    if (decoder == nullptr)
        return nullptr;

    if (mpg123_param (decoder, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2 | addedFlags, 0.0) != MPG123_OK
        || mpg123_param (decoder, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE | removedFlags, 0.0) != MPG123_OK
        || mpg123_param (decoder, MPG123_RESYNC_LIMIT, resyncLimitBytes, 0.0) != MPG123_OK
        || mpg123_replace_reader_handle (decoder, readFromView, seekInView, nullptr) != MPG123_OK)
    {
        mpg123_delete (decoder);
        return nullptr;
    }

    return decoder;
}

/** True when the frame the decoder has just read is one of the stream's:
    of its rate, channel count and samples per frame. */
bool fitsStream (mpg123_handle* decoder, long rate, int channels, int frameSamples)
{
    mpg123_frameinfo info {};
    return mpg123_info (decoder, &info) == MPG123_OK && info.rate == rate
        && (info.mode == MPG123_M_MONO ? 1 : 2) == channels && mpg123_spf (decoder) == frameSamples;
}

struct DecoderDeleter
{
    void operator() (mpg123_handle* decoder) const { mpg123_delete (decoder); }
};

using Decoder = std::unique_ptr<mpg123_handle, DecoderDeleter>;

//==============================================================================
class Mpg123Reader final : public juce::AudioFormatReader
{
public:
    /** A reader of the stream, whose frames of sound must lie this many in
        a row somewhere to be taken for one. */
    Mpg123Reader (juce::InputStream* stream, int framesInARow)
        : juce::AudioFormatReader (stream, mp3FormatName), buffered (*stream, inputBufferBytes), fewestFramesInARow (framesInARow)
    {
    }

    /** Finds the stream's first frame, walks every frame header once (where
        each frame starts, which are lost, the length and the smallest
        frame) and sets up the spans; false when the stream holds nothing
        this can decode. */
    bool open()
    {
        // The stream is the format that holds the most time: where another
        // holds more than the first found, it is looked for again from
        // that one's first frame, once (and should the decoder not take it
        // there, the first is kept).
        auto found = findStream (0, true);
        if (found.has_value() && walk != nullptr && walk->getLongerStreamAt() >= 0)
        {
            found = findStream (walk->getLongerStreamAt(), false);
            if (! found.has_value() || walk == nullptr || walk->getNumFrames() == 0)
                found = findStream (0, false);
        }
        if (! found.has_value() || walk == nullptr || walk->getNumFrames() == 0)
            return false;

        const auto [rate, channels, header, countedFrames, delay, padding] = *found;
        const auto smallestFrame = walk->getSmallestFrameBytes();

        setLength (countedFrames, delay, padding);
        if (lengthInSamples <= 0)
            return false;

        fixedRate = rate;
        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;

        lead = leadFramesFor (header, smallestFrame);
        spanFrames = (int) std::min<juce::int64> (std::max (shortestSpanFrames, spanLeads * lead), frameCount());

        const auto fileBytes = buffered.getTotalLength();
        tailStart = std::max<juce::int64> (0, fileBytes - tailBytes);
        tail.resize ((size_t) (fileBytes - tailStart));
        if (! buffered.setPosition (tailStart) || buffered.read (tail.data(), (int) tail.size()) != (int) tail.size())
            return false;

        // Each kept span has its decoder and room for all its samples now,
        // so that reading allocates nothing.
        for (auto& span : spans)
        {
            span.decoder.reset (newDecoder (MPG123_IGNORE_INFOFRAME, MPG123_GAPLESS));
            span.view.stream = &buffered;
            if (span.decoder == nullptr || ! allowFloat (span.decoder.get(), 0, 0))
                return false;
            span.samples.assign ((size_t) spanFrames * (size_t) frameSamples * (size_t) channels, 0.0f);

            // The decoder's output goes to a buffer of the largest frame in
            // any format, so that should it meet a frame in another format
            // than the walk saw there, it allocates nothing either.
            span.output.resize (std::max (largestFrameOutputBytes, mpg123_outblock (span.decoder.get())));
            if (mpg123_replace_buffer (span.decoder.get(), span.output.data(), span.output.size()) != MPG123_OK)
                return false;

            // A decoder sets up its buffers as it decodes its first frame.
            span.view.walk = walk.get();
            span.view.tail = &tail;
            span.view.tailStart = tailStart;
            startSpan (span, 0);
            decodeUpTo (span, 0);
            span.index = -1;
        }

        return true;
    }

    /** What a player's decoder finds of a stream, reading the file from `from` on. */
    struct StreamFound
    {
        long rate = 0;
        int channels = 0;
        Mp3FrameHeader header;         // of its first frame of sound
        juce::int64 countedFrames = 0; // as its info frame counts them, or 0
        long delay = -1, padding = -1; // as its info frame gives them, or -1
    };

    /** Finds a stream's first frame from `from` on (past tags and junk), its
        format and its info frame's figures as a player's decoder does, and
        walks its frames (see Mp3FrameWalk); nothing when there is none this
        can decode. */
    std::optional<StreamFound> findStream (juce::int64 from, bool compareOtherStreams)
    {
        walk.reset();
        const Decoder walker (newDecoder (0, MPG123_GAPLESS));
        StreamView view { &buffered, nullptr, from, 0 };
        StreamFound found;
        int encoding = 0;
        if (walker == nullptr || ! allowFloat (walker.get(), 0, 0)
            || mpg123_open_handle (walker.get(), &view) != MPG123_OK
            || mpg123_getformat (walker.get(), &found.rate, &found.channels, &encoding) != MPG123_OK
            || found.rate <= 0 || (found.channels != 1 && found.channels != 2) || encoding != outputEncoding)
            return {};

        mpg123_frameinfo first {};
        frameSamples = mpg123_spf (walker.get());
        if (frameSamples <= 0 || mpg123_info (walker.get(), &first) != MPG123_OK)
            return {};

        // The info frame's figures, read before any scan: one that finds
        // fewer frames than they count makes libmpg123 forget them, where a
        // player decoding on still cuts the delay.
        found.countedFrames = (juce::int64) mpg123_framelength (walker.get());
        if (mpg123_getstate (walker.get(), MPG123_ENC_DELAY, &found.delay, nullptr) != MPG123_OK
            || mpg123_getstate (walker.get(), MPG123_ENC_PADDING, &found.padding, nullptr) != MPG123_OK)
            found.delay = found.padding = -1;

        // Every frame of the stream, walked from the first: where a frame
        // starts, and which are lost to damage, whose places are kept.
        const auto firstFrame = from + (juce::int64) mpg123_framepos (walker.get());
        std::array<unsigned char, Mp3FrameHeader::headerBytes> firstHeader {};
        if (! buffered.setPosition (firstFrame) || buffered.read (firstHeader.data(), Mp3FrameHeader::headerBytes) != Mp3FrameHeader::headerBytes)
            return {};
        found.header = Mp3FrameHeader::from (firstHeader.data());
        if (! found.header.isValid() || found.header.sampleRate() != found.rate || found.header.isMono() != (found.channels == 1))
            return {};
        const auto freeFormatBytes = found.header.isFreeFormat() ? first.framesize - (found.header.isPadded() ? found.header.slotBytes() : 0) : 0;
        walk = std::make_unique<Mp3FrameWalk> (buffered, firstFrame, freeFormatBytes, compareOtherStreams, fewestFramesInARow);
        return found;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                           startSampleInFile, numSamples, lengthInSamples);
        if (numSamples <= 0)
            return true;

        const auto dest = reinterpret_cast<float* const*> (destChannels);
        const auto channels = (int) numChannels;
        const auto copied = std::min (numDestChannels, channels);

        while (numSamples > 0)
        {
            // Where the sample lies among the samples the decoder makes, and
            // in which frame.
            const auto& part = partHolding (startSampleInFile);
            const auto made = part.madeStart + (startSampleInFile - part.start);
            const auto inPart = part.start + part.length - startSampleInFile;
            const auto frame = made / frameSamples;

            auto& span = spanHolding (frame / spanFrames);
            const auto ready = decodeUpTo (span, frame);

            const auto offset = (frame - span.firstFrame) * frameSamples + made % frameSamples;
            const auto count = (int) std::min<juce::int64> ({ (juce::int64) numSamples, inPart, ready * frameSamples - offset });
            const float* from = span.samples.data() + offset * channels;

            for (int c = 0; c < copied; ++c)
                if (auto* out = dest[c])
                    for (int i = 0; i < count; ++i)
                        out[startOffsetInDestBuffer + i] = from[i * channels + c];

            startOffsetInDestBuffer += count;
            startSampleInFile += count;
            numSamples -= count;
        }

        return true;
    }

private:
    /** A run of the samples given, taken from the samples the decoder makes
        (a frame's worth from each frame of the stream). */
    struct Part
    {
        juce::int64 start = 0;     // the first sample given
        juce::int64 length = 0;
        juce::int64 madeStart = 0; // where it lies among the samples made
    };

    /** A span being decoded or decoded: its frames' samples, interleaved. */
    struct Span
    {
        Decoder decoder;
        StreamView view;
        juce::int64 index = -1;     // -1 when it holds none
        juce::int64 firstFrame = 0;
        juce::int64 frames = 0;     // in this span
        juce::int64 ready = 0;      // frames whose samples are in place
        juce::int64 nextFrame = 0;  // the first frame the decoder may still give
        bool decoding = false;      // false once the decoder has given all it can
        juce::uint64 lastUse = 0;
        std::vector<float> samples;
        std::vector<unsigned char> output; // the decoder's own output
    };

    juce::int64 frameCount() const noexcept { return walk->getNumFrames(); }

    /** The length and the runs of samples given, cut as a player cuts them:
        the encoder's delay from the start, its padding at the end of the
        frames the info frame counts, and frames past those (a second file
        joined on, frames the info frame left uncounted) given whole. */
    void setLength (juce::int64 countedFrames, long delay, long padding)
    {
        // The samples made that a player gives: one or two stretches.
        std::array<std::pair<juce::int64, juce::int64>, 2> given {};
        size_t stretches = 0;
        constexpr auto endless = std::numeric_limits<juce::int64>::max();
        if (countedFrames > 0 && delay >= 0 && padding >= 0)
        {
            // The counted frames end no later than their last: with padding
            // shorter than the decoder's delay (an encoder that pads
            // nothing), the frames after them would otherwise give their
            // first samples twice.
            const auto counted = countedFrames * frameSamples;
            given[stretches++] = { delay + decoderDelaySamples, std::min (counted - padding + decoderDelaySamples, counted) };
            given[stretches++] = { counted, endless };
        }
        else
        {
            given[stretches++] = { 0, endless };
        }

        // Those of the frames of the stream.
        juce::int64 length = 0;
        for (size_t g = 0; g < stretches; ++g)
        {
            const auto from = given[g].first, to = std::min (frameCount() * frameSamples, given[g].second);
            if (to > from)
            {
                parts.push_back ({ length, to - from, from });
                length += to - from;
            }
        }

        lengthInSamples = length;
    }

    const Part& partHolding (juce::int64 sample) const noexcept
    {
        const auto after = std::upper_bound (parts.begin(), parts.end(), sample,
                                             [] (juce::int64 s, const Part& p) { return s < p.start; });
        return *std::prev (after);
    }

    /** The kept span with this index: the one that has it, otherwise the one
        used longest ago, set to decode it afresh. */
    Span& spanHolding (juce::int64 index)
    {
        auto* chosen = &spans[0];
        for (auto& span : spans)
        {
            if (span.index == index)
            {
                chosen = &span;
                break;
            }
            if (span.lastUse < chosen->lastUse)
                chosen = &span;
        }

        chosen->lastUse = ++uses;
        if (chosen->index != index)
            startSpan (*chosen, index);
        return *chosen;
    }

    /** Opens the span's decoder afresh on the frame that starts its lead. */
    void startSpan (Span& span, juce::int64 index)
    {
        span.index = index;
        span.firstFrame = index * spanFrames;
        span.frames = std::min<juce::int64> (spanFrames, frameCount() - span.firstFrame);
        span.ready = 0;
        span.nextFrame = std::max<juce::int64> (0, span.firstFrame - lead);
        // A stream of one frame is read from the frame before it, if any: a
        // decoder takes a lone frame for none.
        span.view.base = frameCount() == 1 ? 0 : walk->getFrameStarts()[(size_t) span.nextFrame];
        span.view.position = 0;
        span.decoding = mpg123_open_handle (span.decoder.get(), &span.view) == MPG123_OK;
    }

    /** Decodes the span on up to the frame (or to its end); the frames of
        the span whose samples are then in place. A frame the decoder does
        not give where the walk found it reads as silence in its place; when
        the decoder can't go on, so does the rest of the span, and the next
        span starts afresh. */
    juce::int64 decodeUpTo (Span& span, juce::int64 frame)
    {
        const auto wanted = frame - span.firstFrame + 1;
        const auto end = span.firstFrame + span.frames;
        const auto channels = (size_t) numChannels;

        while (span.ready < wanted)
        {
            const auto result = span.decoding ? mpg123_framebyframe_next (span.decoder.get()) : MPG123_DONE;
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
            {
                span.decoding = false;
                silence (span, span.ready, span.frames);
                span.ready = span.frames;
                break;
            }

            // A frame in another format, found past the stream's last frame,
            // is junk that looks like a frame: it is not even decoded.
            if (! fitsStream (span.decoder.get(), fixedRate, (int) numChannels, frameSamples))
                continue;

            off_t number = 0;
            unsigned char* audio = nullptr;
            size_t bytes = 0;
            if (mpg123_framebyframe_decode (span.decoder.get(), &number, &audio, &bytes) != MPG123_OK)
                continue; // silence in its place, if it is one of the span's

            // The frame is placed where the walk found a frame starting at
            // the same byte; one it did not find is left out.
            const auto start = span.view.base + (juce::int64) mpg123_framepos (span.decoder.get());
            const juce::int64* starts = walk->getFrameStarts().data();
            const auto* found = std::lower_bound (starts + span.nextFrame, starts + end, start);
            const auto at = (juce::int64) (found - starts);

            if (at == end)
            {
                span.decoding = false; // past the span
            }
            else if (*found == start)
            {
                span.nextFrame = at + 1;
                if (at >= span.firstFrame)
                {
                    const auto place = at - span.firstFrame;
                    silence (span, span.ready, place);
                    const auto given = std::min<size_t> (bytes / (sizeof (float) * channels), (size_t) frameSamples);
                    auto* to = span.samples.data() + (size_t) place * (size_t) frameSamples * channels;
                    std::copy_n (reinterpret_cast<const float*> (audio), given * channels, to);
                    std::fill (to + given * channels, to + (size_t) frameSamples * channels, 0.0f);
                    span.ready = place + 1;
                }
            }
        }

        return span.ready;
    }

    /** Silence in the span's frames from `first` up to `last`. */
    void silence (Span& span, juce::int64 first, juce::int64 last) const
    {
        const auto frameValues = (size_t) frameSamples * numChannels;
        std::fill (span.samples.begin() + (std::ptrdiff_t) ((size_t) first * frameValues),
                   span.samples.begin() + (std::ptrdiff_t) ((size_t) last * frameValues), 0.0f);
    }

    juce::BufferedInputStream buffered;
    const int fewestFramesInARow;
    long fixedRate = 0;

    // The stream's frames, as a player's decoder walks them.
    int frameSamples = 0;                  // samples each frame gives, per channel
    std::unique_ptr<Mp3FrameWalk> walk;    // the frames, and the stream the span decoders read
    std::vector<char> tail;                // the file's last bytes
    juce::int64 tailStart = 0;
    std::vector<Part> parts;               // the samples given, in order

    int lead = 1;                          // frames decoded unseen before a span's first
    int spanFrames = shortestSpanFrames;
    std::array<Span, keptSpans> spans;
    juce::uint64 uses = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Mpg123Reader)
};
} // namespace

//==============================================================================
Mpg123AudioFormat::Mpg123AudioFormat()
    : juce::AudioFormat (mp3FormatName, ".mp3 .mp2 .mpa .mpga")
{
}

Mpg123AudioFormat::~Mpg123AudioFormat() = default;

juce::Array<int> Mpg123AudioFormat::getPossibleSampleRates()
{
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates (&rates, &count);

    juce::Array<int> result;
    for (size_t i = 0; i < count; ++i)
        result.add ((int) rates[i]);
    return result;
}

juce::Array<int> Mpg123AudioFormat::getPossibleBitDepths()
{
    return {};
}

juce::AudioFormatReader* Mpg123AudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                             bool deleteStreamIfOpeningFails)
{
    return createReaderFor (sourceStream, deleteStreamIfOpeningFails, true);
}

juce::AudioFormatReader* Mpg123AudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails,
                                                             bool namedAsMpegAudio)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<Mpg123Reader> (sourceStream, namedAsMpegAudio ? 1 : framesInARowWithoutMpegName);
    if (reader->open())
        return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;
    return nullptr;
}

juce::AudioFormatWriter* Mpg123AudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                             const juce::StringPairArray&, int)
{
    return nullptr;
}
