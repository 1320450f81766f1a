#include "jobs/AnalysisJob.h"

#include "analysis/SharedLevelAnalysis.h"
#include "jobs/SystemThreadName.h"
#include "render/BlockHandOff.h"
#include "render/ParallelParts.h"
#include "render/RecordingReader.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace
{
// The most threads the first analysis shares its work among (the reading
// thread not counted): a stereo file keeps two busy with its filters and the
// rest with the true-peak search and the closing of level blocks.
constexpr int maxAnalysisParts = 4;

// Blocks read that are handed over to the analysis together.
constexpr int blocksPerHandOver = 4;

/** Reads the blocks of the recording in order, handing each to `take`, asking
    `progress` before each; false when it said stop. */
template <typename Take>
bool readBlocks (juce::AudioFormatReader& reader, int channels, const std::function<bool (float)>& progress,
                 Take&& take)
{
    const auto length = reader.lengthInSamples;
    for (juce::int64 position = 0; position < length; position += AnalysisJob::blockFrames)
    {
        if (progress != nullptr && ! progress ((float) ((double) position / (double) length)))
            return false;

        const auto frames = (int) std::min<juce::int64> (AnalysisJob::blockFrames, length - position);
        take (frames, [&] (float* const* channelData)
        {
            // A block the file fails to deliver reads as silence.
            juce::AudioBuffer<float> block (channelData, channels, frames);
            if (! reader.read (&block, 0, frames, position, true, true))
                block.clear (0, frames);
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
        return "Couldn't read " + file.getFullPathName();

    // A reader that claims no channels is read as one silent channel.
    const auto channels = std::max (1, (int) reader->numChannels);
    analyser.prepare (reader->sampleRate, channels, cutoffHz);

    const auto parts = ParallelParts::partsForThisComputer (maxAnalysisParts);
    if (parts < 2)
    {
        // One processor: read and analyse by turns, with no threads to wake.
        juce::AudioBuffer<float> buffer (channels, AnalysisJob::blockFrames);
        const auto all = readBlocks (*reader, channels, progress, [&] (int frames, const auto& read)
        {
            read (buffer.getArrayOfWritePointers());
            analyser.process (buffer.getArrayOfReadPointers(), channels, frames);
        });
        if (! all)
            return "cancelled";
        analyser.finish();
        return {};
    }

    // Several: this thread reads ahead while the blocks read so far are
    // analysed on the hand-off's thread, which shares each block's work out
    // to the helpers.
    ParallelParts helpers (parts);
    vellora::SharedLevelAnalysis shared (analyser, [&] (int count, const std::function<void (int)>& work)
                                         { helpers.runPieces (count, work); });
    BlockHandOff analysis (channels, [&] (const float* const* block, std::int32_t frames)
    {
        shared.process (block, frames);
        return true;
    });

    // Several blocks read go over together: the helpers meet less often.
    std::vector<float*> at ((std::size_t) channels);
    float* const* gathering = nullptr;
    int gathered = 0;
    const auto handOver = [&]
    {
        if (gathered > 0)
            analysis.handOver (gathered);
        gathering = nullptr;
        gathered = 0;
    };
    const auto all = readBlocks (*reader, channels, progress, [&] (int frames, const auto& read)
    {
        if (gathering == nullptr)
            gathering = analysis.nextBlock (blocksPerHandOver * AnalysisJob::blockFrames);
        for (int c = 0; c < channels; ++c)
            at[(std::size_t) c] = gathering[c] + gathered;
        read (at.data());
        gathered += frames;
        if (gathered >= blocksPerHandOver * AnalysisJob::blockFrames)
            handOver();
    });
    if (! all)
    {
        analysis.stop();
        return "cancelled";
    }
    handOver();
    analysis.finish();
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
