// MainComponent: the 33 ms timer and the display refresh. Together they move
// the playhead on screen, end playback at the end of a play range, wrap a
// loop, step the seamless transport switch, and start the work that waits
// for a quiet moment (QuietPeriods): playback rebuilds, the background
// analyses, undo steps and the recording memory.

#include "app/MainComponent.h"

#include "app/HeldWindowEvents.h"
#include "app/KeyboardFocus.h"

#include <cmath>

namespace
{
// The threshold counts as moved by hand once it is this far from the automatic pick, dB.
constexpr double autoThresholdTolerance = 0.01;
// A start frequency at least this far from the last analysed one needs a new sibilance analysis, Hz.
constexpr double sibilanceFromTolerance = 1.0;
// The time display counts in hundredths of a second.
constexpr double hundredthsPerSecond = 100.0;
} // namespace

//==============================================================================
void MainComponent::timerCallback()
{
    feedCompressorView();
    updateVoiceToolCounts();

    // Moving the threshold by hand lets go of the automatic pick.
    if (autoThreshold && std::abs (thresholdSlider.getValue() - (double) autoThresholdValue) > autoThresholdTolerance)
    {
        autoThreshold = false;
        autoThresholdButton.setToggleState (false, juce::dontSendNotification);
    }

    updateWaveformHint();

    // The shortcuts need the keyboard focus here: whenever the window has the
    // system's focus and nothing inside holds it (the window itself took it,
    // or a dialog, alert, menu or chooser has just closed), it comes back.
    keyboardFocus::takeBack (*this);

    // Playback found the recording changed on disk and went silent: said once.
    if (openedRecording != nullptr && openedRecording->wasNotedChanged() && ! recordingTrouble.found())
    {
        RecordingTrouble changed;
        changed.kind = RecordingTrouble::Kind::changed;
        recordingTroubleFound (changed);
    }

    if (analysisJob.isRunning())
        waveform.setStatusText ("Analysing... " + juce::String (juce::roundToInt (getAnalysisProgress() * 100.0f)) + "%");

    // The end of a play range: stopped, and left one sample before it.
    if (transportCommands.checkStopPosition())
        waveform.setPlayhead (transportSwitch.getPlayheadSample(), false);

    if (playAsRecorded && transportCommands.getStopPosition() < 0)
    {
        playAsRecorded = false;
        rebuildPlayback();
    }

    if (quiet.isDue (DeferredWork::playbackRebuild))
        rebuildPlayback();

    transportSwitch.checkTransportSwap();

    startDeferredWork();

    if (! transportSwitch.isPlaying())
    {
        transportSwitch.restartSmoothing();
        const auto playhead = transportSwitch.getPlayheadSample();
        if (playhead != waveform.getPlayhead())
            waveform.setPlayhead (playhead, false);
    }

    // The step hints follow the playhead.
    updateSibilanceNext();
    refreshToolSteps();
    updateBleedMarks();

    refreshControlsFromTimer();
    componentMap.writeIfAsked (*this, alerts.getWaitingTitles());

    // Asking the display whether the window has the focus (above) reads in
    // with the answer any click or key it had already sent, and the message
    // loop would leave them waiting until the mouse next moves.
    heldWindowEvents::deliver();
}

void MainComponent::startDeferredWork()
{
    const auto now = quiet.now();

    // A new hum scan once the pauses it was made over have changed.
    if (isAnalysed() && edit.getDetection().cuts != humScanPauses && quiet.isDue (DeferredWork::humRedetection)
        && ! humScanJob.isRunning())
        startHumScan();

    if (! isLoudnessMeasured() && quiet.isDue (DeferredWork::loudnessMeasurement))
        startLoudnessMeasurement();

    if (quiet.isDue (DeferredWork::loudnessRender) && isLoudnessMeasured())
        startLoudnessRender();

    if (quiet.isDue (DeferredWork::humMeasurement) && ! humMeasurementJob.isRunning())
        startHumMeasurement();

    history.commitHistory (UndoHistory::timeOfTick (now));

    if (isAnalysed())
    {
        if (! hasSibilanceFeaturesForCurrentStart()
            && std::abs ((double) sibilancePanel.getSettings().aboveHz - sibilancePendingHz) >= sibilanceFromTolerance
            && quiet.isDue (DeferredWork::sibilanceAnalysis))
            startSibilanceAnalysis();

        memory.timerTick (now);
    }
}

void MainComponent::refreshControlsFromTimer()
{
    const auto playing = transportSwitch.isPlaying();
    playButton.setShowOnIcon (playing);

    // The knobs' readout fades once they have been left alone for a while.
    if (readout.isVisible() && quiet.isDue (DeferredWork::readoutFade)
        && ! volumeKnob.isMouseButtonDown() && ! panKnob.isMouseButtonDown())
        readout.setVisible (false);

    juce::int64 position = 0, length = -1;
    if (recordingFileExists() && sampleRate > 0.0)
    {
        const auto seconds = std::max ((double) transportSwitch.getPlayheadSample() / sampleRate, 0.0);
        position = (juce::int64) std::floor (seconds * hundredthsPerSecond);
        length = (juce::int64) std::floor ((double) lengthInSamples / sampleRate * hundredthsPerSecond);
    }
    clock.setTime (position, length, playing);
}

//==============================================================================
void MainComponent::onVBlank()
{
    if (! transportSwitch.isPlaying())
        return;

    transportCommands.loopStep();
    transportCommands.publishStopPosition();

    auto playhead = transportSwitch.getSmoothedPlayheadSample();
    const auto stopAt = transportCommands.getStopPosition();
    if (stopAt >= 0 && stopAt < playhead)
        playhead = stopAt;

    waveform.setPlayhead (playhead, true);
}
