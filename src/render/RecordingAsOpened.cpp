#include "render/RecordingAsOpened.h"

#include "render/RecordingReader.h"
#include "storage/FileIdentity.h"
#include "storage/StoredPath.h"

#include <algorithm>

namespace
{
/**
    The opened file's bytes in large reads, each followed by a look at the
    file: once one finds it changed since it was opened, `changeSeen` is set
    (the bytes of that read may be new ones) and the change is noted on the
    opened file. Every byte handed on was read before a look that found the
    file as it was, so one look per large read is enough, and playback asks
    the system twice per read-ahead of many blocks rather than twice per
    block.
*/
class ChangeWatchingStream final : public juce::InputStream
{
public:
    ChangeWatchingStream (std::unique_ptr<juce::InputStream> bytes, std::shared_ptr<const OpenedFile> fileToWatch,
                          bool& changeSeen)
        : source (std::move (bytes)), watched (std::move (fileToWatch)), seen (changeSeen)
    {
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    int read (void* destination, int bytes) override
    {
        const auto read = source->read (destination, bytes);

        // A file the system tells nothing of any more (its drive gone) fails
        // its reads instead, which read as silence.
        if (! seen)
        {
            const auto now = watched->stateNow();
            if (now.size >= 0 && now != watched->stateWhenOpened())
            {
                seen = true;
                watched->noteChanged();
            }
        }
        return read;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    std::shared_ptr<const OpenedFile> watched;
    bool& seen;
};

/**
    Reads through another reader and notes, to the reader's own
    ReadFailure, the first sample of the block whose reading met a failed
    read: the bytes alone don't tell where in a compressed recording they
    were.

    Given a flag that its stream sets once it finds the file changed, it
    gives only silence from the read that set it on: the block just read may
    hold new bytes read in the old format.
*/
class WatchedReader final : public juce::AudioFormatReader
{
public:
    WatchedReader (std::unique_ptr<juce::AudioFormatReader> reader, std::shared_ptr<ReadFailure> notes,
                   std::unique_ptr<bool> changeSeen)
        : juce::AudioFormatReader (nullptr, reader->getFormatName()),
          failure (std::move (notes)),
          changed (std::move (changeSeen)),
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

            if (changed == nullptr || ! *changed)
                return read;

            silent = true;
        }

        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                std::fill_n (destChannels[c] + startOffsetInDestBuffer, numSamples, 0);
        return true;
    }

private:
    std::shared_ptr<ReadFailure> failure;      // outlives the source, whose stream notes to it
    std::unique_ptr<bool> changed;             // set by the source's stream, which it outlives; null: not looked for
    std::unique_ptr<juce::AudioFormatReader> source;
    bool silent = false;
};

// A read-ahead of playback's stream: large enough that looking at the file
// after each costs nothing beside the reading.
constexpr int watchedReadBytes = 1 << 16;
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

    auto stream = opened->createStream (*notes);
    std::unique_ptr<bool> changeSeen;
    if (stream != nullptr && onChange == OnChange::silence)
    {
        changeSeen = std::make_unique<bool> (false);
        auto watching = std::make_unique<ChangeWatchingStream> (std::move (stream), opened, *changeSeen);
        stream = std::make_unique<juce::BufferedInputStream> (watching.release(), watchedReadBytes, true);
    }

    auto reader = openRecordingStream (formats, file, std::move (stream));
    if (reader == nullptr || notes->happened())
        return {};

    {
        const std::lock_guard<std::mutex> hold (lock);
        sampleRate = reader->sampleRate;
    }
    return std::make_unique<WatchedReader> (std::move (reader), std::move (notes), std::move (changeSeen));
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
