// The voice tools' detail views in the main window: what the clean-up
// analysis learned, the compressor meter and the playhead that drive them,
// and the other tools' mark counts that the EQ fixes read.

#include "app/MainComponent.h"

#include "repair/CleanupPanel.h"
#include "repair/VoiceToolView.h"

namespace
{
constexpr std::array<int, 4> voiceToolIds { cleanEq, cleanCompressor, cleanTone, cleanMush };
} // namespace

void MainComponent::connectVoiceToolViews()
{
    // The compressor's view reads the table every render of the compressor fills.
    if (auto* view = getCleanPanel (cleanCompressor).getView())
        view->setCompressorMeter (compressorMeter);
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
    if (view == nullptr || ! panel.isShowing())
        return;
    // The playhead already on the recording's own timeline, where the stage writes the meter.
    view->setPlayhead (transportSwitch.getPlayheadSample(), transportSwitch.isPlaying());
}
