// The clean tools on the message thread, over the one-hour 48 kHz stereo
// 24-bit recording's clean-up features (HourRecording.h): one step of the
// Clicks sensitivity does what the window does for it (the click map again,
// the eleven panels' results and texts, their rows, the waveform's marks and
// the colour key), which must fit well inside one display frame (16 ms); and
// a playback rebuild with Clicks on and listened to (the reader, the source
// and its chain with the hour's click map), which must stay under 20 ms.

#include "HourRecording.h"

#include "jobs/CleanupJob.h"
#include "model/EditPlan.h"
#include "model/ToolInfo.h"
#include "render/EditedAudioSource.h"
#include "render/RecordingFormats.h"
#include "render/RecordingReader.h"
#include "repair/CleanupPanel.h"
#include "ui/ColourKey.h"
#include "ui/Palette.h"
#include "ui/ToolRow.h"
#include "ui/WaveformView.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace
{
using vellora::bench::HourRecording;

constexpr float lowSensitivity = 50.0f, highSensitivity = 80.0f;

/** Starts the framework's GUI side once; never shut down (see WaveformViewBench). */
void startFramework()
{
    [[maybe_unused]] static auto* framework = new juce::ScopedJuceInitialiser_GUI();
}

/** The hour's clean-up features, made once by the clean-up job's own body. */
std::shared_ptr<const vellora::CleanupFeatures> hourFeatures()
{
    static const auto features = []
    {
        juce::AudioFormatManager formats;
        registerRecordingFormats (formats);
        RecordingAsOpened recording (formats, vellora::bench::hourRecording());
        return runCleanupAnalysis (recording, HourRecording::frames, HourRecording::sampleRate, 480,
                                   [] { return false; });
    }();
    return features;
}

/** What the window shows of the clean tools: eleven panels and rows, the waveform and the colour key. */
struct CleanToolsOnScreen
{
    std::array<std::unique_ptr<CleanupPanel>, numCleanTools> panels;
    std::array<std::unique_ptr<vellora::ui::ToolRow>, numCleanTools> rows;
    WaveformView waveform;
    ColourKey colourKey;
    std::shared_ptr<const vellora::ClickMap> clickMap;

    CleanToolsOnScreen()
    {
        for (int n = 0; n < numCleanTools; ++n)
        {
            panels[(std::size_t) n] = std::make_unique<CleanupPanel> (n);
            panels[(std::size_t) n]->setSize (400, 600);
            rows[(std::size_t) n] = std::make_unique<vellora::ui::ToolRow> (getToolInfo (n).name);
        }
        auto s = panels[cleanClicks]->getSettings();
        s.On = true;
        panels[cleanClicks]->setSettings (s);
    }

    /** One sensitivity step: the work of the window's tool descriptions. */
    void step (const std::shared_ptr<const vellora::CleanupFeatures>& features, float sensitivity)
    {
        auto map = vellora::computeClickMap (features, sensitivity);
        if (clickMap == nullptr || ! map->sameMarksAs (*clickMap))
            clickMap = std::move (map);

        for (int n = 0; n < numCleanTools; ++n)
        {
            auto& panel = *panels[(std::size_t) n];
            const auto* marks = n == cleanClicks ? &clickMap->stretches : nullptr;
            panel.setResult (true, false, marks, HourRecording::sampleRate, marks != nullptr && ! marks->empty(), {});
            auto& row = *rows[(std::size_t) n];
            const auto colour = juce::Colour (panel.isActive() ? vellora::ui::palette::accent : vellora::ui::palette::text);
            row.setButtonText (panel.getRowStatus());
            row.setColour (juce::TextButton::textColourOffId, colour);
            row.setTooltip (panel.getDockStatus() + ". " + getToolInfo (n).description);
        }

        std::vector<Interval> shown;
        shown.reserve (clickMap->stretches.size());
        for (const auto& [start, end] : clickMap->stretches)
            shown.push_back ({ start, end });
        waveform.setToolMarks (std::move (shown), true, {});
        colourKey.setMarks (false, false, sensitivity > lowSensitivity ? "Click (repaired)" : "Click", true);
    }
};

void BM_ClicksSensitivityStep (benchmark::State& state)
{
    startFramework();
    const auto features = hourFeatures();
    if (features == nullptr)
    {
        state.SkipWithError ("the hour's clean-up features could not be made");
        return;
    }

    CleanToolsOnScreen screen;
    bool high = false;
    for (auto _ : state)
    {
        high = ! high;
        screen.step (features, high ? highSensitivity : lowSensitivity);
    }
    screen.step (features, highSensitivity);
    state.counters["marksAt80"] = (double) screen.clickMap->stretches.size();
}

void BM_ClicksListenedPlaybackRebuild (benchmark::State& state)
{
    const auto features = hourFeatures();
    if (features == nullptr)
    {
        state.SkipWithError ("the hour's clean-up features could not be made");
        return;
    }

    juce::AudioFormatManager formats;
    registerRecordingFormats (formats);
    const auto recording = vellora::bench::hourRecording();
    const auto plan = buildEditMap ({ { 0, HourRecording::frames } }, HourRecording::frames, 0, muteLayout, {}, 0);
    RenderSettings settings;
    settings.clean[cleanClicks].On = true;
    settings.cleanupFeatures = features;
    settings.clickMap = vellora::computeClickMap (features, lowSensitivity);

    for (auto _ : state)
    {
        auto source = std::make_unique<EditedAudioSource> (openRecordingFile (formats, recording), plan, settings,
                                                           listenClicks);
        benchmark::DoNotOptimize (source.get());
    }
    state.counters["marks"] = (double) settings.clickMap->stretches.size();
}
} // namespace

BENCHMARK (BM_ClicksSensitivityStep)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ClicksListenedPlaybackRebuild)->Unit (benchmark::kMillisecond);
