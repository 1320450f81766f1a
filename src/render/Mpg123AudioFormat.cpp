#include "render/Mpg123AudioFormat.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <numeric>

namespace
{
const char* const mp3FormatName = "MP3 file";

/** Entries of the seek index. A longer file indexes every second frame,
    every fourth and so on, so the index never grows; a seek then reads at
    most that many frame headers forward from the nearest entry. */
constexpr long seekIndexEntries = 1000;

/** Bytes of junk searched for the next frame before the stream is taken to
    end there. */
constexpr long resyncLimitBytes = 1024;

/** The decoder reads the file through a buffer of this size: reading every
    frame header for the length costs one read of the file, not a read per
    frame. */
constexpr int inputBufferBytes = 65536;

/** The stream is decoded in spans of frames, each from the same start: the
    decoder emptied before the span's lead, the lead decoded, then the span.
    A sample's value then depends only on its span, never on what was read
    before it or where a read began; reading straight on into the next span
    starts that one afresh too. A read elsewhere decodes from its span's
    start, half a span on average, so longer spans make such reads slower,
    and shorter ones make reading straight through decode more leads. Timed
    on an hour of mono speech against libmpg123 alone (bench/Mp3OpenBench),
    spans of 32, 64, 128 and 256 frames read it straight through in 1.26,
    1.18, 1.14 and 1.12 times its time, and in 5 s sections as the export's
    check does in 1.38, 1.36, 1.32 and 1.29 times, while a read at a random
    place takes 0.6, 0.8 and 1.3 ms from 64 frames on. A span is at least
    this many frames (3 s at 44.1 kHz) and at least spanLeads leads long. */
constexpr int shortestSpanFrames = 128;
constexpr int spanLeads = 8;

/** A layer III frame can take its data from the frames before it (the bit
    reservoir), up to 511 bytes back in MPEG-1 and 255 in MPEG-2 and 2.5, and
    its first samples from the granule before. A span's lead covers that
    reach in the smallest frames the stream may hold (at 32 kbit/s in MPEG-1,
    8 in MPEG-2 and 2.5), so that the span starts as a decode from the
    stream's start gives it; no more than maxLeadFrames, which only stereo
    MPEG-2 at its lowest rates would ask for. */
constexpr int mpeg1ReservoirBytes = 511, mpeg2ReservoirBytes = 255;
constexpr long mpeg1LowestBitRate = 32000, mpeg2LowestBitRate = 8000;
constexpr int frameHeaderBytes = 4, frameCheckBytes = 2;
constexpr int mpeg1SideInfoBytes[] = { 17, 32 }, mpeg2SideInfoBytes[] = { 9, 17 }; // mono, stereo
constexpr int maxLeadFrames = 48;

/** Layers I and II keep only the synthesis history from frame to frame,
    which one frame fills. */
constexpr int olderLayersLeadFrames = 4;

/** libmpg123 synthesises 32 samples at a time from the last 16 such blocks,
    and the order in which it adds their terms turns with every block. A
    seek empties the history but leaves the turn, so the last bits of every
    sample depend on how many blocks were synthesised before: each span is
    started at the turn a decode that never stopped would be at. */
constexpr int synthesisBlockSamples = 32;
constexpr int synthesisTurnBlocks = 16;

/** Samples of a layer III granule, which the decoder synthesises whole or
    not at all. */
constexpr int granuleSamples = 576;

constexpr int outputEncoding = MPG123_ENC_FLOAT_32;

/** Frames a span's lead needs in a stream of this kind (before it is made a
    whole number of synthesis turns). */
int leadFramesFor (const mpg123_frameinfo& info, int frameSamples, int channels)
{
    if (info.layer != 3)
        return olderLayersLeadFrames;

    const bool mpeg1 = info.version == MPG123_1_0;
    const auto lowestBitRate = mpeg1 ? mpeg1LowestBitRate : mpeg2LowestBitRate;
    const auto smallestFrame = (int) (frameSamples / 8 * lowestBitRate / std::max (1L, info.rate));
    const auto sideInfo = (mpeg1 ? mpeg1SideInfoBytes : mpeg2SideInfoBytes)[channels == 1 ? 0 : 1];
    const auto data = smallestFrame - frameHeaderBytes - frameCheckBytes - sideInfo;
    const auto reach = mpeg1 ? mpeg1ReservoirBytes : mpeg2ReservoirBytes;
    return data > 0 ? std::min ((reach + data - 1) / data + 1, maxLeadFrames) : maxLeadFrames;
}

//==============================================================================
// The decoder's input: POSIX-like read and seek on a framework stream.
mpg123_ssize_t readFromStream (void* handle, void* buffer, size_t bytes)
{
    auto* stream = static_cast<juce::InputStream*> (handle);
    const auto wanted = (int) std::min<size_t> (bytes, (size_t) std::numeric_limits<int>::max());
    return (mpg123_ssize_t) std::max (stream->read (buffer, wanted), 0);
}

off_t seekInStream (void* handle, off_t offset, int whence)
{
    auto* stream = static_cast<juce::InputStream*> (handle);

    juce::int64 base = 0;
    if (whence == SEEK_CUR)
        base = stream->getPosition();
    else if (whence == SEEK_END)
        base = stream->getTotalLength();
    else if (whence != SEEK_SET)
        return -1;

    // A position before the start, or past what a position can hold, is refused.
    constexpr auto largest = std::numeric_limits<juce::int64>::max();
    const auto step = (juce::int64) offset;
    if (base < 0 || (step > 0 && base > largest - step) || base + step < 0)
        return -1;

    if (! stream->setPosition (base + step))
        return -1;

    return (off_t) stream->getPosition();
}

/** Lets the decoder choose the stream's own rate and channel count, always
    as 32-bit float. */
bool allowFloatAtEveryRate (mpg123_handle* decoder)
{
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates (&rates, &count);

    if (mpg123_format_none (decoder) != MPG123_OK)
        return false;

    for (size_t i = 0; i < count; ++i)
        if (mpg123_format (decoder, rates[i], MPG123_MONO | MPG123_STEREO, outputEncoding) != MPG123_OK)
            return false;

    return true;
}

//==============================================================================
class Mpg123Reader final : public juce::AudioFormatReader
{
public:
    explicit Mpg123Reader (juce::InputStream* stream)
        : juce::AudioFormatReader (stream, mp3FormatName), buffered (*stream, inputBufferBytes)
    {
    }

