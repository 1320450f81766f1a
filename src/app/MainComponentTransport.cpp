// MainComponent: what the transport buttons, the mode buttons and the
// waveform's playhead and loop gestures do. The commands themselves live in
// TransportCommands; here the window shows their results (the playhead, the
// loop range, the Loop button) and chooses what the sections are.

#include "app/MainComponent.h"

#include "app/ListenSource.h"

//==============================================================================
PlayMode MainComponent::getPlayMode() const
{
    if (originalButton.getToggleState())
        return PlayMode::original;
    if (cutsButton.getToggleState())
        return PlayMode::cuts;
    return PlayMode::edited;
}

void MainComponent::showPlayhead (bool follow)
{
    waveform.setPlayhead (transportSwitch.getPlayheadSample(), follow);
}

void MainComponent::seekTo (std::int64_t position)
{
    transportCommands.seekTo (position);
    showPlayhead (false);
}

void MainComponent::togglePlay()
{
    if (transportCommands.togglePlay())
        waveform.setUserScrolled (false);

    playButton.setShowOnIcon (transportSwitch.isPlaying());
}

void MainComponent::stopPlayback()
{
    if (transportCommands.stopPlayback())
    {
        waveform.setUserScrolled (false);
        showPlayhead (true);
    }

    playButton.setShowOnIcon (transportSwitch.isPlaying());
}

void MainComponent::stepSection (int direction)
{
    // The marks played back to back, else what is heard: the cuts in Cuts
    // mode, the kept sections otherwise (as listening lays them out).
    const auto marks = getPlayOnlyMarks();
    const auto& sections = ! marks.empty() ? marks
                         : getPlayMode() == PlayMode::cuts ? edit.getListeningCuts()
                                                            : edit.getListeningSections();

    if (transportCommands.stepSection (direction, sections, isAnalysed()))
    {
        waveform.setUserScrolled (false);
        showPlayhead (true);
    }
}

//==============================================================================
void MainComponent::toggleLoop()
{
    const Interval selection { waveform.getSelectionStart(), waveform.getSelectionEnd() };
    const auto toggled = transportCommands.toggleLoop (selection, waveform.getViewStart(), waveform.getWidth(),
                                                       waveform.getFramesPerPixel(), lengthInSamples);
    if (! toggled.done)
        return;

    if (toggled.clearSelection)
        waveform.clearSelection();

    loopButton.setToggleState (transportCommands.isLoopOn(), juce::dontSendNotification);
    waveform.setLoop (transportCommands.getLoopStart(), transportCommands.getLoopEnd(), transportCommands.isLoopOn());
    showPlayhead (false);
}

void MainComponent::updateLoopRange (std::int64_t start, std::int64_t end, bool on)
{
    if (transportCommands.updateLoopRange (start, end, on, lengthInSamples))
        waveform.setLoop (transportCommands.getLoopStart(), transportCommands.getLoopEnd(), transportCommands.isLoopOn());

    loopButton.setToggleState (transportCommands.isLoopOn(), juce::dontSendNotification);
}

//==============================================================================
void MainComponent::playModeClicked()
{
    // The Pauses headphones are the Cuts button of the Pauses section.
    pauseSection.getListenButton().setToggleState (cutsButton.getToggleState(), juce::dontSendNotification);
    setPlayOnlyExclusive (0);
}

void MainComponent::setPlayOnlyExclusive (int source)
{
    // One tool's marks at a time.
    if (source != listenSources::sibilance)
        sibilancePanel.turnPlayOnlyOff();
    for (int n = 0; n < numCleanTools; ++n)
        if (source != listenSources::firstCleanTool + n)
            getCleanPanel (n).turnPlayOnlyOff();
    if (source != listenSources::bleed)
        bleedPanel.turnPlayOnlyOff();

    rebuildPlayback();
    waveform.setShowGain (! originalButton.getToggleState());
    updateInfoLine();
}
