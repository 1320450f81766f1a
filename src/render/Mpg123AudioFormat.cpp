#include "render/Mpg123AudioFormat.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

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

/** The stream is decoded in spans of frames, each by the decoder opened
    afresh: it forgets all it decoded before (the synthesis filter's history
    and the turn in which it adds the filter's terms, which moves on with
    every 32 samples it makes), is sent to the span's lead, decodes the lead
    unseen, then the span. A sample's value then depends only on its span,
    never on what was read before it or where a read began; reading straight
    on into the next span starts that one afresh too. A read elsewhere
    decodes from its span's start, half a span on average, so longer spans
    make such reads slower, and shorter ones make reading straight through
    decode more leads (bench/Mp3OpenBench). A span is at least this many
    frames (3 s at 44.1 kHz) and at least spanLeads leads long. */
constexpr int shortestSpanFrames = 128;
constexpr int spanLeads = 8;

/** A layer III frame can take its data from the frames before it (the bit
    reservoir), up to 511 bytes back in MPEG-1 and 255 in MPEG-2 and 2.5, and
    its first samples from the granule before. A span's lead covers that
    reach in the smallest frames the stream may hold (at 32 kbit/s in MPEG-1,
    8 in MPEG-2 and 2.5), with a frame for the granule before and one more
    for the lead's first frame, whose own data the decoder opened afresh
    never has; so the span starts as a decode from the stream's start gives
    it. No more than maxLeadFrames, which only stereo MPEG-2 at its lowest
    rates would ask for. */
constexpr int mpeg1ReservoirBytes = 511, mpeg2ReservoirBytes = 255;
constexpr long mpeg1LowestBitRate = 32000, mpeg2LowestBitRate = 8000;
constexpr int frameHeaderBytes = 4, frameCheckBytes = 2;
constexpr int mpeg1SideInfoBytes[] = { 17, 32 }, mpeg2SideInfoBytes[] = { 9, 17 }; // mono, stereo
constexpr int maxLeadFrames = 48;

/** Layers I and II keep only the synthesis history from frame to frame,
    which one frame fills (libmpg123 decodes at most two before a seek's
    frame there). */
constexpr int olderLayersLeadFrames = 2;

constexpr int outputEncoding = MPG123_ENC_FLOAT_32;

