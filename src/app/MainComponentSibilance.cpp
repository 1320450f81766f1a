// MainComponent: de-essing. The sibilance marks come from the levels of each
// level block above the Above frequency (the first analysis holds them for
// 4.5 kHz; for any other frequency a background job measures them 350 ms
// after Above last moved) and from the level blocks with the pause
// threshold. The map made of them goes to the panel, the waveform and the
// render chain; a second job learns where this voice's "s" starts and moves
// Above there. The sliders' values are remembered across recordings.

#include "app/MainComponent.h"

#include "app/ListenSource.h"
#include "jobs/JobResultMessage.h"
#include "model/PeakPerMark.h"
#include "render/ParallelParts.h"
#include "render/RecordingReader.h"
#include "ui/Palette.h"

#include <cmath>

namespace palette = vellora::ui::palette;

namespace
{
// Two start frequencies this close are the same, Hz.
constexpr double sameFrequencyHz = 1.0;
constexpr double highBandHz = vellora::LevelAnalyzer::highBandCutoffHz;
constexpr double fallbackRate = 48000.0;

const char* const rowTooltipEnd = "Click to see where the harsh \"s\" sounds are, step through them, and turn them down.";
} // namespace

//==============================================================================
void MainComponent::setUpSibilance (const WindowSettings& preferences)
{
    // De-essing always starts switched off; only the slider values (sensitivity, reduction, Above)
    // are taken from the stored preferences.
    auto settings = preferences.sibilance;
    settings.on = false;
    sibilancePanel.setSettings (settings);

    // Each slider move stores the three values and marks sibilanceAnalysis, so startDeferredWork
    // can measure levels for the new Above once the quiet period passes. Meanwhile,
    // sibilanceSettingsChanged rebuilds the map at once from whatever levels are at hand.
    sibilancePanel.onChange = [this]
    {
        const auto s = sibilancePanel.getSettings();
        settingsFile->setValue (settingsKeys::deEssSensitivity, (double) s.sensitivity);
        settingsFile->setValue (settingsKeys::deEssMaxDb, (double) s.reduction);
        settingsFile->setValue (settingsKeys::deEssFromHz, (double) s.aboveHz);

        // A new Above is measured once the slider has rested for a moment.
        quiet.mark (DeferredWork::sibilanceAnalysis);
        sibilanceSettingsChanged();
    };
    sibilancePanel.onSwitch = [this]
    {
        // Switching on or off changes what the render chain does, so playback is rebuilt right
        // away here. sibilanceSettingsChanged only requests a rebuild, and only when the marks are
        // being heard.
        updateSibilance();
        rebuildPlayback();
        updateInfoLine();
    };
    // Turning listening on claims it for sibilance alone; turning it off passes none, which
    // releases every source.
    sibilancePanel.onListen = [this]
    { setListenExclusive (sibilancePanel.isListening() ? listenSources::sibilance : listenSources::none); };
    sibilancePanel.onPlayMarked = [this]
    { setPlayOnlyExclusive (sibilancePanel.isPlayingOnlyMarks() ? listenSources::sibilance : listenSources::none); };
    sibilancePanel.onDetect = [this] { startSibilanceDetect(); };
    // step is the direction from the panel; playMark moves sibilanceStepIndex through the map's
    // stretches. Without a map, only the step hint is refreshed.
    sibilancePanel.onStep = [this] (int step)
    {
        if (sibilanceMap != nullptr)
            playMark (sibilanceMap->stretches, sibilanceStepIndex, step);
        updateSibilanceNext();
    };
    sibilancePanel.onClose = [this] { closeSibilanceTab(); };

    sibilanceRow.onClick = [this] { openToolTab (toolTabs::sibilance, true); };
}

// Runs for a newly opened recording: the previous file's levels, pending frequency, map and step
// position are all dropped, and both background jobs are reset.
void MainComponent::resetSibilanceForOpen()
{
    auto settings = sibilancePanel.getSettings();
    settings.on = false;
    sibilancePanel.setSettings (settings);
    sibilanceStepIndex = -1;

    resetJob (sibilanceDetectJob);
    resetJob (sibilanceAnalysisJob);
    sibilancePanel.setDetectBusy ({}, false);

    sibilanceFeatures.clear();
    // Zero means nothing measured and nothing pending. Since startDeferredWork needs Above to
    // differ from sibilancePendingHz by at least 1 Hz, any real Above can start a new analysis
    // again.
    sibilanceFeaturesHz = 0.0;
    sibilancePendingHz = 0.0;
    sibilancePanel.setFinding (0.0);
    sibilanceMap.reset();

    // With the features cleared, updateSibilance either leaves the map null (not analysed) or
    // rebuilds it from levelAnalysis.highRms.
    updateSibilance();
}

