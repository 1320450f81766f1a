// MainComponent: loudness control. It keeps the Before and After figures of
// the loudness panel current, computes the leveler curve that playback and
// export apply, runs the two loudness jobs (the level blocks of the processed
// recording, and the check of the rendered result) and lands the result on
// the integrated target with up to three corrections in a row. The targets
// are remembered across recordings under "loudnessTargets".

#include "app/MainComponent.h"

#include "jobs/JobResultMessage.h"
#include "render/RecordingReader.h"
#include "ui/Palette.h"

#include <cmath>

namespace palette = vellora::ui::palette;

namespace
{
// A check that misses the target by more than this is corrected, LU.
constexpr float correctionNeededLu = 0.05f;
// A correction is made only when the estimate reached its aim this closely, LU.
constexpr float estimateTracksLu = 0.1f;
// Most corrections in a row before the result is shown as it is.
constexpr int maxCorrections = 3;

// Appended to the panel's summary to make the row's tooltip.
const char* const rowTooltipEnd = ". Click to set the integrated loudness, true peak and more, measure them and render.";

/** The curve's gains in dB, sharing the curve's ownership. */
std::shared_ptr<const std::vector<float>> gainsOf (const std::shared_ptr<const vellora::LoudnessCurve>& curve)
{
    // This uses the aliasing constructor: the result points at gainDb but keeps the whole curve
    // alive. The curve must not be null; both callers check for that first.
    return std::shared_ptr<const std::vector<float>> (curve, &curve->gainDb);
}
} // namespace

//==============================================================================
void MainComponent::setUpLoudness (const WindowSettings& preferences)
{
    loudnessPanel.settings = settingsFile.get();
    loudnessPanel.setTargets (preferences.loudnessTargets);
    // The targets are read back from the panel, so the first updateLoudness sees no change and
    // keeps loudnessCorrection.
    lastLoudnessTargets = loudnessPanel.getTargets();

    // An edit only defers the playback rebuild, and only while control is on; Render rebuilds at
    // once (see saveLoudnessTargets).
    loudnessPanel.onChange = [this] { saveLoudnessTargets (false); };
    loudnessPanel.onRender = [this] { saveLoudnessTargets (true); };
    loudnessPanel.onCompare = [this]
    {
        updateEdit();
        rebuildPlayback();
        updateInfoLine();
    };
    loudnessPanel.onClose = [this] { openToolTab (toolTabs::loudness, false); };

    loudnessRow.onClick = [this] { openToolTab (toolTabs::loudness, true); };
}

void MainComponent::resetLoudnessForOpen()
{
    // Loudness control starts off for every recording (its own on state comes
    // back with its session), and nothing is measured for it yet.
    auto targets = loudnessPanel.getTargets();
    // Comparing stops before the targets are set, so the panel never compares with control off.
    targets.on = false;
    loudnessPanel.stopComparing();
    loudnessPanel.setTargets (targets);

    loudnessCurve.reset();
    loudnessCorrection = 0.0f;
    loudnessCorrectionCount = 0;
    // Raising the generation drops any check still on its way; the deferred render request is
    // cleared along with it.
    resetJob (loudnessRenderJob);
    quiet.clearRequest (DeferredWork::loudnessRender);

    resetJob (loudnessMeasurementJob);
    loudnessMeasured = false;
    measuredBlockLoudness.clear();
    measuredBlockTruePeak.clear();
    renderedLoudness = {};

    // Passing false resets the correction count.
    updateLoudness (false);
}

//==============================================================================
bool MainComponent::isLoudnessActive() const
{
    // Loudness work is active when the recording is analysed and control is on or its tab is open.
    return isAnalysed() && (loudnessPanel.getTargets().on || loudnessTabOpen);
}

bool MainComponent::isLoudnessMeasured() const
{
    // While inactive, loudness counts as measured, so nothing waits on a measurement.
    if (! isLoudnessActive())
        return true;

    // Only a processed sound differs from what the first analysis measured.
    const auto settings = buildRenderSettings().copyWithoutLoudness();
    // Processing that doesn't change the audio leaves the first analysis's block figures valid.
    if (! settings.changesAudio())
        return true;
    // A measurement counts only if it was made for settings that render the same as the current
    // ones.
    return loudnessMeasured && measuredRenderSettings.rendersSameAs (settings);
}

MainComponent::LoudnessBasis MainComponent::getLoudnessBasis() const
{
    // This follows the same rule as isLoudnessMeasured: measured blocks only when they match the
    // current settings, otherwise the first analysis's blocks.
    const auto settings = buildRenderSettings().copyWithoutLoudness();
    if (settings.changesAudio() && loudnessMeasured && measuredRenderSettings.rendersSameAs (settings))
        return { measuredBlockLoudness, measuredBlockTruePeak };
    return { levelAnalysis.blockLoudness, levelAnalysis.truePeaks };
}

