// MainComponent: playback rebuilds, the render settings snapshot, the timer
// and the display refresh.

#include "app/MainComponent.h"

#include <cmath>

namespace
{
constexpr double fiftyHz = 50.0, sixtyHz = 60.0;
constexpr int fiftyHzChoice = 2;

// The threshold counts as moved by hand once it is this far from the automatic pick, dB.
constexpr double autoThresholdTolerance = 0.01;
// How long the knobs' readout stays after the last change, ms.
constexpr juce::uint32 readoutShowMs = 1200;
} // namespace

//==============================================================================
void MainComponent::rebuildPlayback()
{
    transportSwitch.clearRebuildRequest();

    if (currentFile == juce::File())
        return;

    const auto listen = getListenTarget();
    auto playback = makePlaybackPlan (edit, getPlayMode(), listen, playAsRecorded, getPlayOnlyMarks());
    renderSettings = buildRenderSettings();

    // A reader that fails (the file went away) plays silence rather than nothing.
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (currentFile));
    auto source = std::make_unique<EditedAudioSource> (std::move (reader), std::move (playback.plan),
                                                       renderSettings, listen);
    playbackFollowsTheEdit = playback.followsEdit;
    transportSwitch.install (std::move (source));
}

RenderSettings MainComponent::buildRenderSettings() const
{
    HumSettings hum;
    hum.on = humPanel.on;
    hum.mainsHz = humPanel.frequencyId == fiftyHzChoice ? fiftyHz : sixtyHz;
    hum.harmonics = humPanel.harmonics;

    auto settings = RenderSettings::fromHumSettings (hum);
    settings.sibilance = sibilance;
    settings.bleed = bleed;

    // Loudness control works only through a leveler curve, and none is held yet.
    settings.loudness = loudnessTargets;
    settings.loudness.on = false;

    settings.clean = cleanTools;
    for (auto id : { cleanReverb, cleanEq, cleanTone, cleanBoxiness })
        settings.clean[(std::size_t) id].On = false;

    settings.speechMask = edit.getSpeechMask();
    settings.compressorMeter = compressorMeter;

    settings.voiceGain = 1.0f;
    settings.backgroundGain = 0.0f;
    settings.musicGain = 1.0f;
    return settings;
}

ListenTarget MainComponent::getListenTarget() const
{
    // The headphones of the tools come with their panels; until then nothing
    // is listened to on its own.
    return listenNone;
}

std::vector<Interval> MainComponent::getPlayOnlyMarks() const
{
    return {};
}

//==============================================================================
void MainComponent::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();

    // Moving the threshold by hand lets go of the automatic pick.
    if (autoThreshold && std::abs (thresholdSlider.getValue() - (double) autoThresholdValue) > autoThresholdTolerance)
    {
        autoThreshold = false;
        autoThresholdButton.setToggleState (false, juce::dontSendNotification);
    }

    updateWaveformHint();

    if (analysisJob.isRunning())
        waveform.setStatusText ("Analysing... " + juce::String (juce::roundToInt (getAnalysisProgress() * 100.0f)) + "%");

    if (transportCommands.checkStopPosition())
        waveform.setPlayhead (transportSwitch.getPlayheadSample(), false);

    if (playAsRecorded && transportCommands.getStopPosition() < 0)
    {
        playAsRecorded = false;
        rebuildPlayback();
    }

    if (transportSwitch.isRebuildDue())
        rebuildPlayback();

    transportSwitch.checkTransportSwap();

    history.commitHistory (UndoHistory::timeOfTick (now));
    memory.timerTick (now);

    if (! transportSwitch.isPlaying())
    {
        const auto playhead = transportSwitch.getPlayheadSample();
        if (playhead != waveform.getPlayhead())
            waveform.setPlayhead (playhead, false);
    }

    refreshControlsFromTimer (now);
}

void MainComponent::refreshControlsFromTimer (juce::uint32 now)
{
    const auto playing = transportSwitch.isPlaying();
    playButton.setShowOnIcon (playing);

    // The knobs' readout fades once they have been left alone for a while.
    if (readout.isVisible() && now - readoutChangeTime > readoutShowMs
        && ! volumeKnob.isMouseButtonDown() && ! panKnob.isMouseButtonDown())
        readout.setVisible (false);

    juce::int64 position = 0, length = -1;
    if (recordingFileExists() && sampleRate > 0.0)
    {
        position = (juce::int64) std::floor (std::max ((double) transportSwitch.getPlayheadSample() / sampleRate, 0.0) * 100.0);
        length = (juce::int64) std::floor ((double) lengthInSamples / sampleRate * 100.0);
    }
    clock.setTime (position, length, playing);
}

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