/** Frames a span's lead needs in a stream of this kind. */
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
    return data > 0 ? std::min ((reach + data - 1) / data + 2, maxLeadFrames) : maxLeadFrames;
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

    /** Finds the first frame, reads every frame header (for the length and
        the seek index) and finds where the samples start; false when the
        stream holds nothing this can decode. */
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
        // header or the file's size suggests, without the encoder's delay
        // and padding where its info frame tells them.
        if (mpg123_scan (decoder) != MPG123_OK)
            return false;

        mpg123_frameinfo info {};
        const auto length = (juce::int64) mpg123_length (decoder);
        const auto framesGivingSamples = (juce::int64) mpg123_framelength (decoder);
        frameSamples = mpg123_spf (decoder);
        if (length <= 0 || framesGivingSamples <= 0 || frameSamples <= 0 || mpg123_info (decoder, &info) != MPG123_OK)
            return false;

        fixedRate = rate;
        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = length;

        // The first frame that gives samples, and how many it gives: the
        // encoder's delay is cut from its start.
        off_t first = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        if (mpg123_seek (decoder, 0, SEEK_SET) < 0 || decodeFrame (first, audio, bytes) != MPG123_OK || first < 0)
            return false;

        const auto given = (int) (bytes / frameBytes());
        if (given <= 0 || given > frameSamples)
            return false;

        // From here on the decoder gives every frame whole, the encoder's
        // info frame as one of them, and the cut is made here: with nothing
        // of the file read again when it is opened afresh for a span, a
        // span's start costs no memory. The frames are indexed again as they
        // are now counted.
        lead = leadFramesFor (info, frameSamples, channels);
        spanFrames = std::max (shortestSpanFrames, spanLeads * lead);
        off_t* offsets = nullptr;
        off_t step = 0;
        size_t fill = 0;
        if (mpg123_param (decoder, MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME, 0.0) != MPG123_OK
            || mpg123_param (decoder, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0) != MPG123_OK
            || mpg123_param (decoder, MPG123_PREFRAMES, lead, 0.0) != MPG123_OK
            || ! buffered.setPosition (0)
            || mpg123_open_handle (decoder, &buffered) != MPG123_OK
            || mpg123_scan (decoder) != MPG123_OK
            || mpg123_index (decoder, &offsets, &step, &fill) != MPG123_OK
            || offsets == nullptr || fill == 0 || step <= 0)
            return false;

        // The info frame, when there is one, now comes first.
        const auto infoFrames = (juce::int64) mpg123_framelength (decoder) - framesGivingSamples;
        if (infoFrames < 0 || infoFrames > 1)
            return false;

        samplesCut = (first + infoFrames) * frameSamples + (length > given ? frameSamples - given : 0);
        seekIndex.assign (offsets, offsets + fill);
        seekIndexStep = step;

        // The decoder's own index takes the size it keeps from now on.
        return mpg123_set_index (decoder, seekIndex.data(), seekIndexStep, seekIndex.size()) == MPG123_OK;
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
                const auto outcome = decodeFrameHolding (startSampleInFile);

                if (outcome == Outcome::missing)
                {
                    // A frame the damaged stream lacks reads as silence, and
                    // what follows it as what it holds.
                    const auto count = (int) std::min<juce::int64> (numSamples, endOf (frameOf (startSampleInFile)) - startSampleInFile);
                    clear (dest, numDestChannels, startOffsetInDestBuffer, count);
                    startOffsetInDestBuffer += count;
                    startSampleInFile += count;
                    numSamples -= count;
                    continue;
                }

                if (outcome != Outcome::decoded)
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
        decoded, // the frame holding the sample is at hand
        missing, // the stream goes on after it, but lacks it
        ended,   // the stream ends before it
        failed   // the decoder can't go on
    };

    size_t frameBytes() const noexcept { return sizeof (float) * numChannels; }

    /** The frame whose samples include this one. */
    juce::int64 frameOf (juce::int64 sample) const noexcept { return (sample + samplesCut) / frameSamples; }

    /** The sample after the last one a frame gives. */
    juce::int64 endOf (juce::int64 frame) const noexcept { return (frame + 1) * frameSamples - samplesCut; }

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

        if (holds (sample))
            return Outcome::decoded;

        // The frame gave fewer samples than a frame does: the stream ends in it.
        return lastDecoded == frame ? Outcome::ended : Outcome::missing;
    }

    /** Opens the decoder afresh and sends it to the span's first frame,
        which it decodes its lead before, unseen. */
    bool startSpan (juce::int64 index)
    {
        span = -1;
        frameLength = 0;
        decoding = false;
        const auto first = index * spanFrames;

        // libmpg123 finds the stream's end and goes back to its start itself.
        if (! buffered.setPosition (0)
            || mpg123_open_handle (decoder, &buffered) != MPG123_OK
            || mpg123_set_index (decoder, seekIndex.data(), seekIndexStep, seekIndex.size()) != MPG123_OK
            || mpg123_seek_frame (decoder, (off_t) first, SEEK_SET) < 0)
            return false;

        span = index;
        nextFrame = first;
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

        const auto result = decodeFrame (number, audio, bytes);
        if (result != MPG123_OK)
        {
            decoding = false;
            return result == MPG123_DONE ? Outcome::ended : Outcome::failed;
        }

        if (number < nextFrame)
        {
            decoding = false; // not the frames this reader counted on
            return Outcome::failed;
        }

        nextFrame = number + 1;
        lastDecoded = number;
        frameData = reinterpret_cast<const float*> (audio);
        frameStart = endOf (number) - frameSamples;
        frameLength = (int) std::min<size_t> (bytes / frameBytes(), (size_t) frameSamples);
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

    bool formatIsUnchanged()
    {
        long rate = 0;
        int channels = 0, encoding = 0;
        return mpg123_getformat (decoder, &rate, &channels, &encoding) == MPG123_OK
            && rate == fixedRate && channels == (int) numChannels && encoding == outputEncoding;
    }

    static void clear (float* const* dest, int numDestChannels, int offset, int count)
    {
        for (int c = 0; c < numDestChannels; ++c)
            if (dest[c] != nullptr)
                std::fill_n (dest[c] + offset, count, 0.0f);
    }

    juce::BufferedInputStream buffered;
    mpg123_handle* decoder = nullptr;
    long fixedRate = 0;

    // The stream's frames, counted with the info frame.
    int frameSamples = 0;                // samples each frame gives, per channel
    int lead = 1;                        // frames decoded before a span's first
    int spanFrames = shortestSpanFrames;
    juce::int64 samplesCut = 0;          // the decoder's samples before the first one given
    std::vector<off_t> seekIndex;        // where every seekIndexStep-th frame starts
    off_t seekIndexStep = 1;

    // Where the decoder is.
    bool decoding = false;               // it goes on with nextFrame
    juce::int64 span = -1;               // the span it decodes; -1 when none
    juce::int64 nextFrame = 0;           // the frame it gives next, or a later one
    juce::int64 lastDecoded = -1;        // the frame it gave last

    // The frame last decoded: samples in the decoder's own buffer.
    const float* frameData = nullptr;
    juce::int64 frameStart = 0;          // may lie before the first sample given
    int frameLength = 0;                 // 0 when none is at hand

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
