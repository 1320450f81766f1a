// MainComponent: the clean tools' panels, rows and tabs. Each clean tool has
// one panel that holds its settings; the window feeds the panels what the
// clean-up analysis found (its marks, whether the result is usable and what it
// says), words their rows, steps through their marks and shows the front
// tool's marks along the waveform and in the colour key. A tool joins the
// dock (toolTabs::cleanToolInDock) once both its finding and its repair work.

#include "app/MainComponent.h"

#include "app/ListenSource.h"
#include "analysis/VoiceType.h"
#include "render/EqFixes.h"
#include "model/ToolInfo.h"
#include "ui/Palette.h"

namespace palette = vellora::ui::palette;

namespace
{
constexpr double defaultRate = 48000.0;

juce::String withCapital (const juce::String& word)
{
    return word.substring (0, 1).toUpperCase() + word.substring (1);
}
} // namespace

//==============================================================================
MainComponent::CleanToolSlot::CleanToolSlot (std::int32_t cleanToolId)
    : panel (cleanToolId), row (getToolInfo (cleanToolId).name), tab (getToolInfo (cleanToolId).name, true)
{
    row.setButtonText (getToolInfo (cleanToolId).name + "...");
}

void MainComponent::setUpCleanTools (const WindowSettings& preferences)
{
    for (int n = 0; n < numCleanTools; ++n)
    {
        auto& slot = *(cleanSlots[(std::size_t) n] = std::make_unique<CleanToolSlot> (n));
        auto& panel = slot.panel;

        // The stored A, B, C and option, always switched off.
        panel.setSettings (preferences.cleanTools[(std::size_t) n]);

        panel.onSwitch = [this, n] { cleanToolSwitched (n); };
        panel.onChange = [this, n]
        {
            storeCleanToolKeys (n);
            cleanToolChanged (n, false);
        };
        panel.onListen = [this, n]
        { setListenExclusive (getCleanPanel (n).isListening() ? listenSources::firstCleanTool + n : listenSources::none); };
        panel.onPlayOnly = [this, n]
        {
            setPlayOnlyExclusive (getCleanPanel (n).isPlayingOnlyMarks() ? listenSources::firstCleanTool + n
                                                                         : listenSources::none);
        };
        panel.onStep = [this, n] (int direction) { stepCleanTool (n, direction); };
        panel.onClose = [this, n] { openToolTab (toolTabs::firstCleanTool + n, false); };
        addChildComponent (panel);

        slot.row.onClick = [this, n] { openToolTab (toolTabs::firstCleanTool + n, true); };

        // Names the window's scripts find the tool by: "clicksPanel", "clicksRow", "clicksTab".
        const juce::String stem (cleanToolStems[(std::size_t) n]);
        panel.setComponentID (stem + "Panel");
        slot.row.setComponentID (stem + "Row");
        slot.tab.setComponentID (stem + "Tab");
    }
}

CleanupPanel& MainComponent::getCleanPanel (int cleanToolId) const
{
    return cleanSlots[(std::size_t) cleanToolId]->panel;
}

CleanToolSettings MainComponent::getCleanToolSettings (int cleanToolId) const
{
    return getCleanPanel (cleanToolId).getSettings();
}

void MainComponent::storeCleanToolKeys (int cleanToolId)
{
    // On, Manual and the hand-set values belong to the recording, not to the program.
    const auto s = getCleanPanel (cleanToolId).getSettings();
    const auto prefix = cleanToolKeyPrefix (cleanToolId);
    settingsFile->setValue (prefix + "A", (double) s.A);
    settingsFile->setValue (prefix + "B", (double) s.B);
    settingsFile->setValue (prefix + "C", (double) s.C);
    settingsFile->setValue (prefix + "Option", s.Option);
}

void MainComponent::cleanToolSwitched (int cleanToolId)
{
    storeCleanToolKeys (cleanToolId);
    updateToolDescriptions();
    rebuildPlayback();
    updateInfoLine();
}

void MainComponent::cleanToolChanged (int cleanToolId, bool rebuildNow)
{
    updateToolDescriptions();

    // While the tool is heard, playback follows the change once it settles.
    const auto& panel = getCleanPanel (cleanToolId);
    if (rebuildNow)
        rebuildPlayback();
    else if (panel.getSettings().On || panel.isListening() || panel.isPlayingOnlyMarks())
        requestPlaybackRebuild();

    updateInfoLine();
}