void MainComponent::closeSibilanceTab()
{
    openToolTab (toolTabs::sibilance, false);
}

//==============================================================================
const std::vector<float>* MainComponent::findSibilanceResult() const
{
    // Example: with sibilanceFeaturesHz at 6000 and Above at 6000.5, the difference of 0.5 is
    // under 1 Hz, so the stored features are returned. At 6001 they are not, and the result is
    // null unless Above matches highBandHz.
    const auto above = (double) sibilancePanel.getSettings().aboveHz;
    if (std::abs (above - highBandHz) < sameFrequencyHz)
        return &levelAnalysis.highRms;
    // Empty features never count, even when the frequency matches.
    if (std::abs (above - sibilanceFeaturesHz) < sameFrequencyHz && ! sibilanceFeatures.empty())
        return &sibilanceFeatures;
    return nullptr;
}

bool MainComponent::hasSibilanceFeaturesForCurrentStart() const
{
    return findSibilanceResult() != nullptr;
}

void MainComponent::updateSibilance()
{
    if (! isAnalysed())
    {
        sibilanceMap.reset();
    }
    else
    {
        // While the levels for a new Above are measured, the old ones stand in.
        const auto* levels = findSibilanceResult();
        if (levels == nullptr)
            levels = ! sibilanceFeatures.empty() ? &sibilanceFeatures : &levelAnalysis.highRms;

        // The map combines the chosen high-band levels, the overall RMS and peak levels, and the
        // pause threshold, per level block.
        auto map = vellora::computeSibilanceMap (*levels, levelAnalysis.rms, levelAnalysis.levels,
                                                 edit.getPauseParams().threshold, levelAnalysis.blockSize,
                                                 lengthInSamples, sibilancePanel.getSettings());

        // An equal map keeps its object, so that playback is not rebuilt for nothing.
        if (sibilanceMap == nullptr || ! (*sibilanceMap == map))
            sibilanceMap = std::make_shared<const vellora::SibilanceMap> (std::move (map));
    }

    // The panel, overlay, row and step hint are refreshed even when the map is null, so each of
    // them shows the cleared state.
    sibilancePanel.setResult (sibilanceMap, sampleRate > 0.0 ? sampleRate : fallbackRate, recordingFileExists());
    updateSibilanceOverlay();
    updateSibilanceRow();
    updateSibilanceNext();
}

void MainComponent::sibilanceSettingsChanged()
{
    updateSibilance();

    // The headphones follow the marks as well: what is heard is the marks.
    if (sibilancePanel.getSettings().on || sibilancePanel.isPlayingOnlyMarks() || sibilancePanel.isListening())
        requestPlaybackRebuild();

    updateInfoLine();
}

//==============================================================================
// The levels above a new Above frequency.

void MainComponent::startSibilanceAnalysis()
{
    if (! canStartAnalysedJob())
        return;

    // The frequency is read now, and the job measures for this value even if the slider moves on.
    const auto above = (double) sibilancePanel.getSettings().aboveHz;
    // The generation goes with the job and is passed back with every post, tagging which run a
    // result came from.
    const auto generation = sibilanceAnalysisJob.raiseGeneration();
    sibilanceAnalysisJob.empty (0);

    // Recording the pending frequency stops startDeferredWork from starting another job for the
    // same Above while this one runs.
    sibilancePendingHz = above;
    sibilancePanel.setFinding (above);
    updateSibilanceRow();

    // The job works only on values taken here and reaches the component only through the
    // SafePointer.
    sibilanceAnalysisJob.start (std::make_unique<BackgroundJob> (
        [formats = &formatManager, opened = openedRecording, length = lengthInSamples, rate = sampleRate,
         blockSize = levelAnalysis.blockSize, above, generation,
         self = juce::Component::SafePointer<MainComponent> (this)] (BackgroundJob& job)
        {
            RecordingAsOpened recording (*formats, opened);
            runSibilanceAnalysis (job, recording, length, rate, blockSize, above, generation, self);
        }));
}

