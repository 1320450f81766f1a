#include "render/Mpg123AudioFormat.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

namespace
{
const char* const mp3FormatName = "MP3 file";

/** Frames decoded per call into the reader's own buffer. */
constexpr int decodeBlockFrames = 4096;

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

/** Reads in a row that decode nothing before a read gives up on the rest. */
constexpr int maxEmptyReads = 4;

constexpr int outputEncoding = MPG123_ENC_FLOAT_32;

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

    /** Finds the first frame and reads every frame header; false when the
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
        // header or the file's size suggests.
        if (mpg123_scan (decoder) != MPG123_OK)
            return false;

        const auto length = (juce::int64) mpg123_length (decoder);
        if (length <= 0 || ! seekTo (0))
            return false;

        fixedRate = rate;
        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = length;
        decoded.allocate ((size_t) (decodeBlockFrames * channels), true);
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
        const auto frameBytes = sizeof (float) * (size_t) channels;

        if (startSampleInFile != position && ! seekTo (startSampleInFile))
        {
            clear (dest, numDestChannels, startOffsetInDestBuffer, numSamples);
            return false;
        }

        int result = MPG123_OK;
        for (int emptyReads = 0; numSamples > 0 && emptyReads < maxEmptyReads;)
        {
            size_t bytes = 0;
            const auto wanted = std::min (numSamples, decodeBlockFrames);
            result = mpg123_read (decoder, decoded.get(), (size_t) wanted * frameBytes, &bytes);
            const auto got = std::min ((int) (bytes / frameBytes), wanted);

            for (int c = 0; c < numDestChannels; ++c)
                if (auto* out = dest[c])
                    for (int i = 0; i < got; ++i)
                        out[startOffsetInDestBuffer + i] = decoded[i * channels + c];

            startOffsetInDestBuffer += got;
            numSamples -= got;
            position += got;
            emptyReads = got > 0 ? 0 : emptyReads + 1;

            if (result == MPG123_NEW_FORMAT && formatIsUnchanged())
                result = MPG123_OK;
            if (result != MPG123_OK)
                break;
        }

        // What the stream did not deliver (it ended early, changed its format
        // or was damaged past recovery) reads as silence.
        if (numSamples > 0)
        {
            clear (dest, numDestChannels, startOffsetInDestBuffer, numSamples);
            position = -1;
        }

        return result == MPG123_OK || result == MPG123_DONE;
    }

private:
    bool seekTo (juce::int64 sample)
    {
        const auto reached = (juce::int64) mpg123_seek (decoder, (off_t) sample, SEEK_SET);
        position = reached == sample ? sample : -1;
        return position == sample;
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
    juce::int64 position = -1; // the sample the decoder delivers next; -1 when unknown
    juce::HeapBlock<float> decoded;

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
