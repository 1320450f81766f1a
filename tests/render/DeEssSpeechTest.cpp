// The de-esser end to end on real speech: the speech recording with six
// bursts of 6-9 kHz noise mixed in after words (made by sox), analysed as the
// window analyses it, marked, and rendered through the chain with Reduce on.
// numpy measures the result.

#include "RenderTestSupport.h"

#include "analysis/AutoThreshold.h"
#include "analysis/LevelAnalyzer.h"
#include "analysis/SibilanceFeatures.h"
#include "analysis/SibilanceMap.h"
#include "render/RenderChain.h"
#include "support/ReferenceTools.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

using namespace vellora::test;

namespace
{
// Where the fixture's bursts start, seconds (tests/support/make-sibilance-fixture.sh).
constexpr double burstTimes[] = { 1.80, 3.70, 6.15, 8.05, 12.60, 14.95 };
// Each burst lasts 120 ms from its listed start.
constexpr double burstSeconds = 0.12;
constexpr double rate = 48000.0;
} // namespace

// Needs sox to make the fixture and python3 with numpy to measure; each missing tool turns into a
// failed assertion with a message.
TEST (DeEssSpeech, BurstsAfterWordsAreMarkedAndTurnedDownAboveAboveOnly)
{
    TempFolder folder;
    const auto fixture = folder / "sibilance.wav";
    runProgram ({ "bash", juce::String (VELLORA_SOURCE_DIR) + "/tests/support/make-sibilance-fixture.sh",
                  dataFile ("speech-48k-mono.wav").getFullPathName(), fixture.getFullPathName() });
    auto reader = openWav (fixture);
    ASSERT_NE (reader, nullptr) << "sox is needed (scripts/setup.sh)";

    const auto length = (std::int64_t) reader->lengthInSamples;
    auto audio = std::make_shared<Channels> (1, std::vector<float> ((std::size_t) length));
    {
        float* channel = (*audio)[0].data();
        // Reads the whole fixture into the single channel at once.
        reader->read (&channel, 1, 0, (int) length);
    }

    // The first analysis, the threshold it picks, and the levels above 5 kHz.
    vellora::LevelAnalyzer analysis;
    analysis.prepare (rate, 1, 80.0f);
    const float* input = (*audio)[0].data();
    analysis.process (&input, 1, (int) length);
    analysis.finish();
    // The threshold is picked from the percentiles of the first analysis's levels, the same input
    // the map gets below.
    const auto threshold = pickThresholdFromPercentiles (analysis.levels);

    MemorySource source { audio };
    SibilanceSettings settings; // sensitivity 50, reduction 8 dB, above 5 kHz
    settings.on = true;
    // The band levels above settings.aboveHz, per analysis block, feed the map with the analysis's
    // RMS and levels.
    const auto above = vellora::computeSibilanceFeatures (std::ref (source), 1, length, rate, analysis.blockSize,
                                                          settings.aboveHz, {});
    auto map = std::make_shared<const vellora::SibilanceMap> (vellora::computeSibilanceMap (
        above, analysis.rms, analysis.levels, threshold, analysis.blockSize, length, settings));

    // A mark at every burst.
    for (const auto t : burstTimes)
    {
        // A burst counts as marked when any stretch overlaps its half-open sample range.
        const auto start = (std::int64_t) (t * rate), end = (std::int64_t) ((t + burstSeconds) * rate);
        const auto marked = std::any_of (map->stretches.begin(), map->stretches.end(),
                                         [&] (const auto& s) { return s.first < end && start < s.second; });
        EXPECT_TRUE (marked) << "burst at " << t << " s";
    }

    RenderSettings render;
    render.sibilance = settings;
    render.sibilanceMap = map;
    RenderChain chain (source, rate, 1, length, render, listenNone);
    chain.prepare (4096);
    std::vector<float> output ((std::size_t) length);
    // Renders in blocks of 4096 samples, the size the chain was prepared for; the last block is
    // shorter.
    for (std::int64_t p = 0; p < length; p += 4096)
    {
        float* out = output.data() + p;
        chain.read (p, (std::int32_t) std::min<std::int64_t> (4096, length - p), &out, 1);
    }

    // For numpy: the input, the output, and per burst its stretch and the
    // map's reduction at the burst's middle block.
    writeRaw (folder / "in.f32", (*audio)[0]);
    writeRaw (folder / "out.f32", output);
    juce::String bursts;
    for (const auto t : burstTimes)
    {
        // Index of the analysis block that holds the burst's middle; the map's value there is the
        // reduction the numpy check compares against.
        const auto middle = (std::size_t) ((t + burstSeconds / 2) * rate) / (std::size_t) analysis.blockSize;
        bursts << juce::String ((std::int64_t) (t * rate)) << " " << juce::String ((std::int64_t) ((t + burstSeconds) * rate))
               << " " << juce::String (map->values[middle], 4) << "\n";
    }
    (folder / "bursts.txt").replaceWithText (bursts);
    juce::String stretches;
    for (const auto& [s, e] : map->stretches)
        stretches << juce::String (s) << " " << juce::String (e) << "\n";
    (folder / "marks.txt").replaceWithText (stretches);

    // Each burst line prints the high-band energy change in dB over 5.5 kHz, the negated map
    // reduction, and the change below 4 kHz, trimmed 960 samples, 20 ms, at each end. The last
    // line counts changed samples outside the marks widened by two blocks before and three after,
    // and how many samples lie there.
    const auto lines = juce::StringArray::fromLines (runPython (R"(
import sys
import numpy as np
folder, block = sys.argv[1], int(sys.argv[2])
x = np.fromfile(folder + '/in.f32', dtype=np.float32).astype(np.float64)
y = np.fromfile(folder + '/out.f32', dtype=np.float32).astype(np.float64)
def band(s, lo, hi):
    f = np.fft.rfftfreq(len(s), 1.0 / 48000.0)
    p = np.abs(np.fft.rfft(s * np.hanning(len(s)))) ** 2
    return p[(f >= lo) & (f < hi)].sum()
for line in open(folder + '/bursts.txt'):
    a, b, reduction = line.split()
    a, b = int(a) + 960, int(b) - 960          # the burst without its first and last 20 ms
    high = 10 * np.log10(band(y[a:b], 5500.0, 24000.0) / band(x[a:b], 5500.0, 24000.0))
    low = 10 * np.log10(band(y[a:b], 20.0, 4000.0) / band(x[a:b], 20.0, 4000.0))
    print('burst', high, -float(reduction), low)
# Outside the marks and the two blocks before and three after each, every sample is exact.
touched = np.zeros(len(x), dtype=bool)
for line in open(folder + '/marks.txt'):
    s, e = (int(v) for v in line.split())
    touched[max(0, s - 2 * block):min(len(x), e + 3 * block)] = True
print('outside', int(np.count_nonzero((x != y) & ~touched)), int(np.count_nonzero(~touched)))
)", { folder.get().getFullPathName(), juce::String (analysis.blockSize) }));

    // Six burst lines and one outside line; fewer means the script did not run.
    ASSERT_EQ (lines.size(), (int) std::size (burstTimes) + 1) << "python3 with numpy is needed (scripts/setup.sh)";
    for (int k = 0; k < (int) std::size (burstTimes); ++k)
    {
        const auto figures = numbersIn (lines[k].fromFirstOccurrenceOf ("burst", false, false));
        ASSERT_EQ (figures.size(), 3u);
        SCOPED_TRACE (testing::Message() << "burst at " << burstTimes[k] << " s");
        // The second figure is the negated reduction, so the map must turn each burst down by more
        // than 3 dB.
        EXPECT_LT (figures[1], -3.0) << "the burst is turned down by the map";
        EXPECT_NEAR (figures[0], figures[1], 1.0) << "the band above Above comes down by the map's reduction";
        EXPECT_NEAR (figures[2], 0.0, 0.1) << "the band below Above less the transition stays";
    }
    const auto outside = numbersIn (lines[(int) std::size (burstTimes)].fromFirstOccurrenceOf ("outside", false, false));
    ASSERT_EQ (outside.size(), 2u);
    // Not one sample may change outside the widened marks, and that region must cover more than
    // half of the recording, so the check cannot pass on an empty region.
    EXPECT_EQ (outside[0], 0.0) << "samples changed outside the marks";
    EXPECT_GT (outside[1], length / 2);
}
