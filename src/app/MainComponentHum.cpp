// MainComponent: hum removal. Three background jobs feed the hum panel and
// the render chain: the scan looks for mains hum and other steady tones in
// the pauses once the first analysis is in (again on Detect, or a second
// after the pauses changed); the tracking follows the chosen mains
// frequency's harmonics through the whole recording, which the chain needs
// before it removes anything; the measurement makes the pause spectrum as it
// will sound after removal, for the panel's chart. The measurement carries
// the scan's generation, so a new scan makes it stale as well.

#include "app/MainComponent.h"

#include "analysis/HumSpectrum.h"
#include "analysis/RecordingReader.h"
#include "app/ListenSource.h"
#include "jobs/JobResultMessage.h"
#include "model/DisplayText.h"
#include "render/RecordingReader.h"
#include "render/SpectralSettings.h"
#include "ui/Palette.h"

#include <algorithm>
#include <limits>

namespace palette = vellora::ui::palette;

namespace
{
constexpr int detectedChoice = 1;

const char* const rowTooltipEnd = ". Click to find mains hum in the pauses, remove it, and hear exactly what is taken out.";

/** The hum fields of a settings record set to a panel state. */
void setHumFields (SessionSettings& s, const HumPanelState& state)
{
    s.humOn = state.on;
    s.humFrequency = state.frequencyId;
    s.humHarmonics = state.harmonics;
    s.humTones = state.otherTones;
}
} // namespace

//==============================================================================
void MainComponent::setUpHum()
{
    humPanel.onChange = [this] { humSettingsChanged(); };
    humPanel.onSwitch = [this]
    {
        rebuildPlayback();
        startHumTones();
        quiet.request (DeferredWork::humMeasurement);
        updateHumRow();
        updateInfoLine();
    };
    humPanel.onListen = [this]
    { setListenExclusive (humPanel.isListening() ? listenSources::hum : listenSources::none); };
    humPanel.onDetect = [this] { startHumScan(); };
    humPanel.onClose = [this] { openToolTab (toolTabs::hum, false); };

    humRow.onClick = [this] { openToolTab (toolTabs::hum, true); };
    updateHumRow();
}

void MainComponent::resetHumForOpen()
{
    // Off at 60 Hz with four harmonics, nothing scanned, tracked or measured.
    resetJob (humScanJob);
    resetJob (humTonesJob);
    resetJob (humMeasurementJob);
    humTrack.reset();
    humTrackHz = 0.0;
    humScanPauses.clear();
    quiet.clearRequest (DeferredWork::humMeasurement);

    humPanel.stopListening();
    humPanel.clearResult();
    humPanel.setState (HumPanelState());
    updateHumRow();
}

bool MainComponent::isHumTrackUsable (double mainsHz) const
{
    return humTrack != nullptr && humTrack->harmonics > 0 && humTrack->frameCount > 1
        && humTrack->fundamentalHz == mainsHz;
}

void MainComponent::humSettingsChanged()
{
    // Removal that is heard follows the controls once they rest.
    if (humPanel.getSettings().on)
        requestPlaybackRebuild();

    startHumTones();
    quiet.request (DeferredWork::humMeasurement);
    updateHumRow();
    updateInfoLine();
}

//==============================================================================
// The scan.

void MainComponent::startHumScan()
{
    if (! canStartAnalysedJob())
        return;

    const auto generation = humScanJob.raiseGeneration();
    humScanJob.empty (0);

    humScanPauses = edit.getDetection().cuts;
    humPanel.setDetecting();
    quiet.clearRequest (DeferredWork::humMeasurement);
    updateHumRow();

    humScanJob.start (std::make_unique<BackgroundJob> (
        [formats = &formatManager, opened = openedRecording, length = lengthInSamples, rate = sampleRate,
         pauses = humScanPauses, generation, self = juce::Component::SafePointer<MainComponent> (this)] (BackgroundJob& job)
        {
            RecordingAsOpened recording (*formats, opened);
            runHumScan (job, recording, length, rate, pauses, generation, self);
        }));
}

