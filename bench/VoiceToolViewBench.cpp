// The voice tools' views on a three-hour recording: a refresh (which works
// the recommendation out again) must stay well under a frame, and so must a
// paint of the EQ fixes' chart and of the compressor's last 4 seconds while
// the recording plays.

#include "repair/VoiceToolView.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr std::int32_t hop = 480;
constexpr std::int64_t threeHours = 3 * 3600 * 48000;

void startFramework()
{
    [[maybe_unused]] static auto* framework = new juce::ScopedJuceInitialiser_GUI();
}

/** Three hours of talk as the clean-up analysis would describe it. */
std::shared_ptr<const vellora::CleanupFeatures> threeHourFeatures()
{
    static const auto features = []
    {
        auto f = std::make_shared<vellora::CleanupFeatures>();
        f->sampleRate = sampleRate;
        f->hop = hop;
        f->length = threeHours;
        std::mt19937 random (11);
        std::uniform_real_distribution<float> speechDb (-34.0f, -8.0f), roomDb (-66.0f, -58.0f);
        std::uniform_int_distribution<int> phrase (150, 400), pause (30, 150);
        const auto frames = (std::size_t) f->frameCount();
        f->levelDb.reserve (frames);
        f->pitchHz.reserve (frames);
        bool speaking = false;
        while (f->levelDb.size() < frames)
        {
            const int run = speaking ? phrase (random) : pause (random);
            for (int i = 0; i < run && f->levelDb.size() < frames; ++i)
            {
                f->levelDb.push_back (speaking ? speechDb (random) : roomDb (random));
                f->pitchHz.push_back (speaking ? 110.0f + (float) (i % 40) : 0.0f);
            }
            speaking = ! speaking;
        }
        f->quietLevelDb = -62.0f;
        f->loudLevelDb = -10.0f;
        f->medianPitchHz = 125.0f;
        f->formantSpacingHz = 1050.0f;
        f->formantHz = { 520.0f, 1500.0f, 2550.0f, 3500.0f };
        f->speechPower.resize (1025);
        f->noisePower.assign (1, std::vector<float> (1025));
        for (std::size_t k = 0; k < 1025; ++k)
        {
            const double hz = (double) k * sampleRate / 2048.0;
            f->speechPower[k] = (float) (1e-3 / (1.0 + std::pow (hz / 400.0, 2.0)));
            f->noisePower[0][k] = 1e-9f;
        }
        return std::shared_ptr<const vellora::CleanupFeatures> (f);
    }();
    return features;
}

/** A view of a kind on Recommended, with the three-hour analysis. */
std::unique_ptr<VoiceToolView> makeView (int kind, int width, int height)
{
    startFramework();
    auto view = std::make_unique<VoiceToolView> (kind);
    auto s = defaultCleanToolSettings (kind);
    s.On = true;
    s.Manual = false;
    view->setSettings (s);
    view->setLevels (threeHourFeatures());
    view->setBounds (0, 0, width, height);
    return view;
}

void BM_Refresh (benchmark::State& state)
{
    auto view = makeView ((int) state.range (0), 660, 560);
    for (auto _ : state)
        view->refresh();
}
BENCHMARK (BM_Refresh)->DenseRange (5, 8)->Unit (benchmark::kMillisecond);

void BM_PaintFixesChart (benchmark::State& state)
{
    auto view = makeView (8, 660, 560);
    juce::Image image (juce::Image::ARGB, 660, 560, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        view->paint (g);
    }
}
BENCHMARK (BM_PaintFixesChart)->Unit (benchmark::kMillisecond);

/** The compressor in a display mode, its meter holding the last 4 seconds
    before the playhead, repainted after each step of the playhead as the
    main window's timer moves it.
*/
void BM_CompressorPlaying (benchmark::State& state)
{
    auto view = makeView (6, 660, 342);
    for (auto* child : view->getChildren())
        if (child->getComponentID() == (state.range (0) == 2 ? "viewHistory" : "viewCurve"))
            if (auto* button = dynamic_cast<juce::Button*> (child))
            {
                button->setToggleState (true, juce::dontSendNotification);
                button->onClick();
            }
    auto meter = std::make_shared<vellora::CompressorMeter>();
    const std::int64_t start = 600 * 48000;
    for (std::int64_t t = start / 48 - 5000; t <= start / 48 + 100000; ++t)
        meter->write (t, -20.0f + (float) (t % 17), -(float) (t % 9));
    view->setCompressorMeter (meter);

    juce::Image image (juce::Image::ARGB, 660, 342, true);
    std::int64_t playhead = start;
    for (auto _ : state)
    {
        playhead += 1584; // 33 ms
        view->setPlayhead (playhead, true);
        juce::Graphics g (image);
        g.reduceClipRegion (view->getCompressorDisplay());
        view->paint (g);
    }
}
BENCHMARK (BM_CompressorPlaying)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
} // namespace
