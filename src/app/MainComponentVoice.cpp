// The voice in the main window: the Voice row, tab and panel with the voice
// picked for every tool, and the voice tools' detail views with what the
// clean-up analysis learned, the compressor meter and the playhead that drive
// them, and the other tools' mark counts that the EQ fixes read.

#include "app/MainComponent.h"

#include "app/ShownOnScreen.h"

#include "repair/CleanupPanel.h"
#include "repair/VoiceToolView.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr std::array<int, 4> voiceToolIds { cleanEq, cleanCompressor, cleanTone, cleanMush };
} // namespace

void MainComponent::connectVoiceToolViews()
{
    // The compressor's view reads the table every render of the compressor fills.
    if (auto* view = getCleanPanel (cleanCompressor).getView())
        view->setCompressorMeter (compressorMeter);

    voiceRow.setButtonText ("Voice...");
    voiceRow.setTooltip ("The voice every tool places itself for (detected, or pick it), with a map of it: its pitch, its "
                         "formants and where each tool works for it");
    voiceRow.onClick = [this] { openToolTab (toolTabs::voice, true); };
    voicePanel.onVoicePicked = [this] (int type) { voicePicked (type); };
    addChildComponent (voicePanel);
    voicePanel.setComponentID ("voicePanel");
    voiceRow.setComponentID ("voiceRow");
    voiceTab.setComponentID ("voiceTab");
}

void MainComponent::voicePicked (int voiceType)
{
    // The voice picked for every tool lives in the last digit of the EQ fixes' C.
    auto& fixes = getCleanPanel (cleanMush);
    auto s = fixes.getSettings();
    if (voiceTypeOf (s.C) == voiceType)
        return;
    const float higherDigits = std::isfinite (s.C) ? std::floor (std::round (s.C) / 10.0f) * 10.0f : 0.0f;
    s.C = higherDigits + (float) voiceType;
    fixes.setSettings (s);
    if (fixes.onSwitch != nullptr)
        fixes.onSwitch();
    updateVoice();
}

void MainComponent::showVoice (vellora::VoiceType effective)
{
    const auto picked = getPickedVoiceType();
    VoiceBandMarks marks;
    if (effective >= vellora::voice::bass)
    {
        const auto k = vellora::voiceTableIndex (effective);
        const auto plosiveRowC = getCleanPanel (cleanPlosives).getSettings().C;
        marks.plosiveBelowHz = plosiveRowC > 50.5f ? plosiveRowC : vellora::plosiveBandByVoice[k];
        marks.consonantAboveHz = vellora::consonantBandByVoice[k];
    }
    marks.sibilanceFromHz = sibilancePanel.getSettings().aboveHz;
    marks.plosiveOn = getCleanPanel (cleanPlosives).getSettings().On;
    marks.consonantOn = getCleanPanel (cleanConsonants).getSettings().On;
    marks.sibilanceOn = sibilancePanel.getSettings().on;
    voicePanel.setResult (cleanupFeatures, cleanupRunning, picked, marks);
    voiceRow.setButtonText ("Voice: " + voicePanel.getAutoLabel());
}

void MainComponent::feedVoiceToolViews()
{
    for (const auto id : voiceToolIds)
        getCleanPanel (id).setLevels (cleanupFeatures);
    updateVoiceToolCounts();
}

void MainComponent::updateVoiceToolCounts()
{
    auto* view = getCleanPanel (cleanMush).getView();
    if (view == nullptr)
        return;
    const auto count = [this] (int id)
    {
        const auto* marks = getCleanToolMarks (id);
        return marks != nullptr ? (int) marks->size() : 0;
    };
    const int sibilants = sibilanceMap != nullptr ? (int) sibilanceMap->stretches.size() : 0;
    // The view refreshes only when a count changed, so asking every tick costs nothing.
    view->setToolCounts (sibilants, count (cleanConsonants), count (cleanPlosives));
}

void MainComponent::feedCompressorView()
{
    auto& panel = getCleanPanel (cleanCompressor);
    auto* view = panel.getView();
    if (view == nullptr || ! isShownOnScreen (panel))
        return;
    const auto playing = transportSwitch.isPlaying();
    std::int64_t position = 0;
    if (const auto* source = transportSwitch.getActiveSource())
    {
        const auto& transport = transportSwitch.getActiveTransport();
        const auto transportRate = transport.getSourceSampleRate();
        const auto measured = transportRate > 0.0 ? (double) transport.getReadPosition() / transportRate : 0.0;
        const auto seconds = compressorPlayhead.follow (measured, playbackClock.getMillisecondCounterHiRes(), playing);
        // On the recording's own timeline, where the stage writes the meter.
        position = editedToSource (source->getPlan(), std::llrint (std::max (seconds, 0.0) * source->getSampleRate()));
    }
    view->setPlayhead (position, playing);
}