    ~Mpg123Reader() override
    {
        if (decoder != nullptr)
            mpg123_delete (decoder);
    }

    /** Finds the first frame, reads every frame header and finds where the
        samples start; false when the stream holds nothing this can decode. */
    bool open()
    {
        decoder = mpg123_new (nullptr, nullptr);
        if (decoder == nullptr)
            return false;

        // Tags are skipped unread, nothing is resampled, and the stream ends
        // where its format would change.
        constexpr long flags = MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2 | MPG123_NO_FRANKENSTEIN;
        if (mpg123_param (decoder, MPG123_ADD_FLAGS, flags, 0.0) != MPG123_OK
            || mpg123_param (decoder, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0) != MPG123_OK
            || mpg123_param (decoder, MPG123_INDEX_SIZE, seekIndexEntries, 0.0) != MPG123_OK
            || mpg123_param (decoder, MPG123_RESYNC_LIMIT, resyncLimitBytes, 0.0) != MPG123_OK
            || mpg123_replace_reader_handle (decoder, readFromStream, seekInStream, nullptr) != MPG123_OK
            || ! allowFloatAtEveryRate (decoder)
            || mpg123_open_handle (decoder, &buffered) != MPG123_OK)
            return false;

        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat (decoder, &rate, &channels, &encoding) != MPG123_OK
            || rate <= 0 || (channels != 1 && channels != 2) || encoding != outputEncoding)
            return false;

        // From here on the first frame's format is the only one.
        if (mpg123_format_none (decoder) != MPG123_OK
            || mpg123_format (decoder, rate, channels, outputEncoding) != MPG123_OK)
            return false;

        // The length from the frames that are really there, not from what a
        // header or the file's size suggests.
        if (mpg123_scan (decoder) != MPG123_OK)
            return false;

        mpg123_frameinfo info {};
        const auto length = (juce::int64) mpg123_length (decoder);
        frameSamples = mpg123_spf (decoder);
        if (length <= 0 || mpg123_info (decoder, &info) != MPG123_OK
            || frameSamples <= 0 || frameSamples % synthesisBlockSamples != 0)
            return false;