std::vector<std::uint8_t> MainComponent::makeBlockFlags() const
{
    // The mask is sized to the first analysis's block count.
    return edit.loudnessBlockMask (levelAnalysis.blockLoudness.size());
}

void MainComponent::updateLoudness (bool keepCount)
{
    // The old curve is held so an unchanged result can reuse the same object below.
    const auto previous = std::move (loudnessCurve);
    loudnessCurve.reset();

    if (! keepCount)
        loudnessCorrectionCount = 0;

    // A new target starts the corrections afresh; switching control on or off keeps them.
    const auto targets = loudnessPanel.getTargets();
    // When only the on state differs, the correction is kept; any other change to the targets
    // zeroes it. In every case lastLoudnessTargets then takes the new targets.
    if (! targets.equalsIncludingOn (lastLoudnessTargets))
    {
        if (targets != lastLoudnessTargets)
            loudnessCorrection = 0.0f;
        lastLoudnessTargets = targets;
    }

    // Without an analysis the curve stays reset, and the panel shows no figures.
    if (! isAnalysed())
    {
        loudnessPanel.clearMeasurements();
        updateLoudnessRow();
        return;
    }

    const auto basis = getLoudnessBasis();
    const auto flags = makeBlockFlags();
    // Before is measured from the basis with no curve applied.
    loudnessPanel.setBefore (vellora::measureLoudness (basis.loudness, basis.truePeaks, flags, targets.gate));

    if (targets.on)
    {
        const auto& levels = edit.activeBlockLevels();
        const auto threshold = recommendedThreshold();
        // The speech mask marks a block 1 when its active level is at or above the recommended
        // threshold. With a threshold of -40, levels -35 and -50 give 1 and 0.
        std::vector<std::uint8_t> speech (levels.size());
        for (size_t i = 0; i < levels.size(); ++i)
            speech[i] = levels[i] >= threshold ? 1 : 0;

        // loudnessCorrection shifts the aim that the curve is computed for.
        auto curve = vellora::computeLoudnessCurve (basis.loudness, basis.truePeaks, speech, flags,
                                                    levelAnalysis.blockSize, targets, loudnessCorrection);

        // An unchanged curve stays the same object: what was made for it still holds.
        if (previous != nullptr && previous->gain == curve.gain)
            loudnessCurve = previous;
        else
            loudnessCurve = std::make_shared<const vellora::LoudnessCurve> (std::move (curve));

        loudnessPanel.setStraysDown ((int) loudnessCurve->strays.size());
        waveform.setGainLayers (getLoudnessCurve(), getCompareCurve());

        // A new curve, or no rendered check yet, shows the estimate as a provisional After, asks
        // for a render check and drops the old checked figure. A reused curve keeps its checked
        // figure.
        if (loudnessCurve != previous || ! renderedLoudness.measured)
        {
            const auto estimate = vellora::measureLoudness (basis.loudness, basis.truePeaks, flags, targets.gate,
                                                            loudnessCurve->gainDb);
            loudnessPanel.setAfter (estimate, false);
            quiet.request (DeferredWork::loudnessRender);
            renderedLoudness = {};
        }
    }
    else
    {
        // With control off, After and the waveform's gain layers are cleared; the curve stays null
        // from the reset above.
        loudnessPanel.setAfter ({}, false);
        renderedLoudness = {};
        waveform.setGainLayers ({}, {});
    }

    updateLoudnessRow();
}

std::shared_ptr<const std::vector<float>> MainComponent::getLoudnessCurve() const
{
    // The curve's gains are returned only while the render settings have loudness active.
    if (loudnessCurve == nullptr)
        return {};
    const auto settings = buildRenderSettings();
    return settings.loudnessActive() ? gainsOf (loudnessCurve) : nullptr;
}

std::shared_ptr<const std::vector<float>> MainComponent::getCompareCurve() const
{
    // The compare curve exists only while comparing and while the curve has points.
    if (loudnessCurve == nullptr || ! loudnessPanel.isComparing() || loudnessCurve->gain.empty())
        return {};
    return gainsOf (loudnessCurve);
}

void MainComponent::refreshLoudnessAndSibilance()
{
    // keepLoudnessCount is true only while applyLoudnessRender calls updateEdit; during that time
    // a refresh keeps the correction count.
    updateLoudness (keepLoudnessCount);
    updateSibilance();
}

