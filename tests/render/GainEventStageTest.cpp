// The gain event stage: its band-splitting filter against scipy, the gain
// between frame centres, the whole-signal breaths, block independence and the
// listen windows.

#include "RenderTestSupport.h"

#include "render/GainEventStage.h"
#include "support/ReferenceTools.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vellora::test;

namespace
{
constexpr double rate = 48000.0;
constexpr std::int32_t hop = 480;

std::shared_ptr<const vellora::GainEventMap> mapOf (std::vector<float> reductions, float bandHz, bool upper,
                                                   std::vector<std::pair<std::int64_t, std::int64_t>> events = {})
{
    auto map = std::make_shared<vellora::GainEventMap>();
    map->hop = hop;
    map->bandHz = bandHz;
    map->upperBand = upper;
    map->reductionDb = std::move (reductions);
    map->events = events.empty() ? vellora::reductionStretches (map->reductionDb, hop) : std::move (events);
    return map;
}

/** The stage's output for [start, start + length) of a source, in blocks of the given size. */
Channels render (GainEventStage& stage, std::int32_t channels, std::int64_t start, std::int64_t length, std::int32_t block)
{
    Channels out ((size_t) channels, std::vector<float> ((size_t) length));
    std::vector<float*> pointers ((size_t) channels);
    for (std::int64_t done = 0; done < length; done += block)
    {
        const auto n = (std::int32_t) std::min<std::int64_t> (block, length - done);
        for (int c = 0; c < channels; ++c)
            pointers[(size_t) c] = out[(size_t) c].data() + done;
        stage.process (start + done, n, pointers.data(), channels);
    }
    return out;
}

std::shared_ptr<const Channels> constant (int channels, std::int64_t length, float value)
{
    return std::make_shared<const Channels> ((size_t) channels, std::vector<float> ((size_t) length, value));
}
} // namespace