void MainComponent::runHumScan (BackgroundJob& job, RecordingAsOpened& recording,
                                std::int64_t length, double rate, const std::vector<Interval>& pauses,
                                std::int32_t generation, juce::Component::SafePointer<MainComponent> self)
{
    const RecordingReader reader (recording.openReader());
    if (! reader.isValid())
    {
        postTroubleOf (recording, self, &MainComponent::humScanJob, generation);
        return;
    }

    // The scan hears one channel: the mean of the file's channels, read a
    // few frames at a time when there are many, so what is held and the
    // work between two looks at the stop flag stay small. Once told to stop
    // the rest reads as silence: the scan is dropped anyway.
    const auto channels = std::max (1, reader.getNumChannels());
    const auto piece = (std::int32_t) vellora::readBlockFrames (std::numeric_limits<std::int32_t>::max(), channels);
    std::vector<std::vector<float>> scratch ((std::size_t) channels);
    std::vector<float*> pointers ((std::size_t) channels);
    const vellora::MonoReader mono = [&] (std::int64_t start, std::int32_t count, float* destination)
    {
        if (count <= 0)
            return;
        std::fill (destination, destination + count, 0.0f);
        const auto frames = std::min (count, piece);
        for (std::size_t c = 0; c < scratch.size(); ++c)
        {
            if (scratch[c].size() < (std::size_t) frames)
                scratch[c].resize ((std::size_t) frames);
            pointers[c] = scratch[c].data();
        }

        const auto scale = 1.0f / (float) channels;
        for (std::int32_t done = 0; done < count && ! job.shouldStop(); done += frames)
        {
            const auto n = std::min (frames, count - done);
            reader (start + done, n, pointers.data(), channels);
            for (std::int32_t i = 0; i < n; ++i)
            {
                float sum = 0.0f;
                for (const auto& channel : scratch)
                    sum += channel[(std::size_t) i];
                destination[done + i] = sum * scale;
            }
        }
    };

    const vellora::StopQuery stop = [&job] { return job.shouldStop(); };
    auto scan = vellora::buildHumScan (mono, length, rate, pauses, stop);
    if (job.shouldStop() || postTroubleOf (recording, self, &MainComponent::humScanJob, generation))
        return;
    auto finding = vellora::scanHum (scan);
    if (job.shouldStop())
        return;

    postJobResult (self, &MainComponent::humScanJob, generation,
                   HumScanResult { std::move (finding), std::make_shared<const vellora::HumScan> (std::move (scan)) },
                   &MainComponent::applyHumScan);
}

void MainComponent::applyHumScan (HumScanResult result)
{
    const auto before = humPanel.getSettings();
    humPanel.setScanResult (result.finding, std::move (result.scan));
    presetHumForUntouchedRecording (before);

    if (humPanel.getSettings() != before)
        rebuildPlayback();

    startHumTones();
    quiet.requestAtOnce (DeferredWork::humMeasurement);
    updateHumRow();
    updateInfoLine();
}

void MainComponent::presetHumForUntouchedRecording (const HumSettings& before)
{
    // A recording nobody has touched yet starts on the detected frequency and
    // the harmonics found; removal stays as it was (off). The preset belongs
    // to the starting point, so it is no undo step, and it counts as what the
    // recording's memory already holds, so the untouched recording still
    // writes no memory and brings no question when it is opened again.
    // Choices that came back with the recording (its memory, a project) are
    // the user's: only the fresh choices are preset.
    const auto& finding = humPanel.getFinding();
    auto state = humPanel.getState();
    const HumPanelState fresh;
    if (! finding.found || before.on || state.frequencyId != fresh.frequencyId || state.harmonics != fresh.harmonics
        || state.otherTones != fresh.otherTones)
        return;

    state.frequencyId = detectedChoice;
    state.harmonics = std::max (1, finding.highestHarmonic);
    const auto preset = [state] (SessionSettings& s) { setHumFields (s, state); };

    if (! history.amendStartingPoint (preset))
        return;

    humPanel.setState (state);
    memory.amendLastSaved (preset);
}

//==============================================================================
// The tracking.

void MainComponent::startHumTones()
{
    if (! canStartAnalysedJob() || humPanel.getScan() == nullptr)
        return;

    const auto hz = humPanel.getSettings().mainsHz;
    if (isHumTrackUsable (hz))
    {
        // A tracking still running (or with its result on the way) for
        // another frequency would replace this usable track when it arrives.
        if (humTrackHz != hz)
        {
            resetJob (humTonesJob);
            humTrackHz = hz;
            updateHumRow();
        }
        return;
    }
    if (humTonesJob.isRunning() && humTrackHz == hz)
        return;

    humTrackHz = hz;
    const auto generation = humTonesJob.raiseGeneration();
    humTonesJob.empty (0);

    auto pauses = vellora::collectHumPauses (levelAnalysis.levels, levelAnalysis.blockSize,
                                             edit.getPauseParams().threshold, lengthInSamples, sampleRate);

    humTonesJob.start (std::make_unique<BackgroundJob> (
        [formats = &formatManager, opened = openedRecording, length = lengthInSamples, rate = sampleRate, hz,
         pauses = std::move (pauses), generation,
         self = juce::Component::SafePointer<MainComponent> (this)] (BackgroundJob& job)
        {
            RecordingAsOpened recording (*formats, opened);
            runHumTones (job, recording, length, rate, hz, pauses, generation, self);
        }));
    updateHumRow();
}

