#include "render/RecordingReader.h"

#include "storage/RegularFile.h"
#include "render/ChunkHidingStream.h"
#include "render/HeaderSizeCheck.h"
#include "render/Mpg123AudioFormat.h"
#include "render/RecordingContent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace
{
bool isOneOf (unsigned int value, std::initializer_list<unsigned int> values) noexcept
{
    return std::find (values.begin(), values.end(), value) != values.end();
}

void clearFrames (float* const* channels, std::int32_t numChannels, std::int32_t from, std::int32_t count) noexcept
{
    if (count <= 0)
        return;
    for (std::int32_t c = 0; c < numChannels; ++c)
        if (channels[c] != nullptr)
            std::memset (channels[c] + from, 0, sizeof (float) * (size_t) count);
}

/** The registered format of this type, or null. */
template <typename Format>
Format* registered (juce::AudioFormatManager& formats)
{
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        if (auto* format = dynamic_cast<Format*> (formats.getKnownFormat (i)))
            return format;
    return nullptr;
}

/** The formats to try on a file, in turn: the one of what it holds when
    its start names one (whatever its extension), otherwise those its
    extension names and then the MP3 reader, whose frames may follow a tag,
    zeros or junk under any name. */
std::vector<juce::AudioFormat*> formatsToTry (juce::AudioFormatManager& formats, const juce::File& file, RecordingContent::Kind held)
{
    using Kind = RecordingContent::Kind;
    switch (held)
    {
        case Kind::wav: return { registered<juce::WavAudioFormat> (formats) };
        case Kind::aiff: return { registered<juce::AiffAudioFormat> (formats) };
        case Kind::flac: return { registered<juce::FlacAudioFormat> (formats) };
        case Kind::oggVorbis: return { registered<juce::OggVorbisAudioFormat> (formats) };
        case Kind::mpegProgramStream:
        case Kind::notAudio: return {};
        case Kind::unknown: break;
    }

    std::vector<juce::AudioFormat*> named;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        if (formats.getKnownFormat (i)->canHandleFile (file))
            named.push_back (formats.getKnownFormat (i));

    auto* mp3 = registered<Mpg123AudioFormat> (formats);
    if (std::find (named.begin(), named.end(), mp3) == named.end())
        named.push_back (mp3);
    return named;
}

/** WAV format tags of MPEG audio: layers I and II, and layer III. */
constexpr std::uint16_t wavMpegTag = 0x50, wavMp3Tag = 0x55;
} // namespace

std::unique_ptr<juce::AudioFormatReader> openRecordingFile (juce::AudioFormatManager& formats, const juce::File& file)
{
    if (! isRegularFile (file))
        return {};

    return openRecordingStream (formats, file, file.createInputStream());
}

std::unique_ptr<juce::AudioFormatReader> openRecordingStream (juce::AudioFormatManager& formats, const juce::File& file,
                                                              std::unique_ptr<juce::InputStream> input)
{
    if (input == nullptr)
        return {};

    // What the file plainly is comes first: a picture or a program is
    // refused before any reader looks for sound in it.
    const auto content = recordingContentOf (*input);
    if (content.isRefused())
        return {};

    // A container behind tags in front of it is read from where it begins.
    if (content.start > 0)
        input = std::make_unique<juce::SubregionStream> (input.release(), content.start, -1, true);

    // The framework's readers add up the sizes a header declares unchecked:
    // sizes that cannot be true are refused before one sees them, and the
    // metadata chunks they would read by counts of their own are hidden.
    const auto fileBytes = input->getTotalLength();
    auto walk = walkHeader (*input, fileBytes);
    if (! walk.sizesCanBeTrue)
        return {};

    std::unique_ptr<juce::InputStream> shown;
    ChunkHidingStream* hiding = nullptr;
    std::vector<juce::AudioFormat*> candidates;
    auto* mp3 = registered<Mpg123AudioFormat> (formats);
    auto namedAsMpegAudio = mp3 != nullptr && mp3->canHandleFile (file);
    if (content.kind == RecordingContent::Kind::wav && walk.wavDataStart >= 0
        && (walk.wavFormatTag == wavMpegTag || walk.wavFormatTag == wavMp3Tag))
    {
        // MPEG audio in a WAV file: its data chunk holds the stream, read
        // as an MP3 file of those bytes alone.
        const auto dataBytes = std::min<std::uint64_t> (walk.wavDataBytes, (std::uint64_t) (fileBytes - walk.wavDataStart));
        shown = std::make_unique<juce::SubregionStream> (input.release(), walk.wavDataStart, (juce::int64) dataBytes, true);
        candidates = { mp3 };
        namedAsMpegAudio = true;
    }
    else
    {
        auto view = std::make_unique<ChunkHidingStream> (std::move (input), std::move (walk.hiddenChunks));
        hiding = view.get();
        shown = std::move (view);
        candidates = formatsToTry (formats, file, content.kind);
    }

    // A file is read as what it holds: the formats to try, in turn, each
    // from the start. The MP3 reader is told whether the file is named as
    // MPEG audio (or its container says so): otherwise a stream needs a
    // few frames in a row to open.
    std::unique_ptr<juce::AudioFormatReader> reader;
    for (auto* format : candidates)
    {
        if (format == nullptr || reader != nullptr)
            continue;

        shown->setPosition (0);
        if (auto* opened = format == mp3 ? mp3->createReaderFor (shown.get(), false, namedAsMpegAudio)
                                         : format->createReaderFor (shown.get(), false))
        {
            shown.release(); // the reader owns it now
            reader.reset (opened);
        }
    }

    if (reader == nullptr || reader->numChannels == 0)
        return {};

    // Computed from the two 32-bit header values in 64 bits, where their
    // product cannot overflow.
    const auto frameBits = (std::uint64_t) reader->numChannels * (std::uint64_t) reader->bitsPerSample;
    if (frameBits > (std::uint64_t) widestFrameBytes * 8)
        return {};

    // The rest concerns the formats whose frames lie uncompressed in the
    // file: their readers divide by the frame's width in bytes and convert
    // only samples of whole bytes.
    static const auto wavName = juce::WavAudioFormat().getFormatName();
    static const auto aiffName = juce::AiffAudioFormat().getFormatName();
    if (hiding == nullptr || (reader->getFormatName() != wavName && reader->getFormatName() != aiffName))
        return reader;

    if (! isOneOf (reader->bitsPerSample, { 8u, 16u, 24u, 32u }))
        return {};

    // Only a header that claims more than the file's size is looked into.
    const auto frameBytes = (juce::int64) frameBits / 8;
    if (reader->lengthInSamples <= fileBytes / frameBytes)
        return reader;

    // The reader seeks to where it takes its first frame to lie: the frames
    // the file holds from there on are what it is read as.
    int firstSample = 0;
    int* const firstFrame[] = { &firstSample };
    reader->readSamples (firstFrame, 1, 0, 0, 1);
    const auto samplesStart = hiding->getLastSeek();
    reader->lengthInSamples = samplesStart >= 0 && samplesStart <= fileBytes
                                  ? std::min (reader->lengthInSamples, (fileBytes - samplesStart) / frameBytes)
                                  : 0;
    return reader;
}

