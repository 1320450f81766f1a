#include "jobs/AnalysisJob.h"

#include "analysis/RecordingReader.h"
#include "analysis/SharedLevelAnalysis.h"
#include "jobs/SystemThreadName.h"
#include "render/ParallelParts.h"
#include "render/RecordingReader.h"
#include "storage/StoredPath.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace
{
// The most threads the first analysis shares its work among (the reading
// thread not counted): a stereo file keeps two busy with its filters and the
// rest with the true-peak search and the closing of level blocks.
constexpr int maxAnalysisParts = 4;

/** Reads the blocks of the recording in order, handing each to `take`, asking
    `progress` before each; false when it said stop. */
template <typename Take>
bool readBlocks (juce::AudioFormatReader& reader, int channels, const std::function<bool (float)>& progress,
                 Take&& take)
{
    // A wide recording is read fewer frames at a time, so that a stop is
    // heard after as little work as for any other.
    const auto length = reader.lengthInSamples;
    const auto block = vellora::readBlockFrames (AnalysisJob::blockFrames, channels);
    for (juce::int64 position = 0; position < length; position += block)
    {
        if (progress != nullptr && ! progress ((float) ((double) position / (double) length)))
            return false;

        const auto frames = (int) std::min<juce::int64> (block, length - position);
        // Reads n frames from `offset` in the block into channelData.
        take (frames, [&] (float* const* channelData, int offset, int n)
        {
            // Frames the file fails to deliver read as silence.
            juce::AudioBuffer<float> block (channelData, channels, n);
            if (! reader.read (&block, 0, n, position + offset, true, true))
                block.clear (0, n);
        });
    }
    return true;
}
} // namespace

juce::String readIntoAnalyser (juce::AudioFormatManager& formats, const juce::File& file, float cutoffHz,
                               vellora::LevelAnalyzer& analyser, const std::function<bool (float)>& progress)
{
    RecordingAsOpened recording (formats, file);
    return readIntoAnalyser (recording, cutoffHz, analyser, progress);
}

juce::String readIntoAnalyser (RecordingAsOpened& recording, float cutoffHz, vellora::LevelAnalyzer& analyser,
                               const std::function<bool (float)>& progress)
{
    // A block the file fails to deliver reads as silence, which would pass
    // for a pause: a reading that wasn't whole is told, not analysed.
    const auto whole = [&recording]() -> juce::String
    {
        const auto trouble = recording.trouble();
        return trouble.found() ? trouble.forWindow (recording.getFile()) : juce::String();
    };

    const auto reader = recording.openReader();
    if (reader == nullptr)
    {
        const auto why = whole();
        return why.isNotEmpty() ? why : "Couldn't read " + storePath (recording.getFile().getFullPathName()).text;
    }

    // A reader that claims no channels is read as one silent channel.
    const auto channels = std::max (1, (int) reader->numChannels);
    analyser.prepare (reader->sampleRate, channels, cutoffHz);

    const auto parts = ParallelParts::partsForThisComputer (maxAnalysisParts);
    if (parts < 2)
    {
        // One processor: read and analyse by turns, with no threads to wake.
        juce::AudioBuffer<float> buffer (channels, (int) vellora::readBlockFrames (AnalysisJob::blockFrames, channels));
        const auto all = readBlocks (*reader, channels, progress, [&] (int frames, const auto& read)
        {
            read (buffer.getArrayOfWritePointers(), 0, frames);
            analyser.process (buffer.getArrayOfReadPointers(), channels, frames);
        });
        if (! all)
            return "cancelled";
        analyser.finish();
        return whole();
    }

    // Several: this thread reads straight into the shared analysis, whose
    // helpers analyse what was read so far meanwhile.
    vellora::SharedLevelAnalysis shared (analyser, parts);
    const auto all = readBlocks (*reader, channels, progress, [&] (int frames, const auto& read)
    {
        // A block may straddle two of the analysis's chunks: read in pieces.
        for (int done = 0; done < frames;)
        {
            int room = 0;
            float* const* dest = shared.nextFrames (room);
            const int n = std::min (room, frames - done);
            read (dest, done, n);
            shared.wrote (n);
            done += n;
        }
    });
    if (! all)
        return "cancelled";
    shared.finish();
    return whole();
}

//==============================================================================
AnalysisJob::AnalysisJob (juce::AudioFormatManager& formats, std::shared_ptr<const OpenedFile> recording, Completion c,
                          TroubleCompletion onTrouble)
    : juce::Thread (threadName),
      formatManager (&formats),
      opened (std::move (recording)),
      file (opened != nullptr ? opened->getFile() : juce::File()),
      completion (std::move (c)),
      troubleCompletion (std::move (onTrouble))
{
}

AnalysisJob::~AnalysisJob()
{
    // It reads through the format manager and the file: it ends before they may go.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

void AnalysisJob::run()
{
    showThreadNameToSystem (threadName);
    vellora::LevelAnalyzer analyser;

    const auto keepGoing = [this] (float fraction)
    {
        progress.store (fraction);
        return ! threadShouldExit();
    };

    // The opened recording is the reader's alone from here on, and goes with
    // it: a finished job holds no file of a recording opened before.
    RecordingAsOpened recording (*formatManager, file, std::exchange (opened, nullptr));
    const auto outcome = readIntoAnalyser (recording, cutoffHz, analyser, keepGoing);
    if (threadShouldExit() || outcome == "cancelled")
        return;

    if (outcome.isNotEmpty())
    {
        auto trouble = recording.trouble();
        if (! trouble.found())
            trouble.kind = RecordingTrouble::Kind::notOpened;
        if (troubleCompletion != nullptr)
            juce::MessageManager::callAsync ([onTrouble = troubleCompletion, trouble] { onTrouble (trouble); });
        return;
    }

    progress.store (1.0f);
    (new AnalysisDoneMessage (completion, std::move (analyser)))->post();
}

//==============================================================================
AnalysisDoneMessage::AnalysisDoneMessage (AnalysisJob::Completion c, vellora::LevelAnalyzer finished)
    : completion (std::move (c)), analyser (std::move (finished))
{
}

void AnalysisDoneMessage::messageCallback()
{
    if (completion != nullptr)
        completion (std::move (analyser));
}