void MainComponent::runHumTones (BackgroundJob& job, RecordingAsOpened& recording,
                                 std::int64_t length, double rate, double mainsHz, const std::vector<Interval>& pauses,
                                 std::int32_t generation, juce::Component::SafePointer<MainComponent> self)
{
    const RecordingReader reader (recording.openReader());
    if (! reader.isValid())
    {
        postTroubleOf (recording, self, &MainComponent::humTonesJob, generation);
        return;
    }

    auto track = vellora::trackHum (std::cref (reader), std::max (1, reader.getNumChannels()), length, rate, mainsHz,
                                    pauses, [&job] { return job.shouldStop(); });
    if (job.shouldStop() || postTroubleOf (recording, self, &MainComponent::humTonesJob, generation))
        return;

    postJobResult (self, &MainComponent::humTonesJob, generation,
                   std::shared_ptr<const vellora::HumTrack> (std::make_shared<const vellora::HumTrack> (std::move (track))),
                   &MainComponent::applyHumTrack);
}

void MainComponent::applyHumTrack (std::shared_ptr<const vellora::HumTrack> track)
{
    humTrack = std::move (track);
    if (humPanel.getSettings().on || humPanel.isListening())
        rebuildPlayback();

    quiet.requestAtOnce (DeferredWork::humMeasurement);
    updateHumRow();
    updateInfoLine();
}

//==============================================================================
// The spectrum after removal.

void MainComponent::startHumMeasurement()
{
    quiet.clearRequest (DeferredWork::humMeasurement);

    const auto s = humPanel.getSettings();
    auto scan = humPanel.getScan();
    if (scan == nullptr || ! s.on || ! isHumTrackUsable (s.mainsHz))
    {
        humPanel.setSpectrum ({});
        return;
    }

    humMeasurementJob.empty (0);
    humMeasurementJob.start (std::make_unique<BackgroundJob> (
        [scan = std::move (scan), track = humTrack, s, generation = humScanJob.getGeneration(),
         self = juce::Component::SafePointer<MainComponent> (this)] (BackgroundJob& job)
        { runHumMeasurement (job, *scan, *track, s, generation, self); }));
}

void MainComponent::runHumMeasurement (BackgroundJob& job, const vellora::HumScan& scan, const vellora::HumTrack& track,
                                       const HumSettings& settings, std::int32_t generation,
                                       juce::Component::SafePointer<MainComponent> self)
{
    // Asked between frames, so a new scan or a close does not wait for it.
    auto spectrum = vellora::computeHumSpectrum (scan, &track, settings.harmonics, [&job] { return job.shouldStop(); });
    if (job.shouldStop() || spectrum.empty())
        return;

    // The other tones are notched in the pauses too: the chart shows it.
    if (! settings.otherToneHz.empty() && spectrum.size() >= 2)
        addToneNotchResponse (spectrum, scan.binHz, settings.otherToneHz);

    postJobResult (self, &MainComponent::humScanJob, generation, HumSpectrum { settings, std::move (spectrum) },
                   &MainComponent::applyHumMeasurement);
}

void MainComponent::applyHumMeasurement (HumSpectrum result)
{
    // Made for other settings than the panel's now: no longer what removal leaves.
    if (humPanel.getSettings() != result.settings)
        return;
    humPanel.setSpectrum (std::move (result.spectrum));
}

//==============================================================================
void MainComponent::updateHumRow()
{
    const auto s = humPanel.getSettings();
    const auto found = humPanel.getFinding().found;

    juce::String text ("Hum...");
    if (s.on)
        text = isHumTrackUsable (s.mainsHz) ? "Hum: removing " + formatHumHz (s.mainsHz) + " Hz" : "Hum: measuring...";
    else if (found)
        text = "Hum: " + formatHumHz (humPanel.getFinding().fundamentalHz) + " Hz found";

    const auto colour = juce::Colour (s.on ? palette::accent : found ? palette::marksFound : palette::text);
    humRow.setButtonText (text);
    humRow.setColour (juce::TextButton::textColourOffId, colour);
    humRow.setColour (juce::TextButton::textColourOnId, colour);
    humRow.setTooltip (humPanel.getSummary() + rowTooltipEnd);
}

std::optional<double> MainComponent::getDetectedHumHz() const
{
    const auto& finding = humPanel.getFinding();
    return finding.found ? std::optional<double> (finding.fundamentalHz) : std::nullopt;
}

juce::String MainComponent::getHumSummary()
{
    return humPanel.getSummary();
}