void MainComponent::stepCleanTool (int cleanToolId, int direction)
{
    if (const auto* marks = getCleanToolMarks (cleanToolId))
        playMark (*marks, cleanSlots[(std::size_t) cleanToolId]->stepIndex, direction);
    refreshToolSteps();
}

void MainComponent::resetCleanToolsForOpen()
{
    // Every clean tool off; the EQ fixes go back to the automatic voice type.
    for (int n = 0; n < numCleanTools; ++n)
    {
        auto& slot = *cleanSlots[(std::size_t) n];
        auto s = slot.panel.getSettings();
        s.On = false;
        if (n == cleanMush)
            s.C = 0.0f;
        slot.panel.setSettings (s);
        slot.stepIndex = -1;
    }
    updateToolDescriptions();
}

void MainComponent::applyCleanToolSettings (const std::array<CleanToolSettings, numCleanTools>& blocks, bool& changed)
{
    for (int n = 0; n < numCleanTools; ++n)
    {
        auto& panel = getCleanPanel (n);
        if (! cleanToolSettingsEqual (panel.getSettings(), blocks[(std::size_t) n]))
        {
            panel.setSettings (blocks[(std::size_t) n]);
            changed = true;
        }
    }
}

//==============================================================================
const MarkList* MainComponent::getCleanToolMarks (int cleanToolId) const
{
    if (cleanToolId == cleanClicks && clickMap != nullptr)
        return &clickMap->stretches;
    return gainEventMaps.marksOf (cleanToolId);
}

juce::String MainComponent::describeCleanToolResult (int cleanToolId, bool& ready) const
{
    ready = false;
    if (const auto* marks = getCleanToolMarks (cleanToolId))
    {
        ready = ! marks->empty();
        return cleanToolId == cleanBreaths ? describeBreaths() : juce::String();
    }
    if (cleanupFeatures == nullptr)
        return {};

    const auto& f = *cleanupFeatures;
    const auto a = getCleanPanel (cleanToolId).getSettings().A;
    switch (cleanToolId)
    {
        case cleanNoise:
            if (f.noisePower.empty())
                return "There's no room noise to learn from: the pauses are digital silence (a gated track), so "
                       "there's nothing to take out.";
            ready = a > 0.0f;
            return "Room noise learned: about " + juce::String (juce::roundToInt (f.quietLevelDb)) + " dB.";
        case cleanReverb:
            ready = a > 0.0f;
            if (f.roomEcho.empty())
                return "Too little talking to learn the room's echo from: only the ringing after the words is turned "
                       "down. Set the room's ring time below, then listen.";
            return "Learned this room's echo from the talking: it's taken out during the words and after them. Set "
                   "the room's ring time below, then listen.";
        default:
            return describeVoiceToolResult (cleanToolId, ready);
    }
}

void MainComponent::updateToolDescriptions()
{
    // A map that marks the same clicks of the same features keeps its
    // identity, so that the snapshots built from it still sound the same.
    if (cleanupFeatures != nullptr)
    {
        auto map = vellora::computeClickMap (cleanupFeatures, getCleanPanel (cleanClicks).getSettings().A);
        if (clickMap == nullptr || ! map->sameMarksAs (*clickMap))
            clickMap = std::move (map);
    }
    else
    {
        clickMap.reset();
    }
    updateGainEventMaps();
    updateVoice();

    const auto hasResult = recordingFileExists();
    const auto busy = hasResult && cleanupFeatures == nullptr;
    const auto rate = sampleRate > 0.0 ? sampleRate : defaultRate;

    for (int n = 0; n < numCleanTools; ++n)
    {
        auto& slot = *cleanSlots[(std::size_t) n];
        auto& panel = slot.panel;

        bool ready = false;
        const auto note = describeCleanToolResult (n, ready);
        const auto* marks = getCleanToolMarks (n);
        panel.setResult (hasResult, busy, marks, rate, hasResult && ready, note);

        // A step index left beyond a list that shrank is never used.
        slot.stepCount = marks != nullptr ? (std::int32_t) marks->size() : 0;
        if (slot.stepIndex >= slot.stepCount)
            slot.stepIndex = -1;

        const auto colour = juce::Colour (panel.isActive()                         ? palette::accent
                                          : marks != nullptr && ! marks->empty() ? palette::marksFound
                                                                                   : palette::text);
        slot.row.setButtonText (panel.getRowStatus());
        slot.row.setColour (juce::TextButton::textColourOffId, colour);
        slot.row.setColour (juce::TextButton::textColourOnId, colour);
        slot.row.setTooltip ((hasResult ? panel.getDockStatus() + ". " : juce::String()) + getToolInfo (n).description);
    }

    updateColourKey();
    refreshToolSteps();
}

