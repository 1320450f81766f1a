#include "jobs/AnalysisJob.h"

#include "jobs/SystemThreadName.h"
#include "render/RecordingReader.h"

#include <algorithm>
#include <memory>

juce::String readIntoAnalyser (juce::AudioFormatManager& formats, const juce::File& file, float cutoffHz,
                               vellora::LevelAnalyzer& analyser, const std::function<bool (float)>& progress)
{
    std::unique_ptr<juce::AudioFormatReader> reader (openRecordingFile (formats, file));

    if (reader == nullptr)
        return "Couldn't read " + file.getFullPathName();

    // A reader that claims no channels is read as one silent channel.
    const auto channels = std::max (1, (int) reader->numChannels);
    const auto length = reader->lengthInSamples;

    analyser.prepare (reader->sampleRate, channels, cutoffHz);
    juce::AudioBuffer<float> buffer (channels, AnalysisJob::blockFrames);

    for (juce::int64 position = 0; position < length; position += AnalysisJob::blockFrames)
    {
        if (progress != nullptr && ! progress ((float) ((double) position / (double) length)))
            return "cancelled";

        const auto frames = (int) std::min<juce::int64> (AnalysisJob::blockFrames, length - position);

        // A block the file fails to deliver reads as silence.
        if (! reader->read (&buffer, 0, frames, position, true, true))
            buffer.clear (0, frames);

        analyser.process (buffer.getArrayOfReadPointers(), channels, frames);
    }

    analyser.finish();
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
