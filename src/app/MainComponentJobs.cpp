// MainComponent: the first analysis and the slots of the background jobs.
//
// Each kind of analysis has one slot and one generation number. A start raises
// the generation and stops the previous job of its kind before the new one
// begins, so a result still on its way is dropped when it arrives. Results
// reach the message thread only as posted messages that carry a safe pointer
// to this component and the generation they were made for.
//
// The jobs that a moved control restarts (the loudness, sibilance and hum
// jobs) may be deep in a long block of an hour-long recording when the
// control moves; the window never waits for them: the old job is told to stop
// and set aside in its slot, which frees it once it has ended, and closing
// the window waits for whatever is still winding down.

#include "app/MainComponent.h"

bool MainComponent::recordingFileExists() const
{
    return currentFile != juce::File() && currentFile.existsAsFile();
}

bool MainComponent::canStartAnalysedJob() const
{
    return recordingFileExists() && isAnalysed();
}

float MainComponent::getAnalysisProgress() const
{
    const auto* job = analysisJob.get();
    return job != nullptr ? job->getProgress() : 0.0f;
}

void MainComponent::resetJob (JobSlot<BackgroundJob>& slot)
{
    slot.raiseGeneration();
    slot.empty (0);
}

void MainComponent::stopEveryJob()
{
    // All are told at once, so they wind down together; then each is awaited.
    JobSlot<BackgroundJob>* const background[] = {
        &humScanJob, &humMeasurementJob, &cleanupJob, &bleedJob, &humTonesJob,
        &loudnessMeasurementJob, &loudnessRenderJob, &sibilanceDetectJob, &sibilanceAnalysisJob, &musicJob,
    };

    analysisJob.raiseGeneration();
    analysisJob.askToStop();
    for (auto* slot : background)
    {
        slot->raiseGeneration();
        slot->askToStop();
    }

    humScanJob.stopAndJoin (backgroundJobWaitMs);
    humMeasurementJob.stopAndJoin (backgroundJobWaitMs);
    analysisJob.stopAndJoin (analysisJobWaitMs);
    for (auto* slot : background)
        slot->stopAndJoin (backgroundJobWaitMs);
}

//==============================================================================
void MainComponent::startAnalysis()
{
    if (! recordingFileExists())
        return;

    const auto generation = analysisJob.raiseGeneration();
    analysisJob.empty (analysisJobWaitMs);

    auto completion = [self = juce::Component::SafePointer<MainComponent> (this), generation] (vellora::LevelAnalyzer analyser)
    {
        if (self != nullptr && self->analysisJob.isCurrent (generation))
            self->analysisFinished (std::move (analyser));
    };

    analysisJob.start (std::make_unique<AnalysisJob> (formatManager, currentFile, std::move (completion)));
    waveform.setStatusText ("Analysing...");
}

//==============================================================================
// The background kinds. Each starter checks its start condition, then raises
// its generation and stops the previous job. The passes of the repair tools
// come with those tools: until then a start only makes earlier results stale,
// and no thread runs.

// The hum jobs start in MainComponentHum.cpp, the sibilance jobs in
// MainComponentSibilance.cpp, the bleed job in MainComponentBleed.cpp.