void zeroNonFinite (float* samples, std::int32_t count) noexcept
{
    // Tested on the bits (all exponent bits set: an infinity or a NaN), so
    // that the compiler can do many samples at a time.
    constexpr std::uint32_t exponentBits = 0x7f800000u;
    for (std::int32_t i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof bits);
        bits = (bits & exponentBits) == exponentBits ? 0u : bits;
        std::memcpy (samples + i, &bits, sizeof bits);
    }
}

void readRecordingBlock (juce::AudioFormatReader& reader, std::int64_t start, std::int32_t frameCount,
                         float* const* channels, std::int32_t numChannels)
{
    if (frameCount <= 0 || numChannels <= 0)
        return;

    const auto length = std::max<std::int64_t> (reader.lengthInSamples, 0);

    // Only [0, length) is asked of the file; everything around it is silence.
    const auto first = std::clamp<std::int64_t> (start, 0, length);
    const auto last = std::clamp<std::int64_t> (start + frameCount, first, length);
    const auto lead = (std::int32_t) (first - start);
    const auto count = (std::int32_t) (last - first);
    const auto fileChannels = std::min<std::int32_t> (numChannels, (std::int32_t) reader.numChannels);

    if (count > 0 && fileChannels > 0)
    {
        // The file's frames are read to the front of the buffers and moved
        // behind the silent lead, so no table of offset pointers is needed.
        if (! reader.read (channels, fileChannels, first, count))
            clearFrames (channels, fileChannels, 0, count);

        for (std::int32_t c = 0; c < fileChannels; ++c)
        {
            if (channels[c] == nullptr)
                continue;
            zeroNonFinite (channels[c], count);
            if (lead > 0)
                std::memmove (channels[c] + lead, channels[c], sizeof (float) * (size_t) count);
        }
    }
    else
    {
        clearFrames (channels, numChannels, 0, frameCount);
        return;
    }

    clearFrames (channels, fileChannels, 0, lead);
    clearFrames (channels, fileChannels, lead + count, frameCount - lead - count);
    clearFrames (channels + fileChannels, numChannels - fileChannels, 0, frameCount);
}

RecordingReader::RecordingReader (std::unique_ptr<juce::AudioFormatReader> formatReader)
    : reader (std::move (formatReader))
{
}

void RecordingReader::operator() (std::int64_t start, std::int32_t frameCount,
                                  float* const* channels, std::int32_t numChannels) const
{
    if (reader != nullptr)
    {
        readRecordingBlock (*reader, start, frameCount, channels, numChannels);
        return;
    }

    clearFrames (channels, numChannels, 0, frameCount);
}

double RecordingReader::getSampleRate() const noexcept
{
    return reader != nullptr ? reader->sampleRate : 0.0;
}

std::int32_t RecordingReader::getNumChannels() const noexcept
{
    return reader != nullptr ? (std::int32_t) reader->numChannels : 0;
}

std::int64_t RecordingReader::getLength() const noexcept
{
    return reader != nullptr ? std::max<std::int64_t> (reader->lengthInSamples, 0) : 0;
}
