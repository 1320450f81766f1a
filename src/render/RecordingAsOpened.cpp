#include "render/RecordingAsOpened.h"

#include "model/DisplayText.h"
#include "render/RecordingReader.h"
#include "storage/FileIdentity.h"
#include "storage/StoredPath.h"

namespace
{
/**
    Reads through another reader and notes, to the reader's own
    ReadFailure, the first sample of the block whose reading met a failed
    read: the bytes alone don't tell where in a compressed recording they
    were.
*/
class WatchedReader final : public juce::AudioFormatReader
{
public:
    WatchedReader (std::unique_ptr<juce::AudioFormatReader> reader, ReadFailure& notes)
        : juce::AudioFormatReader (nullptr, reader->getFormatName()), source (std::move (reader)), failure (notes)
    {
        sampleRate = source->sampleRate;
        bitsPerSample = source->bitsPerSample;
        lengthInSamples = source->lengthInSamples;
        numChannels = source->numChannels;
        usesFloatingPointData = source->usesFloatingPointData;
        metadataValues = source->metadataValues;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        const bool failedBefore = failure.happened();
        const bool read = source->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
        if (! failedBefore && failure.happened())
            failure.noteSample (startSampleInFile);
        return read;
    }

private:
    std::unique_ptr<juce::AudioFormatReader> source;
    ReadFailure& failure;
};
} // namespace

RecordingAsOpened::RecordingAsOpened (juce::AudioFormatManager& formatManager, const juce::File& name,
                                      std::shared_ptr<const OpenedFile> openedFile)
    : formats (formatManager), opened (std::move (openedFile)), file (name)
{
}

RecordingAsOpened::RecordingAsOpened (juce::AudioFormatManager& formatManager, const juce::File& recording)
    : RecordingAsOpened (formatManager, recording, OpenedFile::open (recording))
{
}

bool RecordingAsOpened::isAt (const juce::File& target) const
{
    return refersToSameFile (file, target) || (opened != nullptr && opened->isAt (target));
}

std::unique_ptr<juce::AudioFormatReader> RecordingAsOpened::openReader()
{
    if (opened == nullptr)
        return {};

    ReadFailure* notes = nullptr;
    {
        const std::lock_guard<std::mutex> hold (lock);
        notes = &failures.emplace_back();
    }

    auto reader = openRecordingStream (formats, file, opened->createStream (*notes));
    if (reader == nullptr || notes->happened())
        return {};

    {
        const std::lock_guard<std::mutex> hold (lock);
        sampleRate = reader->sampleRate;
    }
    return std::make_unique<WatchedReader> (std::move (reader), *notes);
}

bool RecordingAsOpened::readFailed() const
{
    const std::lock_guard<std::mutex> hold (lock);
    for (const auto& each : failures)
        if (each.happened())
            return true;
    return false;
}

RecordingAsOpened::Problem RecordingAsOpened::problem() const
{
    if (opened == nullptr)
        return Problem::notOpened;

    // A file cut short or pulled out from under a read fails the read too:
    // what the system says of the file itself comes first.
    const auto now = opened->stateNow();
    if (now.size >= 0 && now != opened->stateWhenOpened())
        return Problem::changed;
    if (readFailed())
        return Problem::unreadable;
    if (now.size < 0)
        return Problem::gone;
    return Problem::none;
}

juce::String RecordingAsOpened::unreadableText() const
{
    const ReadFailure* first = nullptr;
    double rate = 0.0;
    {
        const std::lock_guard<std::mutex> hold (lock);
        for (const auto& each : failures)
            if (each.happened() && (first == nullptr || (first->sample() < 0 && each.sample() >= 0)))
                first = &each;
        rate = sampleRate;
    }

    juce::String text;
    text << "part of " << readableFileName (file) << " couldn't be read";
    if (first != nullptr)
    {
        // The start of the block being read: the failed bytes lie in the
        // block from there on.
        text << " (" << first->reason() << ")";
        if (first->sample() >= 0 && rate > 0.0)
            text << " near " << formatDuration ((double) first->sample() / rate) << " in the recording";
    }
    return text;
}

juce::String RecordingAsOpened::exportFailure() const
{
    const auto name = readableFileName (file);
    switch (problem())
    {
        case Problem::none: return {};
        case Problem::notOpened: return "Couldn't read " + storePath (file.getFullPathName()).text;
        case Problem::changed: return name + " changed on disk after it was opened. Open it again to export it; nothing was saved.";
        case Problem::gone: return name + " can't be reached any more; nothing was saved.";
        case Problem::unreadable:
        {
            auto text = unreadableText();
            return text.substring (0, 1).toUpperCase() + text.substring (1) + "; nothing was saved.";
        }
    }
    return {};
}

juce::String RecordingAsOpened::checkFailure() const
{
    const auto name = readableFileName (file);
    switch (problem())
    {
        case Problem::none: return {};
        case Problem::notOpened: return "Check failed: couldn't read the recording " + name + ".";
        case Problem::changed: return "Check failed: " + name + " changed on disk after it was opened.";
        case Problem::gone: return "Check failed: " + name + " can't be reached any more.";
        case Problem::unreadable: return "Check failed: " + unreadableText() + ".";
    }
    return {};
}