//==============================================================================
std::int32_t MainComponent::getPickedVoiceType() const
{
    // The voice picked for the tools is kept in the EQ fixes' C value.
    return voiceTypeOf (getCleanPanel (cleanMush).getSettings().C);
}

void MainComponent::updateVoice()
{
    // Auto: the type the clean-up analysis hears in the voice, once it has a pitch.
    auto effective = getPickedVoiceType();
    if (effective == vellora::voice::automatic && cleanupFeatures != nullptr && cleanupFeatures->medianPitchHz > 0.0f)
        effective = vellora::classifyVoiceType (cleanupFeatures->medianPitchHz, cleanupFeatures->formantSpacingHz).voiceType;

    // The plosives' Below row at its lowest follows the voice.
    const auto lowHz = vellora::plosiveBandByVoice[vellora::voiceTableIndex (effective)];
    showVoice (effective);
    getCleanPanel (cleanPlosives)
        .setAutoValueText (effective == vellora::voice::automatic ? juce::String ("Auto")
                                                                  : "Auto " + juce::String (juce::roundToInt (lowHz)) + " Hz");
}

//==============================================================================
void MainComponent::refreshToolSteps()
{
    for (int n = 0; n < numCleanTools; ++n)
    {
        auto& slot = *cleanSlots[(std::size_t) n];
        const auto* marks = getCleanToolMarks (n);
        if (! slot.tabOpen || marks == nullptr)
            continue;

        const auto at = findMarkAtPlayhead (*marks);
        if (at != slot.stepState)
        {
            slot.stepState = at;
            slot.panel.setStep (at.index, at.near);
        }
    }
}

void MainComponent::updateColourKey()
{
    juce::String name;
    bool fixing = false;
    std::vector<Interval> shown;

    const auto tool = frontTab - toolTabs::firstCleanTool;
    if (isAnalysed() && tool >= 0 && tool < numCleanTools)
    {
        if (const auto* marks = getCleanToolMarks (tool); marks != nullptr && ! marks->empty())
        {
            fixing = getCleanPanel (tool).getSettings().On;
            name = withCapital (getToolInfo (tool).markSingular);
            if (fixing)
                name << (tool == cleanClicks ? " (repaired)" : " (turned down)");
            shown.reserve (marks->size());
            for (const auto& [start, end] : *marks)
                shown.push_back ({ start, end });
        }
    }

    // How far each mark is turned down, for the tools that turn marks down while they do.
    std::vector<float> levels;
    if (fixing)
        levels = getMarkLevels (tool);
    waveform.setToolMarks (std::move (shown), fixing, std::move (levels));
    updateReductionCurve();
    waveform.repaint();

    toolMarkName = name;
    toolMarksBeingFixed = fixing;
    updateMarksKey();
}

void MainComponent::closeCleanToolTab (int cleanToolId)
{
    // A tool that is no longer shown is no longer listened to on its own.
    auto& panel = getCleanPanel (cleanToolId);
    if (! panel.isListening() && ! panel.isPlayingOnlyMarks())
        return;

    panel.turnListenOff();
    panel.turnPlayOnlyOff();
    rebuildPlayback();
    waveform.setShowGain (! originalButton.getToggleState());
    updateInfoLine();
}

//==============================================================================
// The export report's lines of the clean tools: those in the dock that are
// at work, in their panels' words.

bool MainComponent::isCleanToolActive (int cleanToolId)
{
    return recordingFileExists() && cleanToolId >= 0 && cleanToolId < numCleanTools
        && toolTabs::cleanToolInDock (cleanToolId) && getCleanPanel (cleanToolId).isActive();
}

juce::String MainComponent::getCleanToolDockStatus (int cleanToolId)
{
    if (cleanToolId < 0 || cleanToolId >= numCleanTools || ! toolTabs::cleanToolInDock (cleanToolId))
        return {};
    return getCleanPanel (cleanToolId).getDockStatus();
}
