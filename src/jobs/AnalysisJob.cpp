#include "jobs/AnalysisJob.h"

#include "analysis/RecordingReader.h"
#include "analysis/SharedLevelAnalysis.h"
#include "jobs/SystemThreadName.h"
#include "render/ParallelParts.h"
#include "render/RecordingReader.h"
#include "storage/StoredPath.h"

#include <algorithm>
#include <memory>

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
    std::unique_ptr<juce::AudioFormatReader> reader (openRecordingFile (formats, file));

    if (reader == nullptr)
        return "Couldn't read " + storePath (file.getFullPathName()).text;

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
        return {};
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
    return {};
}

//==============================================================================
AnalysisJob::AnalysisJob (juce::AudioFormatManager& formats, const juce::File& recording, Completion c)
    : juce::Thread (threadName), formatManager (&formats), file (recording), completion (std::move (c))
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

    if (readIntoAnalyser (*formatManager, file, cutoffHz, analyser, keepGoing).isNotEmpty())
        return;

    progress.store (1.0f);

    if (! threadShouldExit())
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