        fixedRate = rate;
        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = length;

        // The lead a whole number of synthesis turns, so that reading
        // straight through starts every span at the turn it needs.
        blocksPerFrame = frameSamples / synthesisBlockSamples;
        const auto turnFrames = synthesisTurnBlocks / std::gcd (blocksPerFrame, synthesisTurnBlocks);
        lead = (leadFramesFor (info, frameSamples, channels) + turnFrames - 1) / turnFrames * turnFrames;
        spanFrames = std::max (shortestSpanFrames, spanLeads * lead);
        if (info.layer == 3)
        {
            granules = std::max (1, frameSamples / granuleSamples);
            granuleReport = std::make_unique<mpg123_moreinfo>();
            if (mpg123_set_moreinfo (decoder, granuleReport.get()) != MPG123_OK)
                return false;
        }

        // The first frame that gives samples, and how many it gives: the
        // encoder's delay is cut from its start.
        off_t first = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        markGranulesUnsynthesised();
        if (mpg123_param (decoder, MPG123_PREFRAMES, lead, 0.0) != MPG123_OK
            || mpg123_seek_frame (decoder, 0, SEEK_SET) < 0
            || decodeFrame (first, audio, bytes) != MPG123_OK || first < 0)
            return false;

        const auto given = (int) (bytes / frameBytes());
        if (given <= 0 || given > frameSamples)
            return false;

        firstFrame = first;
        samplesCut = firstFrame * frameSamples + (length > given ? frameSamples - given : 0);
        decoderAt = firstFrame;
        // The frames before it were decoded unseen; counted, so that the
        // spans take the turn a decode from the start takes.
        blocksSynthesised = (firstFrame - std::max<juce::int64> (0, firstFrame - lead)) * blocksPerFrame
                          + synthesisedBlocks();
        return true;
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
            if (! holds (startSampleInFile))
            {
                if (const auto outcome = decodeFrameHolding (startSampleInFile); outcome != Outcome::decoded)
                {
                    // What the stream did not deliver (it ended early, changed
                    // its format or was damaged past recovery) reads as silence.
                    clear (dest, numDestChannels, startOffsetInDestBuffer, numSamples);
                    return outcome == Outcome::ended;
                }
            }

            const auto offset = (int) (startSampleInFile - frameStart);
            const auto count = std::min (numSamples, frameLength - offset);
            const float* from = frameData + offset * channels;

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
    enum class Outcome
    {
        decoded,
        ended,
        failed
    };

    size_t frameBytes() const noexcept { return sizeof (float) * numChannels; }

    /** The frame whose samples include this one. */
    juce::int64 frameOf (juce::int64 sample) const noexcept { return (sample + samplesCut) / frameSamples; }

    /** The first sample a frame gives. */
    juce::int64 startOf (juce::int64 frame) const noexcept
    {
        return std::max<juce::int64> (0, frame * frameSamples - samplesCut);
    }

    /** True when the frame last decoded is still at hand and holds this sample. */
    bool holds (juce::int64 sample) const noexcept
    {
        return frameLength > 0 && sample >= frameStart && sample < frameStart + frameLength;
    }

    /** Decodes up to the frame holding the sample: on from the frame last
        decoded when it lies before it in the same span, otherwise from the
        start of its span. */
    Outcome decodeFrameHolding (juce::int64 sample)
    {
        const auto frame = frameOf (sample);
        const auto wanted = frame / spanFrames;
        if ((! decoding || span != wanted || nextFrame > frame) && ! startSpan (wanted))
            return Outcome::failed;

        while (nextFrame <= frame)
            if (const auto outcome = decodeNextFrame(); outcome != Outcome::decoded)
                return outcome;

        // The frame gave fewer samples than it should: the stream ends before this one.
        return holds (sample) ? Outcome::decoded : Outcome::ended;
    }

    /** Empties the decoder and sets it to give the span's lead and then the
        span, from the same state whatever it decoded before. */
    bool startSpan (juce::int64 index)
    {
        const auto first = index * spanFrames;
        const auto fromStart = first - lead <= firstFrame;
        const auto leadStart = fromStart ? std::max<juce::int64> (0, firstFrame - lead) : first - lead;

        turnSynthesisFor (leadStart);
        if (! (fromStart ? seekToStart() : seekToLead (leadStart)))
            return false;

        span = index;
        spanFirst = std::max (first, firstFrame);
        return true;
    }

