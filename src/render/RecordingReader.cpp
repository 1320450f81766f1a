#include "render/RecordingReader.h"

#include "model/RegularFile.h"
#include "render/HeaderSizeCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
void clearFrames (float* const* channels, std::int32_t numChannels, std::int32_t from, std::int32_t count) noexcept
{
    if (count <= 0)
        return;
    for (std::int32_t c = 0; c < numChannels; ++c)
        if (channels[c] != nullptr)
            std::memset (channels[c] + from, 0, sizeof (float) * (size_t) count);
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> openRecordingFile (juce::AudioFormatManager& formats, const juce::File& file)
{
    if (! isRegularFile (file))
        return {};

    // The framework's readers add up the sizes a header declares unchecked:
    // sizes that cannot be true are refused before one sees them.
    if (const auto header = file.createInputStream(); header == nullptr || ! headerSizesCanBeTrue (*header, file.getSize()))
        return {};

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};

    const auto frameBytes = (juce::int64) reader->numChannels * (juce::int64) reader->bitsPerSample / 8;
    if (frameBytes > widestFrameBytes)
        return {};

    // Only a header that claims more than the file's size is looked into.
    const auto fileBytes = file.getSize();
    if (frameBytes <= 0 || reader->lengthInSamples <= fileBytes / frameBytes)
        return reader;

    juce::AudioFormat* format = nullptr;
    for (int i = 0; i < formats.getNumKnownFormats() && format == nullptr; ++i)
        if (formats.getKnownFormat (i)->getFormatName() == reader->getFormatName())
            format = formats.getKnownFormat (i);

    // Mapping the declared samples maps only the part of them that the file
    // holds, which tells where the sample data ends. At most one frame more
    // than the file's size is asked for, so no position can overflow.
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (
        format != nullptr ? format->createMemoryMappedReader (file) : nullptr);

    if (mapped != nullptr)
    {
        const auto asked = std::min (reader->lengthInSamples, fileBytes / frameBytes + 1);
        reader->lengthInSamples = mapped->mapSectionOfFile ({ 0, asked }) ? mapped->getMappedSection().getEnd() : 0;
    }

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
