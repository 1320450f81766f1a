// MainComponent: the clean-up analysis and the click map made from it.
//
// Every opened recording gets its clean-up analysis once the first analysis
// is in. Until the repair panels are built, the clicks block of the clean
// tools held here stands in for the Clicks panel: its A is the sensitivity.

#include "app/MainComponent.h"

#include "jobs/CleanupJob.h"
#include "jobs/JobResultMessage.h"
#include "jobs/MusicJob.h"
#include "model/ToolInfo.h"
#include "render/SpectralSettings.h"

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
    const auto file = currentFile;
    const auto length = lengthInSamples;
    const auto rate = sampleRate;
    const auto blockSize = (std::int32_t) levelAnalysis.blockSize;
    auto self = juce::Component::SafePointer<MainComponent> (this);

    cleanupJob.start (std::make_unique<BackgroundJob> (
        [formats, file, length, rate, blockSize, generation, self] (BackgroundJob& job)
        {
            auto features = runCleanupAnalysis (*formats, file, length, rate, blockSize,
                                                [&job] { return job.shouldStop(); });

            // Posted also without a reader (then without features); never once told to stop.
            if (! job.shouldStop())
                postJobResult (self, &MainComponent::cleanupJob, generation, std::move (features),
                               &MainComponent::applyCleanupAnalysis);
        }));
}

void MainComponent::applyCleanupAnalysis (std::shared_ptr<const vellora::CleanupFeatures> features)
{
    cleanupFeatures = std::move (features);
    cleanupRunning = false;
    updateToolDescriptions();

    if (buildRenderSettings().repairsActive() || getListenTarget() != listenNone)
        rebuildPlayback();

    updateInfoLine();
}

void MainComponent::updateToolDescriptions()
{
    if (cleanupFeatures == nullptr)
    {
        clickMap.reset();
        return;
    }

    // A map that marks the same clicks of the same features keeps its
    // identity, so that the snapshots built from it still sound the same.
    auto map = vellora::computeClickMap (cleanupFeatures, cleanTools[cleanClicks].A);
    if (clickMap == nullptr || ! map->sameMarksAs (*clickMap))
        clickMap = std::move (map);
}

//==============================================================================
// The export report's lines of the clean tools whose stages work. Until the
// repair panels are built, the blocks held here stand in for them.

bool MainComponent::isCleanToolActive (int cleanToolId)
{
    if (! recordingFileExists())
        return false;

    if (cleanToolId == cleanCompressor)
        return isCompressorActive();

    const auto settings = buildRenderSettings();
    if (cleanToolId == cleanNoise)
        return noiseReverbSettingsFor (settings, listenNone).noiseOn;
    if (cleanToolId == cleanMush)
        return settings.eqFixesActive();
    return false;
}

juce::String MainComponent::getCleanToolDockStatus (int cleanToolId)
{
    if (cleanToolId == cleanCompressor)
        return getCompressorDockStatus();

    const auto& block = cleanTools[(std::size_t) cleanToolId];
    if (cleanToolId == cleanNoise)
        return "Reducing noise by up to " + juce::String (block.A, 1) + " dB";
    if (cleanToolId == cleanMush)
        return getToolInfo (cleanToolId).heading + " applied, " + juce::String (juce::roundToInt (block.A)) + " %";
    return {};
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
    const auto file = currentFile;
    const auto length = lengthInSamples;
    const auto rate = sampleRate;
    const auto blockSize = (std::int32_t) levelAnalysis.blockSize;
    auto self = juce::Component::SafePointer<MainComponent> (this);

    musicJob.start (std::make_unique<BackgroundJob> (
        [formats, file, length, rate, blockSize, generation, self, labels, stretches] (BackgroundJob& job)
        {
            auto map = runMusicDetection (*formats, file, length, rate, blockSize, labels, stretches,
                                          [&job] { return job.shouldStop(); });

            // Only a map is posted: a stopped pass, or a file that could not be read, posts nothing.
            if (map != nullptr && ! job.shouldStop())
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