    /** Decodes frames until the synthesis has taken the turn that a decode
        from the stream's start would have taken on reaching `frame`. */
    void turnSynthesisFor (juce::int64 frame)
    {
        const auto wanted = positiveModulo ((frame - firstFrame) * blocksPerFrame, synthesisTurnBlocks);
        for (int frames = 0, restarts = 0; positiveModulo (blocksSynthesised, synthesisTurnBlocks) != wanted; ++frames)
        {
            if (frames < maxTurningFrames && decoding && decodeNextFrame() == Outcome::decoded)
                continue;

            // The stream has ended, or its frames keep failing: frames from
            // its start serve as well.
            if (++restarts > maxTurningRestarts || ! seekToStart())
                return;
            frames = 0;
        }
    }

    /** Empties the decoder and sets it to give the first frame that gives
        samples next; the frames before it are decoded unseen. */
    bool seekToStart()
    {
        return seekTo (0, lead, std::max<juce::int64> (0, firstFrame - lead), firstFrame, false);
    }

    /** Empties the decoder and sets it to give this frame next, with nothing
        of the stream before it decoded. */
    bool seekToLead (juce::int64 frame)
    {
        // Sent to the frame with a lead of one, libmpg123 reads the frame
        // before it; the first decode then passes that one over undecoded
        // (mpg123_framebyframe_next), so every frame it decodes is seen.
        return seekTo (frame, 1, frame - 1, frame, true);
    }

    /** mpg123_seek_frame to `target`, after which libmpg123 has read frame
        `from` and gives `first` next, decoding the frames between unseen
        unless `passOver`. */
    bool seekTo (juce::int64 target, int preframes, juce::int64 from, juce::int64 first, bool passOver)
    {
        span = -1;
        frameLength = 0;
        decoding = false;

        // At the frame before `from` or any from there up to `first`,
        // libmpg123 would go on decoding from where it is instead of
        // emptying itself: it is sent past `first` before.
        if (decoderAt >= from - 1 && decoderAt < first)
        {
            if (mpg123_param (decoder, MPG123_PREFRAMES, 1, 0.0) != MPG123_OK
                || mpg123_seek_frame (decoder, (off_t) (first + 2), SEEK_SET) < 0)
                return false;
            decoderAt = first + 1;
        }

        if (mpg123_param (decoder, MPG123_PREFRAMES, preframes, 0.0) != MPG123_OK
            || mpg123_seek_frame (decoder, (off_t) target, SEEK_SET) < 0)
            return false;

        decoderAt = from;
        nextFrame = first;
        unseenFrames = passOver ? 0 : first - from;
        passOverFirst = passOver;
        decoding = true;
        return true;
    }

    /** Decodes the next frame and keeps its samples at hand. */
    Outcome decodeNextFrame()
    {
        off_t number = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        frameLength = 0;
        markGranulesUnsynthesised();

        const auto result = passOverFirst ? decodeFrameAfterPassingOver (number, audio, bytes)
                                          : decodeFrame (number, audio, bytes);
        passOverFirst = false;
        if (result != MPG123_OK)
        {
            decoding = false;
            return result == MPG123_DONE ? Outcome::ended : Outcome::failed;
        }

        blocksSynthesised += unseenFrames * blocksPerFrame + synthesisedBlocks();
        unseenFrames = 0;
        decoderAt = number;

        const auto given = (int) (bytes / frameBytes());
        if (number != nextFrame || given > startOf (number + 1) - startOf (number))
        {
            decoding = false; // not the frames this reader counted on
            return Outcome::failed;
        }

        // A frame of the lead is decoded only for the frames after it.
        nextFrame = number + 1;
        frameData = reinterpret_cast<const float*> (audio);
        frameStart = startOf (number);
        frameLength = number >= spanFirst ? given : 0;
        return Outcome::decoded;
    }

    /** mpg123_decode_frame, going past a notice of a format that is still
        the stream's first. */
    int decodeFrame (off_t& number, unsigned char*& audio, size_t& bytes)
    {
        for (;;)
        {
            const auto result = mpg123_decode_frame (decoder, &number, &audio, &bytes);
            if (result != MPG123_NEW_FORMAT || ! formatIsUnchanged())
                return result;
        }
    }

