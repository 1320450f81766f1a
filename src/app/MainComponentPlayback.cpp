// MainComponent: playback rebuilds and the render settings snapshot.

#include "app/MainComponent.h"

#include "app/ListenSource.h"
#include "render/RecordingAsOpened.h"

//==============================================================================
void MainComponent::requestPlaybackRebuild()
{
    // A change: the timer rebuilds once things have been quiet for a moment.
    quiet.noteChange();
    quiet.request (DeferredWork::playbackRebuild);
}

void MainComponent::rebuildPlayback()
{
    quiet.clearRequest (DeferredWork::playbackRebuild);

    // A recording whose file went away, or can no longer be read, keeps
    // playing what it played (or stays where it stood): a source without its
    // file would only play silence from the start.
    if (currentFile == juce::File() || ! currentFile.existsAsFile())
        return;

    // Playback reads the file opened, as everything does, and goes silent
    // once it finds it changed on disk: new bytes are never played in the
    // format the file had.
    auto reader = RecordingAsOpened (formatManager, openedRecording).openReader (RecordingAsOpened::OnChange::silence);
    if (reader == nullptr)
        return;

    const auto listen = getListenTarget();
    auto playback = makePlaybackPlan (edit, getPlayMode(), listen, playAsRecorded, getPlayOnlyMarks(),
                                      cleanupFeatures.get());
    renderSettings = buildRenderSettings();

    auto source = std::make_unique<EditedAudioSource> (std::move (reader), std::move (playback.plan),
                                                       renderSettings, listen);
    playbackFollowsTheEdit = playback.followsEdit;

    // Straight after a switch the new source waits: it is made again later.
    if (transportSwitch.install (std::move (source)) == TransportSwitch::Installed::postponed)
        quiet.request (DeferredWork::playbackRebuild);
}

RenderSettings MainComponent::buildRenderSettings() const
{
    auto settings = RenderSettings::fromHumSettings (humPanel.getSettings());
    settings.humTrack = humTrack;
    settings.sibilance = sibilancePanel.getSettings();
    settings.sibilanceMap = sibilanceMap;
    settings.bleed = bleedPanel.getSettings();
    settings.bleedMap = bleedMap;

    // Loudness control works through the leveler curve, and is off while Compare is down.
    settings.loudness = loudnessPanel.getTargets();
    settings.loudness.on = settings.loudness.on && loudnessCurve != nullptr && ! loudnessPanel.isComparing();
    settings.loudnessCurve = loudnessCurve;

    // Reverb, EQ, tone and boxiness are never switched on from the window.
    for (int n = 0; n < numCleanTools; ++n)
    {
        auto& block = settings.clean[(std::size_t) n];
        block = getCleanPanel (n).getSettings();
        block.On = block.On && toolTabs::cleanToolInDock (n);
    }

    settings.cleanupFeatures = cleanupFeatures;
    settings.clickMap = clickMap;
    settings.plosiveMap = gainEventMaps.mapOf (cleanPlosives);
    settings.breathMap = gainEventMaps.mapOf (cleanBreaths);
    settings.consonantMap = gainEventMaps.mapOf (cleanConsonants);
    settings.speechMask = edit.getSpeechMask();
    settings.compressorMeter = compressorMeter;

    settings.voiceGain = 1.0f;
    settings.backgroundGain = 0.0f;
    settings.musicGain = 1.0f;
    return settings;
}

ListenTarget MainComponent::getListenTarget() const
{
    // The first headphones found on win, in this order. Among the clean
    // tools the consonants come before the breaths.
    if (enhancePanel.backgroundListen.getToggleState())
        return listenBackground;
    if (enhancePanel.musicListen.getToggleState())
        return listenMusic;
    if (humPanel.isListening())
        return listenHum;
    if (sibilancePanel.isListening())
        return listenSibilance;
    if (bleedPanel.isListening() && bleedHasMarks())
        return listenBleed;

    static constexpr std::pair<int, ListenTarget> cleanOrder[] = {
        { cleanClicks, listenClicks }, { cleanPlosives, listenPlosives }, { cleanNoise, listenNoise },
        { cleanReverb, listenReverb }, { cleanConsonants, listenConsonants }, { cleanBreaths, listenBreaths },
        { cleanEq, listenEq }, { cleanCompressor, listenCompressor }, { cleanTone, listenTone },
        { cleanMush, listenMush }, { cleanBoxiness, listenBoxiness },
    };
    for (const auto& [tool, target] : cleanOrder)
        if (getCleanPanel (tool).isListening())
            return target;
    return listenNone;
}

std::vector<Interval> MainComponent::getPlayOnlyMarks() const
{
    // The first tool whose "Play only these" is on and that has marks; an
    // empty list plays nothing as marks.
    if (sibilancePanel.isPlayingOnlyMarks() && sibilanceMap != nullptr)
        return getSibilancePlayOnlyMarks();
    if (bleedPanel.isPlayingOnlyMarks() && bleedMap != nullptr)
        return getBleedPlayOnlyMarks();

    for (int n = 0; n < numCleanTools; ++n)
    {
        if (! getCleanPanel (n).isPlayingOnlyMarks())
            continue;
        if (const auto* marks = getCleanToolMarks (n))
        {
            std::vector<Interval> intervals;
            intervals.reserve (marks->size());
            for (const auto& [start, end] : *marks)
                intervals.push_back ({ start, end });
            return intervals;
        }
    }
    return {};
}

void MainComponent::setListenExclusive (int source)
{
    // One tool's headphones at a time.
    if (source != listenSources::hum)
        humPanel.stopListening();
    if (source != listenSources::sibilance)
        sibilancePanel.turnListenOff();
    for (int n = 0; n < numCleanTools; ++n)
        if (source != listenSources::firstCleanTool + n)
            getCleanPanel (n).turnListenOff();
    if (source != listenSources::bleed)
        bleedPanel.turnListenOff();
    if (source != listenSources::background)
        enhancePanel.backgroundListen.setToggleState (false, juce::dontSendNotification);
    if (source != listenSources::music)
        enhancePanel.musicListen.setToggleState (false, juce::dontSendNotification);

    rebuildPlayback();
    updateInfoLine();
}
