#include "render/RecordingAsOpened.h"

#include "render/RecordingReader.h"
#include "storage/FileIdentity.h"
#include "storage/StoredPath.h"

#include <algorithm>

namespace
{
/**
    Reads through another reader and notes, to the reader's own
    ReadFailure, the first sample of the block whose reading met a failed
    read: the bytes alone don't tell where in a compressed recording they
    were.

    Given the opened file to watch, it looks at the file after every read
    and, once the file has changed since it was opened, gives only silence
    from that read on: the block just read may hold new bytes read in the
    old format.
*/
class WatchedReader final : public juce::AudioFormatReader
{
public:
    WatchedReader (std::unique_ptr<juce::AudioFormatReader> reader, std::shared_ptr<ReadFailure> notes,
                   std::shared_ptr<const OpenedFile> fileToWatch)
        : juce::AudioFormatReader (nullptr, reader->getFormatName()),
          failure (std::move (notes)),
          watched (std::move (fileToWatch)),
          source (std::move (reader))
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
        if (! silent)
        {
            const bool failedBefore = failure->happened();
            const bool read = source->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer,
                                                   startSampleInFile, numSamples);
            if (! failedBefore && failure->happened())
                failure->noteSample (startSampleInFile);

            if (watched == nullptr)
                return read;

            // The file is looked at after the read: a change made before the
            // bytes were read is seen now, and nothing of them is played. A
            // file the system tells nothing of any more (its drive gone) fails
            // its reads instead, which read as silence.
            const auto now = watched->stateNow();
            if (now.size < 0 || now == watched->stateWhenOpened())
                return read;

            silent = true;
            watched->noteChanged();
        }

        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                std::fill_n (destChannels[c] + startOffsetInDestBuffer, numSamples, 0);
        return true;
    }

private:
    std::shared_ptr<ReadFailure> failure;      // outlives the source, whose stream notes to it
    std::shared_ptr<const OpenedFile> watched; // null: the file isn't looked at
    std::unique_ptr<juce::AudioFormatReader> source;
    bool silent = false;
};
} // namespace

RecordingAsOpened::RecordingAsOpened (juce::AudioFormatManager& formatManager, const juce::File& name,
                                      std::shared_ptr<const OpenedFile> openedFile)
    : formats (formatManager), opened (std::move (openedFile)), file (name)
{
}

RecordingAsOpened::RecordingAsOpened (juce::AudioFormatManager& formatManager, std::shared_ptr<const OpenedFile> openedFile)
    : RecordingAsOpened (formatManager, openedFile != nullptr ? openedFile->getFile() : juce::File(), openedFile)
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

std::unique_ptr<juce::AudioFormatReader> RecordingAsOpened::openReader (OnChange onChange)
{
    if (opened == nullptr)
        return {};

    auto notes = std::make_shared<ReadFailure>();
    {
        const std::lock_guard<std::mutex> hold (lock);
        failures.push_back (notes);
    }

    auto reader = openRecordingStream (formats, file, opened->createStream (*notes));
    if (reader == nullptr || notes->happened())
        return {};

    {
        const std::lock_guard<std::mutex> hold (lock);
        sampleRate = reader->sampleRate;
    }
    return std::make_unique<WatchedReader> (std::move (reader), std::move (notes),
                                            onChange == OnChange::silence ? opened : nullptr);
}

bool RecordingAsOpened::readFailed() const
{
    const std::lock_guard<std::mutex> hold (lock);
    for (const auto& each : failures)
        if (each->happened())
            return true;
    return false;
}

RecordingTrouble RecordingAsOpened::trouble() const
{
    using Kind = RecordingTrouble::Kind;
    RecordingTrouble found;
    if (opened == nullptr)
    {
        found.kind = Kind::notOpened;
        return found;
    }

    // A file cut short or pulled out from under a read fails the read too:
    // what the system says of the file itself comes first.
    const auto now = opened->stateNow();
    if (now.size >= 0 && now != opened->stateWhenOpened())
    {
        found.kind = Kind::changed;
        return found;
    }

    const ReadFailure* first = nullptr;
    double rate = 0.0;
    {
        const std::lock_guard<std::mutex> hold (lock);
        for (const auto& each : failures)
            if (each->happened() && (first == nullptr || (first->sample() < 0 && each->sample() >= 0)))
                first = each.get();
        rate = sampleRate;
    }

    if (first != nullptr)
    {
        // The start of the block being read: the failed bytes lie in the
        // block from there on.
        found.kind = Kind::unreadable;
        found.reason = first->reason();
        if (first->sample() >= 0 && rate > 0.0)
            found.seconds = (double) first->sample() / rate;
        return found;
    }

    if (now.size < 0)
        found.kind = Kind::gone;
    return found;
}