void MainComponent::runSibilanceAnalysis (BackgroundJob& job, RecordingAsOpened& recording,
                                          std::int64_t length, double rate, std::int32_t blockSize, double aboveHz,
                                          std::int32_t generation, juce::Component::SafePointer<MainComponent> self)
{
    // Several readers of the file, each read and filtered on a thread of its own.
    std::vector<std::unique_ptr<RecordingReader>> readers;
    std::vector<vellora::RecordingReader> reads;
    // The loop opens up to partsForThisComputer readers and stops at the first that fails, so
    // there may be fewer, or none.
    for (int i = 0; i < ParallelParts::partsForThisComputer (vellora::mostSibilanceReaders); ++i)
    {
        // Each reader sits in a unique_ptr, so its address stays fixed while readers grows; reads
        // is filled from a reference to it.
        auto reader = std::make_unique<RecordingReader> (recording.openReader());
        if (! reader->isValid())
            break;
        reads.push_back (std::cref (*reader));
        readers.push_back (std::move (reader));
    }

    // With no valid reader the levels stay empty. The channel count passed is at least 1, and the
    // stop callback lets a cancelled job end early.
    auto levels = readers.empty() ? std::vector<float>()
                                  : vellora::computeSibilanceFeatures (reads, std::max (1, readers.front()->getNumChannels()),
                                                                       length, rate, blockSize, aboveHz,
                                                                       [&job] { return job.shouldStop(); });
    // A stopped job posts nothing. Trouble with the recording is posted before an empty result is
    // discarded.
    if (job.shouldStop() || postTroubleOf (recording, self, &MainComponent::sibilanceAnalysisJob, generation)
        || levels.empty())
        return;

    // The result carries the frequency it was measured for, which may no longer be the slider's
    // value.
    postJobResult (self, &MainComponent::sibilanceAnalysisJob, generation, SibilanceLevels { aboveHz, std::move (levels) },
                   &MainComponent::applySibilanceAnalysis);
}

void MainComponent::applySibilanceAnalysis (SibilanceLevels result)
{
    // If Above moved while the job ran, findSibilanceResult will not match these features. The
    // pending frequency is zeroed, so startDeferredWork can start the next measurement.
    sibilanceFeatures = std::move (result.levels);
    sibilanceFeaturesHz = result.aboveHz;
    sibilancePendingHz = 0.0;
    sibilancePanel.setFinding (0.0);

    // updateSibilance keeps the same object for an equal map, so comparing pointers shows whether
    // the marks really changed. Playback is rebuilt only then, and only if reduction is on or
    // listening.
    const auto previous = sibilanceMap;
    updateSibilance();
    if (sibilanceMap != previous && (sibilancePanel.getSettings().on || sibilancePanel.isListening()))
        rebuildPlayback();
    updateInfoLine();
}

//==============================================================================
// Learning where this voice's "s" starts.

void MainComponent::startSibilanceDetect()
{
    if (! canStartAnalysedJob())
        return;

    const auto generation = sibilanceDetectJob.raiseGeneration();
    sibilanceDetectJob.empty (0);
    sibilancePanel.setDetectBusy ({}, true);

    // The level vectors and threshold are copied into the job, so later edits or a new analysis do
    // not affect a detection under way.
    sibilanceDetectJob.start (std::make_unique<BackgroundJob> (
        [formats = &formatManager, opened = openedRecording, length = lengthInSamples, rate = sampleRate,
         blockSize = levelAnalysis.blockSize, high = levelAnalysis.highRms, rms = levelAnalysis.rms,
         peaks = levelAnalysis.levels, threshold = edit.getPauseParams().threshold, generation,
         self = juce::Component::SafePointer<MainComponent> (this)] (BackgroundJob& job)
        {
            RecordingAsOpened recording (*formats, opened);
            const RecordingReader reader (recording.openReader());
            // Without a readable file nothing is detected; only the trouble is posted.
            if (! reader.isValid())
            {
                postTroubleOf (recording, self, &MainComponent::sibilanceDetectJob, generation);
                return;
            }

            const auto found = vellora::detectSibilanceStart (std::cref (reader), std::max (1, reader.getNumChannels()),
                                                              length, rate, blockSize, high, rms, peaks, threshold,
                                                              [&job] { return job.shouldStop(); });
            if (! job.shouldStop() && ! postTroubleOf (recording, self, &MainComponent::sibilanceDetectJob, generation))
                postJobResult (self, &MainComponent::sibilanceDetectJob, generation, found,
                               &MainComponent::applySibilanceDetect);
        }));
}