    /** Reads on past the frame libmpg123 was left at, undecoded, and decodes the next. */
    int decodeFrameAfterPassingOver (off_t& number, unsigned char*& audio, size_t& bytes)
    {
        const auto result = mpg123_framebyframe_next (decoder);
        if (result != MPG123_OK && (result != MPG123_NEW_FORMAT || ! formatIsUnchanged()))
            return result;
        return mpg123_framebyframe_decode (decoder, &number, &audio, &bytes);
    }

    /** Before a layer III frame is decoded: libmpg123 reports each granule
        it goes on to synthesise; a damaged one, or one whose data lay before
        the decoder was emptied, it may give up on before. */
    void markGranulesUnsynthesised() noexcept
    {
        if (granuleReport != nullptr)
            for (auto& granule : granuleReport->mainbits)
                granule[0] = unreported;
    }

    /** Blocks the frame just decoded synthesised. */
    int synthesisedBlocks() const noexcept
    {
        if (granuleReport == nullptr)
            return blocksPerFrame;

        int synthesised = 0;
        for (int g = 0; g < std::min (granules, 2); ++g)
            synthesised += granuleReport->mainbits[g][0] != unreported ? 1 : 0;
        return synthesised * (granuleSamples / synthesisBlockSamples);
    }

    bool formatIsUnchanged()
    {
        long rate = 0;
        int channels = 0, encoding = 0;
        return mpg123_getformat (decoder, &rate, &channels, &encoding) == MPG123_OK
            && rate == fixedRate && channels == (int) numChannels && encoding == outputEncoding;
    }

    static juce::int64 positiveModulo (juce::int64 value, juce::int64 divisor) noexcept
    {
        return ((value % divisor) + divisor) % divisor;
    }

    static void clear (float* const* dest, int numDestChannels, int offset, int count)
    {
        for (int c = 0; c < numDestChannels; ++c)
            if (dest[c] != nullptr)
                std::fill_n (dest[c] + offset, count, 0.0f);
    }

    /** A granule's report before libmpg123 writes it (it writes a length in bits). */
    static constexpr int unreported = -1;

    /** Frames decoded, and decodes from the stream's start, in search of the
        turn before a span is given up on (only a damaged stream gets there). */
    static constexpr int maxTurningFrames = 2 * synthesisTurnBlocks;
    static constexpr int maxTurningRestarts = 2;

    juce::BufferedInputStream buffered;
    mpg123_handle* decoder = nullptr;
    std::unique_ptr<mpg123_moreinfo> granuleReport; // layer III only
    long fixedRate = 0;

    // The stream's frames.
    int frameSamples = 0;           // samples each frame gives, per channel
    int blocksPerFrame = 1;         // synthesis blocks of a whole frame
    int granules = 0;               // layer III granules of a frame
    int lead = 1;                   // frames decoded before a span's first
    int spanFrames = shortestSpanFrames;
    juce::int64 firstFrame = 0;     // the first frame that gives samples
    juce::int64 samplesCut = 0;     // the encoder's delay: samples before the first one given

    // Where the decoder is.
    bool decoding = false;          // it goes on with nextFrame
    bool passOverFirst = false;     // its next decode passes the frame it was left at over
    juce::int64 span = -1;          // the span it decodes; -1 when none
    juce::int64 spanFirst = 0;      // the span's first frame that gives samples
    juce::int64 nextFrame = 0;      // the frame it gives next
    juce::int64 unseenFrames = 0;   // frames it decodes unseen before giving nextFrame
    juce::int64 decoderAt = -1;     // the frame it read last, as libmpg123 counts its place
    juce::int64 blocksSynthesised = 0; // since the reader was opened, the first frame's lead included

    // The frame last decoded: samples in the decoder's own buffer.
    const float* frameData = nullptr;
    juce::int64 frameStart = 0;
    int frameLength = 0;            // 0 when none is at hand

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Mpg123Reader)
};
} // namespace

//==============================================================================
Mpg123AudioFormat::Mpg123AudioFormat()
    : juce::AudioFormat (mp3FormatName, ".mp3")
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
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<Mpg123Reader> (sourceStream);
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
