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

#include "jobs/JobResultMessage.h"
#include "storage/StoredPath.h"

bool MainComponent::recordingFileExists() const
{
    return currentFile != juce::File() && currentFile.existsAsFile();
}

bool MainComponent::canReadRecording() const
{
    // Once a reading of it wasn't whole nothing more is read of it for an
    // analysis, until it is opened again: each would meet the same, tell
    // nothing new, and be asked for again and again.
    return recordingFileExists() && ! recordingTrouble.found();
}

bool MainComponent::canStartAnalysedJob() const
{
    return canReadRecording() && isAnalysed();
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

    const auto self = juce::Component::SafePointer<MainComponent> (this);
    auto completion = [self, generation] (vellora::LevelAnalyzer analyser)
    {
        if (self != nullptr && self->analysisJob.isCurrent (generation))
            self->analysisFinished (std::move (analyser));
    };
    auto onTrouble = [self, generation] (RecordingTrouble trouble)
    {
        if (self != nullptr && self->analysisJob.isCurrent (generation))
            self->recordingTroubleFound (trouble);
    };

    analysisJob.start (std::make_unique<AnalysisJob> (formatManager, openedRecording, std::move (completion),
                                                      std::move (onTrouble)));
    waveform.setStatusText ("Analysing...");
}

//==============================================================================
// A reading of the recording that wasn't whole: a read that failed (silence
// where the speech was), or the file changed on disk since it was opened
// (new bytes read in the old format). Nothing made of it is used; the window
// says so once, and an export fails until the recording is opened again.

bool MainComponent::postTroubleOf (const RecordingAsOpened& recording, juce::Component::SafePointer<MainComponent> self,
                                   JobSlot<BackgroundJob> MainComponent::* slot, std::int32_t generation)
{
    auto trouble = recording.trouble();
    if (! trouble.found())
        return false;

    postJobResult (std::move (self), slot, generation, JobTrouble { std::move (trouble), slot },
                   &MainComponent::jobMetTrouble);
    return true;
}

void MainComponent::jobMetTrouble (JobTrouble met)
{
    // The kind's busy state ends as if it had delivered nothing.
    if (met.slot == &MainComponent::cleanupJob)
    {
        cleanupRunning = false;
        updateToolDescriptions();
    }
    else if (met.slot == &MainComponent::musicJob)
    {
        musicRunning = false;
    }
    else if (met.slot == &MainComponent::humScanJob)
    {
        humPanel.clearResult();
        updateHumRow();
    }
    else if (met.slot == &MainComponent::loudnessRenderJob)
    {
        loudnessPanel.setMeasuring (false);
    }
    else if (met.slot == &MainComponent::sibilanceDetectJob)
    {
        sibilancePanel.setDetectBusy ({}, false);
    }
    else if (met.slot == &MainComponent::sibilanceAnalysisJob)
    {
        sibilancePendingHz = 0.0;
        sibilancePanel.setFinding (0.0);
    }
    else if (met.slot == &MainComponent::bleedJob)
    {
        bleedPanel.setError (met.trouble.forOtherFile (currentFile));
        updateBleedRow();
    }

    recordingTroubleFound (met.trouble);
}

void MainComponent::recordingTroubleFound (const RecordingTrouble& trouble)
{
    // The first stands until the recording is opened again, and is told once.
    if (! trouble.found() || recordingTrouble.found())
        return;

    recordingTrouble = trouble;
    if (! isAnalysed())
        waveform.setStatusText ("Couldn't analyse " + readableFileName (currentFile));
    showWarning (trouble.windowTitle(), trouble.forWindow (currentFile));
    updateInfoLine();
}

//==============================================================================
// The background kinds. Each starter checks its start condition, then raises
// its generation and stops the previous job. The passes of the repair tools
// come with those tools: until then a start only makes earlier results stale,
// and no thread runs.

// The hum jobs start in MainComponentHum.cpp, the sibilance jobs in
// MainComponentSibilance.cpp, the bleed job in MainComponentBleed.cpp.