void MainComponent::updateLoudnessRow()
{
    const auto on = loudnessPanel.getTargets().on;
    const auto colour = juce::Colour (on ? palette::accent : palette::text);
    loudnessRow.setButtonText (loudnessPanel.getRowStatus());
    loudnessRow.setColour (juce::TextButton::textColourOffId, colour);
    loudnessRow.setColour (juce::TextButton::textColourOnId, colour);
    loudnessRow.setTooltip (loudnessPanel.getSummary() + rowTooltipEnd);
}

void MainComponent::saveLoudnessTargets (bool rebuildNow)
{
    const auto targets = loudnessPanel.getTargets();
    // The targets are written as an XML element under the loudnessTargets key.
    juce::XmlElement element ("LoudnessTargets");
    writeLoudnessTargets (element, targets);
    writeXmlValue (*settingsFile, settingsKeys::loudnessTargets, element);

    // Turning control off ends comparing.
    if (! targets.on)
        loudnessPanel.stopComparing();

    updateEdit();

    // Render rebuilds playback now; otherwise a rebuild is deferred, and only while control is on.
    if (rebuildNow)
        rebuildPlayback();
    else if (targets.on)
        requestPlaybackRebuild();

    updateInfoLine();
}

//==============================================================================
// The measurement of the processed recording.

void MainComponent::startLoudnessMeasurement()
{
    // Nothing starts when the figures already hold or the recording can't be read.
    if (isLoudnessMeasured() || ! canReadRecording())
        return;

    const auto settings = buildRenderSettings().copyWithoutLoudness();
    // A running job for equivalent settings is left to finish.
    if (loudnessMeasurementJob.isRunning() && measuredRenderSettings.rendersSameAs (settings))
        return;

    // The settings are recorded before the start, so a later check can tell whether the result
    // still matches; until it lands, the loudness counts as unmeasured.
    measuredRenderSettings = settings;
    loudnessMeasured = false;

    const auto generation = loudnessMeasurementJob.raiseGeneration();
    // The previous job is not waited for.
    loudnessMeasurementJob.empty (0);

    // The lambda captures by value, and the recording is opened again on the job's thread, so the
    // job holds nothing that belongs to the window.
    loudnessMeasurementJob.start (std::make_unique<BackgroundJob> (
        [formats = &formatManager, opened = openedRecording, settings, generation,
         self = juce::Component::SafePointer<MainComponent> (this)] (BackgroundJob& job)
        {
            RecordingAsOpened recording (*formats, opened);
            runLoudnessMeasurement (job, recording, settings, generation, self);
        }));
}

void MainComponent::runLoudnessMeasurement (BackgroundJob& job, RecordingAsOpened& recording,
                                            const RenderSettings& settings, std::int32_t generation,
                                            juce::Component::SafePointer<MainComponent> self)
{
    const auto openReader = [&recording] { return recording.openReader(); };
    // The stop flag is polled inside the measurement, so a stop request cuts it short.
    auto levels = measureProcessedLevels (openReader, settings, [&job] { return job.shouldStop(); });
    // A stopped job posts nothing, and a flawed reading posts its trouble instead of levels.
    if (job.shouldStop() || postTroubleOf (recording, self, &MainComponent::loudnessMeasurementJob, generation))
        return;
    // An empty result posts nothing.
    if (levels.has_value())
        postJobResult (self, &MainComponent::loudnessMeasurementJob, generation, std::move (*levels),
                       &MainComponent::applyLoudnessMeasurement);
}

void MainComponent::applyLoudnessMeasurement (LoudnessLevels levels)
{
    measuredBlockTruePeak = std::move (levels.truePeaks);
    measuredBlockLoudness = std::move (levels.blockLoudness);
    loudnessMeasured = true;

    // The curve is recomputed from the measured basis with a fresh count, and the playback rebuild
    // is deferred.
    updateLoudness (false);
    waveform.repaint();
    quiet.request (DeferredWork::playbackRebuild);
    updateInfoLine();
}

//==============================================================================
// The check of the rendered result.