void MainComponent::applySibilanceDetect (vellora::SibilanceDetection found)
{
    // Too few clear sounds: Above is left as it was and the message says so.
    if (! found.found)
    {
        sibilancePanel.setDetectBusy ("Not enough clear \"s\" sounds to learn from.", false);
        return;
    }

    // Above is set through the panel, and onChange below then stores it and schedules measurement
    // exactly as a slider move would.
    auto settings = sibilancePanel.getSettings();
    settings.aboveHz = found.suggestedAboveHz;
    sibilancePanel.setSettings (settings);

    // The step the slider took (its range and steps may round the proposal).
    const auto above = (double) sibilancePanel.getSettings().aboveHz;
    // Example: a start of 6230 Hz reads "6.23 kHz", and an Above of 6000 reads "6.0 kHz".
    sibilancePanel.setDetectBusy ("This voice's \"s\" starts at " + juce::String (found.startHz / 1000.0, 2)
                                      + " kHz, so Above is " + juce::String (above / 1000.0, 1)
                                      + " kHz (the step just under it, to catch all of it).",
                                  false);

    // Stored and followed as if the slider had moved.
    if (sibilancePanel.onChange != nullptr)
        sibilancePanel.onChange();
}

//==============================================================================
void MainComponent::updateSibilanceRow()
{
    const auto n = (int) getSibilanceStretches().size();
    // The row reads as reducing only when reduction is on and there is at least one mark.
    const auto reducing = sibilancePanel.getSettings().on && n > 0;

    juce::String text ("Sibilance...");
    if (sibilanceMap != nullptr)
        text = reducing ? "Sibilance: reducing " + juce::String (n) : "Sibilance: " + juce::String (n) + " found";

    // Accent while reducing, plain text with no marks (this includes no map), otherwise the
    // found-marks colour.
    const auto colour = juce::Colour (reducing ? palette::accent : n == 0 ? palette::text : palette::marksFound);
    sibilanceRow.setButtonText (text);
    sibilanceRow.setColour (juce::TextButton::textColourOffId, colour);
    sibilanceRow.setColour (juce::TextButton::textColourOnId, colour);
    sibilanceRow.setTooltip (sibilanceMap != nullptr ? sibilancePanel.getRowStatus() + ". " + rowTooltipEnd
                                                     : juce::String (rowTooltipEnd));
}

void MainComponent::updateSibilanceOverlay()
{
    // Marks are drawn only on the sibilance tab at the front of an open dock. Otherwise an empty
    // span clears the waveform's marks.
    const auto shown = sibilanceMap != nullptr && isAnalysed() && dockOpen && frontTab == toolTabs::sibilance;
    const auto reducing = sibilancePanel.getSettings().on;

    const auto marks = shown ? getSibilanceStretches() : std::span<const MarkStretch>();
    std::vector<float> peaks;
    // Per-mark peaks are computed only when reduction is on.
    if (shown && reducing)
        peaks = peakPerMark (marks, sibilanceMap->values, sibilanceMap->blockSize);
    waveform.setSibilanceMarks (markIntervals (marks), reducing, std::move (peaks));
    // Other views read the sibilance marks too and are refreshed along with the overlay.
    updateReductionCurve();
    updateVoice();
    updateMarksKey();
}

void MainComponent::updateSibilanceNext()
{
    // The timer calls this every tick, so nothing is done while the tab is closed.
    if (! sibilanceTabOpen)
        return;

    const auto hint = findMarkAtPlayhead (getSibilanceStretches());
    // The panel is told only when the index or the near flag changed.
    if (hint.index != sibilancePanel.getStepIndex() || hint.near != sibilancePanel.isStepPlaying())
        sibilancePanel.setStep (hint.index, hint.near);
}

//==============================================================================
bool MainComponent::sibilanceHasMarks() const
{
    return ! getSibilanceStretches().empty();
}

std::span<const MarkStretch> MainComponent::getSibilanceStretches() const
{
    // The span views the map's own vector. It must not be kept past the next updateSibilance,
    // which may replace sibilanceMap.
    if (sibilanceMap == nullptr)
        return {};
    return sibilanceMap->stretches;
}

std::vector<Interval> MainComponent::getSibilancePlayOnlyMarks() const
{
    return markIntervals (getSibilanceStretches());
}

juce::String MainComponent::getSibilanceRowStatus()
{
    return sibilancePanel.getRowStatus();
}
