// MainComponent: the clean-up analysis and the music detection.
//
// Every opened recording gets its clean-up analysis once the first analysis
// is in; the clean tools' marks and descriptions are made from its features
// (MainComponentCleanTools.cpp).

#include "app/MainComponent.h"

#include "jobs/CleanupJob.h"
#include "jobs/JobResultMessage.h"
#include "jobs/MusicJob.h"

void MainComponent::startCleanupAnalysis()
{
    if (! canStartAnalysedJob())
        return;

    const auto generation = cleanupJob.raiseGeneration();
    cleanupJob.empty (backgroundJobWaitMs);

    // The tools show themselves busy while no features are held.
    cleanupRunning = true;
    updateToolDescriptions();

    auto* formats = &formatManager;
    const auto opened = openedRecording;
    const auto length = lengthInSamples;
    const auto rate = sampleRate;
    const auto blockSize = (std::int32_t) levelAnalysis.blockSize;
    auto self = juce::Component::SafePointer<MainComponent> (this);

    cleanupJob.start (std::make_unique<BackgroundJob> (
        [formats, opened, length, rate, blockSize, generation, self] (BackgroundJob& job)
        {
            RecordingAsOpened recording (*formats, opened);
            auto features = runCleanupAnalysis (recording, length, rate, blockSize, [&job] { return job.shouldStop(); });

            // Posted also without a reader (then without features); never once
            // told to stop, nor after a reading that wasn't whole.
            if (! job.shouldStop() && ! postTroubleOf (recording, self, &MainComponent::cleanupJob, generation))
                postJobResult (self, &MainComponent::cleanupJob, generation, std::move (features),
                               &MainComponent::applyCleanupAnalysis);
        }));
}

void MainComponent::applyCleanupAnalysis (std::shared_ptr<const vellora::CleanupFeatures> features)
{
    cleanupFeatures = std::move (features);
    cleanupRunning = false;
    updateToolDescriptions();
    feedVoiceToolViews();

    if (buildRenderSettings().repairsActive() || getListenTarget() != listenNone)
        rebuildPlayback();

    updateInfoLine();
}

//==============================================================================
void MainComponent::startMusicDetection (std::shared_ptr<const std::vector<std::uint8_t>> labels,
                                         std::shared_ptr<const std::vector<Interval>> stretches)
{
    if (! canStartAnalysedJob())
        return;

    const auto generation = musicJob.raiseGeneration();
    musicJob.empty (backgroundJobWaitMs);
    musicRunning = true;

    auto* formats = &formatManager;
    const auto opened = openedRecording;
    const auto length = lengthInSamples;
    const auto rate = sampleRate;
    const auto blockSize = (std::int32_t) levelAnalysis.blockSize;
    auto self = juce::Component::SafePointer<MainComponent> (this);

    musicJob.start (std::make_unique<BackgroundJob> (
        [formats, opened, length, rate, blockSize, generation, self, labels, stretches] (BackgroundJob& job)
        {
            RecordingAsOpened recording (*formats, opened);
            auto map = runMusicDetection (recording, length, rate, blockSize, labels, stretches,
                                          [&job] { return job.shouldStop(); });

            // Only a map is posted: a stopped pass, or a file that could not
            // be read, posts nothing; a reading that wasn't whole is told.
            if (job.shouldStop() || postTroubleOf (recording, self, &MainComponent::musicJob, generation))
                return;
            if (map != nullptr)
                postJobResult (self, &MainComponent::musicJob, generation, std::move (map),
                               &MainComponent::applyMusicDetection);
        }));
}

void MainComponent::applyMusicDetection (std::shared_ptr<const vellora::MusicMap> map)
{
    musicMap = std::move (map);
    musicRunning = false;

    if (buildRenderSettings().mixChangesAudio())
        rebuildPlayback();

    updateInfoLine();
}
