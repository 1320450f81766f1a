// The waveform repaints at every display refresh while playback runs, so one
// paint of a long recording must take far less than a frame (16.7 ms at 60 Hz)
// whether the whole recording is in view or only a few seconds of it.

#include "model/PauseDetection.h"
#include "ui/WaveformView.h"
#include "ui/WaveformViewOverview.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr std::int32_t blockSize = 480;
constexpr std::int64_t threeHours = 3 * 3600 * 48000;
constexpr std::int64_t numBlocks = threeHours / blockSize; // 1,080,000
constexpr int viewWidth = 1280, viewHeight = 420;

/** Starts the framework's GUI side once, for all benchmarks. It is never shut
    down: at exit the framework's own lists of objects to delete may already be
    gone before a static of ours, and the process ends anyway.
*/
void startFramework()
{
    [[maybe_unused]] static auto* framework = new juce::ScopedJuceInitialiser_GUI();
}

/** Three hours of talk: phrases of 1.5 to 4 s between pauses of 0.3 to 1.5 s,
    with every layer and mark lane that the view can draw filled in.
*/
struct LongRecording
{
    std::vector<float> peaks, levels;
    PauseDetection edit;
    std::shared_ptr<const std::vector<float>> appliedGains, comparedGains;
    std::vector<float> reductions;
    std::vector<Interval> toolMarks, sibilanceMarks, bleedMarks;
    std::vector<float> sibilancePeaks;

    LongRecording()
    {
        std::mt19937 random (7);
        std::uniform_real_distribution<float> speechDb (-30.0f, -8.0f), roomDb (-64.0f, -56.0f);
        std::uniform_int_distribution<int> phraseBlocks (150, 400), pauseBlocks (30, 150);

        peaks.reserve ((size_t) numBlocks);
        levels.reserve ((size_t) numBlocks);
        bool speaking = false;
        while ((std::int64_t) levels.size() < numBlocks)
        {
            const int run = speaking ? phraseBlocks (random) : pauseBlocks (random);
            for (int i = 0; i < run && (std::int64_t) levels.size() < numBlocks; ++i)
            {
                const float level = speaking ? speechDb (random) : roomDb (random);
                levels.push_back (level);
                peaks.push_back (level + 3.0f);
            }
            speaking = ! speaking;
        }

        IntervalSet kept, removed;
        for (std::int64_t minute = 1; minute < 180; minute += 7)
        {
            kept.add ({ minute * 60 * 48000, minute * 60 * 48000 + 96000 });
            removed.add ({ (minute + 3) * 60 * 48000, (minute + 3) * 60 * 48000 + 48000 });
        }
        edit = findPauses (levels, blockSize, threeHours, sampleRate, {}, {}, kept, removed);

        std::vector<float> gains ((size_t) numBlocks);
        for (size_t i = 0; i < gains.size(); ++i)
            gains[i] = (float) (i % 1000) * 0.004f - 2.0f;
        appliedGains = std::make_shared<const std::vector<float>> (gains);
        comparedGains = appliedGains;
        reductions.assign ((size_t) numBlocks, 0.0f);
        for (size_t i = 0; i < reductions.size(); i += 97)
            reductions[i] = -6.0f;

        // A breath every 2 s, a sibilant every 1.5 s, bleed every 20 s.
        for (std::int64_t at = 48000; at < threeHours; at += 96000)
            toolMarks.push_back ({ at, at + 9600 });
        for (std::int64_t at = 24000; at < threeHours; at += 72000)
        {
            sibilanceMarks.push_back ({ at, at + 4800 });
            sibilancePeaks.push_back ((float) (at % 13));
        }
        for (std::int64_t at = 0; at < threeHours; at += 960000)
            bleedMarks.push_back ({ at, at + 96000 });
    }

    WaveformData record()
    {
        WaveformData d;
        d.peakLevels = &peaks;
        d.levels = &levels;
        d.editLists = &edit;
        d.blockSize = blockSize;
        d.sampleRate = sampleRate;
        d.length = threeHours;
        d.threshold = -45.0f;
        return d;
    }
};

LongRecording& recording()
{
    static LongRecording r;
    return r;
}

/** A view of the recording, with or without every layer and mark. */
std::unique_ptr<WaveformView> makeView (bool everything)
{
    startFramework();
    auto& r = recording();
    auto view = std::make_unique<WaveformView>();
    view->setSize (viewWidth, viewHeight);
    auto data = r.record();
    if (everything)
    {
        data.appliedGains = r.appliedGains;
        data.comparedGains = r.comparedGains;
    }
    view->setData (data);
    if (everything)
    {
        view->setReductionLayer (r.reductions);
        view->setToolMarks (r.toolMarks, true, {});
        view->setSibilanceMarks (r.sibilanceMarks, true, r.sibilancePeaks);
        view->setBleedMarks (r.bleedMarks);
        view->setLoop (threeHours / 3, threeHours / 2, true);
    }
    view->setPlayhead (threeHours / 2, false);
    return view;
}

void paintViews (benchmark::State& state, WaveformView& view)
{
    juce::Image image (juce::Image::RGB, viewWidth, viewHeight, false);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}

/** arg 0: levels and cuts only; arg 1: every gain layer and mark lane too. */
void BM_PaintWholeRecording (benchmark::State& state)
{
    auto view = makeView (state.range (0) != 0);
    paintViews (state, *view);
}

/** Ten seconds in view (about 8 ms per pixel), in the middle of the recording. */
void BM_PaintTenSeconds (benchmark::State& state)
{
    auto view = makeView (state.range (0) != 0);
    view->setView ((double) threeHours / 2, 10.0 * sampleRate / view->getWaveWidth());
    paintViews (state, *view);
}

/** The finest zoom: one level block over eight pixels. */
void BM_PaintFinestZoom (benchmark::State& state)
{
    auto view = makeView (state.range (0) != 0);
    view->setView ((double) threeHours / 2, 1.0);
    paintViews (state, *view);
}

/** Drawing the overview strip's whole-recording picture again, as after a
    threshold change.
*/
void BM_OverviewPictureRedraw (benchmark::State& state)
{
    auto view = makeView (false);
    auto& overview = view->getOverview();
    auto data = recording().record();
    juce::Image image (juce::Image::RGB, overview.getWidth(), overview.getHeight(), false);
    float threshold = -45.0f;
    for (auto _ : state)
    {
        threshold = threshold < -44.0f ? -43.0f : -45.0f;
        data.threshold = threshold;
        view->setData (data);
        juce::Graphics g (image);
        overview.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
} // namespace

BENCHMARK (BM_PaintWholeRecording)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintTenSeconds)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintFinestZoom)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OverviewPictureRedraw)->Unit (benchmark::kMillisecond);