void MainComponent::startLoudnessRender()
{
    // The deferred request is cleared and the generation raised before the early return, so an
    // older check is dropped even when no new one starts.
    quiet.clearRequest (DeferredWork::loudnessRender);
    const auto generation = loudnessRenderJob.raiseGeneration();
    loudnessRenderJob.empty (0);

    // Without an analysis, a curve or a readable file there is nothing to check, and the panel
    // stops showing measuring.
    if (! isAnalysed() || loudnessCurve == nullptr || ! canReadRecording())
    {
        loudnessPanel.setMeasuring (false);
        return;
    }

    // Loudness control is on in the check even while Compare is down: it
    // measures what the saved file will be.
    auto settings = buildRenderSettings();
    settings.loudness = loudnessPanel.getTargets();
    settings.loudness.on = true;
    settings.loudnessCurve = loudnessCurve;
    loudnessPanel.setMeasuring (true);

    loudnessRenderJob.start (std::make_unique<BackgroundJob> (
        [formats = &formatManager, opened = openedRecording, settings, plan = makeExportPlan(), curve = loudnessCurve,
         generation, self = juce::Component::SafePointer<MainComponent> (this)] (BackgroundJob& job)
        {
            RecordingAsOpened recording (*formats, opened);
            runLoudnessRender (job, recording, settings, plan, curve, generation, self);
        }));
}

void MainComponent::runLoudnessRender (BackgroundJob& job, RecordingAsOpened& recording,
                                       const RenderSettings& settings, const EditPlan& plan,
                                       std::shared_ptr<const vellora::LoudnessCurve> curve, std::int32_t generation,
                                       juce::Component::SafePointer<MainComponent> self)
{
    const auto openReader = [&recording] { return recording.openReader(); };
    // The check renders with the export plan and the curve, and polls the stop flag like the
    // measurement job.
    const auto measured = measureRenderedLoudness (openReader, settings, plan, [&job] { return job.shouldStop(); });
    if (job.shouldStop() || postTroubleOf (recording, self, &MainComponent::loudnessRenderJob, generation))
        return;
    if (measured.has_value())
        postJobResult (self, &MainComponent::loudnessRenderJob, generation, RenderedLoudness { std::move (curve), *measured },
                       &MainComponent::applyLoudnessRender);
}

void MainComponent::applyLoudnessRender (RenderedLoudness result)
{
    // A check of a curve that has been replaced since says nothing.
    if (result.curve != loudnessCurve)
        return;

    const auto targets = loudnessPanel.getTargets();
    const auto& measured = result.measurement;
    // miss is target minus measured. For a target of -16 and a measured -16.4, miss is 0.4, which
    // is above 0.05, so a correction is considered.
    const auto miss = targets.integrated - measured.integratedLufs;

    if (measured.measured && std::abs (miss) > correctionNeededLu && loudnessCorrectionCount < maxCorrections)
    {
        // Correct only when the estimate reached its aim: then the miss is
        // what the rendering adds, and moving the aim by it lands the result.
        const auto basis = getLoudnessBasis();
        const auto estimate = vellora::measureLoudness (basis.loudness, basis.truePeaks, makeBlockFlags(), targets.gate,
                                                        loudnessCurve->gainDb);
        // The estimate must lie within 0.1 LU of the aim, target plus correction. With correction
        // 0, target -16 and estimate -16.03, the correction becomes 0.4 and the count 1.
        if (std::abs (estimate.integratedLufs - (loudnessCorrection + targets.integrated)) < estimateTracksLu)
        {
            loudnessCorrection += miss;
            ++loudnessCorrectionCount;
            // true keeps the count; the shifted aim gives a new curve, and the new curve asks for
            // another check.
            updateLoudness (true);

            // The setter holds keepLoudnessCount true only for the updateEdit call.
            const juce::ScopedValueSetter<bool> keep (keepLoudnessCount, true);
            updateEdit();
            quiet.request (DeferredWork::playbackRebuild);
            return;
        }
    }

    // Otherwise the check is final: it is kept and shown as a checked After, including after the
    // third correction.
    renderedLoudness = measured;
    loudnessPanel.setMeasuring (false);
    loudnessPanel.setAfter (measured, true);
    updateLoudnessRow();
}

//==============================================================================
// What the export asks.

bool MainComponent::loudnessCurveHasPoints() const
{
    // A curve exists but may hold no gain points.
    return loudnessCurve != nullptr && ! loudnessCurve->gain.empty();
}

bool MainComponent::isProcessedMeasurementPending() const
{
    // A check is pending while it is requested but not yet started, or while it runs.
    return quiet.isRequested (DeferredWork::loudnessRender) || loudnessRenderJob.isRunning();
}

std::optional<ExportCommand::ProcessedLoudness> MainComponent::getProcessedMeasurement()
{
    // A figure exists only after a final check; it is cleared whenever the curve changes.
    if (! renderedLoudness.measured)
        return std::nullopt;
    return ExportCommand::ProcessedLoudness { renderedLoudness.integratedLufs, renderedLoudness.truePeakMaxDb,
                                              renderedLoudness.loudnessRangeLu };
}