TEST (GainEventStage, KaiserLowPassMeetsItsResponse)
{
    struct Case { double cutoff, transition; std::size_t taps; };
    const Case cases[] = {
        { 200.0, 100.0, 1739 },   // a plosive band: max(0.5 f, 20 Hz)
        { 2500.0, 1000.0, 175 },  // a consonant band: 0.4 f
        { 55.0, 27.5, 6319 },     // the lowest plosive band the panel allows
    };

    TempFolder folder;
    juce::StringArray arguments;
    for (size_t k = 0; k < std::size (cases); ++k)
    {
        const auto& c = cases[k];
        const auto taps = designKaiserLowPass (rate, c.cutoff, c.transition);
        ASSERT_EQ (taps.size(), c.taps) << c.cutoff;
        double sum = 0.0;
        for (auto t : taps)
            sum += t;
        EXPECT_NEAR (sum, 1.0, 1e-5);
        const auto file = folder / ("taps" + juce::String ((int) k) + ".f32");
        writeRaw (file, taps);
        arguments.addArray ({ file.getFullPathName(), juce::String (c.cutoff), juce::String (c.transition) });
    }

    // a transition under 5 Hz, or none at all, counts as 5 Hz
    EXPECT_EQ (designKaiserLowPass (rate, 100.0, 1.0).size(), 34753u);
    EXPECT_EQ (designKaiserLowPass (rate, 100.0, std::nan ("")).size(), 34753u);

    // scipy's response of the taps: the pass band flat, the stop band down, -6 dB at the cutoff
    const auto lines = juce::StringArray::fromLines (runPython (R"(
import sys
import numpy as np
from scipy.signal import freqz
a = sys.argv[1:]
for k in range(0, len(a), 3):
    taps = np.fromfile(a[k], dtype=np.float32).astype(np.float64)
    fc, tw = float(a[k + 1]), float(a[k + 2])
    w, h = freqz(taps, worN=1 << 17, fs=48000.0)
    db = 20 * np.log10(np.maximum(np.abs(h), 1e-20))
    passing = db[w <= fc - tw / 2]
    stop = db[w >= fc + tw / 2]
    _, at = freqz(taps, worN=[fc], fs=48000.0)
    print(np.abs(passing).max(), stop.max(), 20 * np.log10(abs(at[0])))
)", arguments));
    ASSERT_EQ (lines.size(), (int) std::size (cases)) << "python3 with scipy is needed (scripts/setup.sh)";
    for (size_t k = 0; k < std::size (cases); ++k)
    {
        SCOPED_TRACE (cases[k].cutoff);
        const auto figures = numbersIn (lines[(int) k]);
        ASSERT_EQ (figures.size(), 3u);
        EXPECT_LE (figures[0], 0.013);
        EXPECT_LE (figures[1], -59.0);
        EXPECT_NEAR (figures[2], -6.0, 0.05);
    }
}

TEST (GainEventStage, TheGainMovesBetweenFrameCentres)
{
    // 12 dB in frame 10 only, on the whole signal (a breath map): the full cut
    // at its centre, half of it in dB halfway to the next centre, nothing from there on.
    MemorySource source { constant (2, 48000, 0.5f) };
    std::vector<float> r (100, 0.0f);
    r[10] = 12.0f;
    GainEventStage stage (source, rate, 2, 48000, mapOf (r, 0.0f, false), true, false);
    EXPECT_TRUE (stage.getTaps().empty());

    const auto centre = [] (std::int64_t k) { return k * hop + hop / 2; };
    struct Case { std::int64_t at; double gain; };
    const Case cases[] = {
        { centre (10), std::pow (10.0, -12.0 / 20.0) },
        { centre (10) + hop / 2, std::pow (10.0, -6.0 / 20.0) },
        { centre (10) - hop / 2, std::pow (10.0, -6.0 / 20.0) },
        { centre (11), 1.0 },
        { centre (9), 1.0 },
        { centre (40), 1.0 },
    };
    // The centres fall between two samples: a sample lies half a sample off,
    // where 12 dB per frame moves the gain by about 0.3 %.
    const auto out = render (stage, 2, 0, 48000, 512);
    for (const auto& c : cases)
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (out[(size_t) ch][(size_t) c.at], 0.5 * c.gain, 0.004 * 0.5 * c.gain) << c.at;
    EXPECT_EQ (out[0][(size_t) centre (11) + 1], 0.5f);

    // reductions of 0 pass bit for bit, although there are events
    MemorySource noise { randomAudio (2, 48000) };
    GainEventStage zero (noise, rate, 2, 48000, mapOf (std::vector<float> (100, 0.0f), 170.0f, false, { { 4800, 9600 } }),
                         true, false);
    EXPECT_TRUE (zero.isActive());
    EXPECT_EQ (render (zero, 2, 0, 48000, 512), *noise.audio);
}

TEST (GainEventStage, OnlyTheBandIsTurnedDown)
{
    // A 60 Hz and a 1 kHz tone, 15 dB off frames 20 to 60: the plosive stage
    // takes the low tone down and leaves the high one; the consonant stage
    // the other way round.
    const std::int64_t length = 48000;
    auto audio = std::make_shared<Channels> (1, std::vector<float> ((size_t) length));
    const auto tone = [] (double hz, std::int64_t i) { return 0.3 * std::sin (2.0 * 3.14159265358979 * hz * (double) i / rate); };
    for (std::int64_t i = 0; i < length; ++i)
        (*audio)[0][(size_t) i] = (float) (tone (60.0, i) + tone (1000.0, i));

    std::vector<float> r (100, 0.0f);
    for (int k = 20; k < 60; ++k)
        r[(size_t) k] = 15.0f;

    struct Case { float bandHz; bool upper; double lowGain, highGain; };
    const Case cases[] = {
        { 200.0f, false, std::pow (10.0, -15.0 / 20.0), 1.0 },
        { 300.0f, true, 1.0, std::pow (10.0, -15.0 / 20.0) },
    };

    for (const auto& c : cases)
    {
        MemorySource source { audio };
        GainEventStage stage (source, rate, 1, length, mapOf (r, c.bandHz, c.upper), true, false);
        const auto out = render (stage, 1, 0, length, 1000);

        // the expected sound in frames 30 to 50: each tone at its gain
        double error = 0.0, energy = 0.0;
        for (std::int64_t i = 30 * hop; i < 50 * hop; ++i)
        {
            const double expected = c.lowGain * tone (60.0, i) + c.highGain * tone (1000.0, i);
            error += std::pow (out[0][(size_t) i] - expected, 2.0);
            energy += expected * expected;
        }
        EXPECT_LT (10.0 * std::log10 (error / energy), -40.0) << c.bandHz;

        // untouched well away from the reductions
        for (std::int64_t i = 80 * hop; i < 90 * hop; ++i)
            ASSERT_EQ (out[0][(size_t) i], (*audio)[0][(size_t) i]);
    }
}

TEST (GainEventStage, BlockSizesAndTheRecordingsStartGiveTheSameSound)
{
    // Events at the very start (the filter reads silence before 0) and later.
    MemorySource source { randomAudio (2, 100000, 3) };
    std::vector<float> r (210, 0.0f);
    for (int k : { 0, 1, 2, 50, 51, 120 })
        r[(size_t) k] = 9.0f;

    Channels first;
    for (std::int32_t block : { 1, 512, 65536 })
    {
        GainEventStage stage (source, rate, 2, 100000, mapOf (r, 170.0f, false), true, false);
        stage.prepare (512);
        const auto out = render (stage, 2, 0, 100000, block);
        for (const auto& channel : out)
            for (auto v : channel)
                ASSERT_TRUE (std::isfinite (v));
        if (first.empty())
            first = out;
        else
            EXPECT_EQ (out, first) << "blocks of " << block;
    }
}

TEST (GainEventStage, ListeningPlaysOnlyTheEventsWithTheirSurroundings)
{
    const std::int64_t length = 48000;
    MemorySource source { constant (1, length, 0.5f) };
    std::vector<float> r (100, 0.0f);
    for (int k = 40; k < 45; ++k)
        r[(size_t) k] = 12.0f;
    const auto map = mapOf (r, 170.0f, false);
    ASSERT_EQ (map->events.size(), 1u);
    const auto [start, end] = map->events[0];

    // on: the event turned down, 20 ms before and 60 ms after it heard, faded over 10 ms
    GainEventStage on (source, rate, 1, length, map, true, true);
    EXPECT_EQ (on.getPre(), 960);
    EXPECT_EQ (on.getPost(), 2880);
    EXPECT_EQ (on.getRamp(), 480);
    const auto heard = render (on, 1, 0, length, 700);
    EXPECT_EQ (heard[0][(size_t) (start - 961)], 0.0f);
    EXPECT_NEAR (heard[0][(size_t) (start - 960)], 0.5f / 480.0f, 1e-6f);      // the fade's first step
    EXPECT_NEAR (heard[0][(size_t) (start - 300)], 0.5f, 1e-6f);              // before the event: as recorded
    EXPECT_LT (heard[0][(size_t) (42 * hop + hop / 2)], 0.5f * 0.3f);           // in it: the low band turned down
    EXPECT_NEAR (heard[0][(size_t) (end + 2000)], 0.5f, 1e-6f);
    EXPECT_EQ (heard[0][(size_t) (end + 2880)], 0.0f);
    EXPECT_EQ (heard[0][100], 0.0f);

    // off: the same window, as recorded
    GainEventStage off (source, rate, 1, length, map, false, true);
    const auto asRecorded = render (off, 1, 0, length, 700);
    EXPECT_NEAR (asRecorded[0][(size_t) (42 * hop + hop / 2)], 0.5f, 1e-6f);
    EXPECT_EQ (asRecorded[0][100], 0.0f);

    // the other bands' windows are shorter
    GainEventStage consonant (source, rate, 1, length, mapOf (r, 2300.0f, true), true, true);
    EXPECT_EQ (consonant.getPre(), 240);
    EXPECT_EQ (consonant.getPost(), 480);
    EXPECT_EQ (consonant.getRamp(), 240);
    GainEventStage breath (source, rate, 1, length, mapOf (r, 0.0f, false), true, true);
    EXPECT_EQ (breath.getPre(), 480);

    // no events: a copy, or silence while listened to
    GainEventStage empty (source, rate, 1, length, mapOf (std::vector<float> (100, 0.0f), 170.0f, false), true, false);
    EXPECT_FALSE (empty.isActive());
    EXPECT_EQ (render (empty, 1, 0, length, 512), *source.audio);
    GainEventStage emptyListened (source, rate, 1, length, nullptr, true, true);
    const auto silence = render (emptyListened, 1, 0, length, 512);
    for (auto v : silence[0])
        ASSERT_EQ (v, 0.0f);
}
