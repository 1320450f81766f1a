// The de-essing stage: its low-pass, its gains between block centres, the
// bit-exact pass where nothing is turned down, its two cache slots and what
// is heard while it is listened to.

#include "RenderTestSupport.h"

#include "render/DeEssStage.h"
#include "render/RenderChain.h"
#include "support/ReferenceTools.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vellora::test;

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.141592653589793;

/** A map of 480-sample blocks with the given reductions and marks. */
std::shared_ptr<const vellora::SibilanceMap> makeMap (std::vector<float> values,
                                                      std::vector<std::pair<std::int64_t, std::int64_t>> stretches)
{
    auto map = std::make_shared<vellora::SibilanceMap>();
    map->blockSize = 480;
    map->values = std::move (values);
    map->stretches = std::move (stretches);
    return map;
}

/** 8 dB over blocks 10 .. 13, marked as one sibilant. */
std::shared_ptr<const vellora::SibilanceMap> oneSibilant (std::size_t blocks = 100)
{
    std::vector<float> values (blocks, 0.0f);
    for (std::size_t b = 10; b < 14; ++b)
        values[b] = 8.0f;
    return makeMap (values, { { 10 * 480, 14 * 480 } });
}

SibilanceSettings onAt (float aboveHz, bool on = true)
{
    SibilanceSettings s;
    s.on = on;
    s.aboveHz = aboveHz;
    return s;
}

/** A block reader over audio in memory that counts the frames it was asked for. */
struct CountingSource
{
    std::shared_ptr<const Channels> audio;
    std::int64_t frames = 0;

    void operator() (std::int64_t start, std::int32_t count, float* const* out, std::int32_t n)
    {
        frames += count;
        const auto length = (std::int64_t) (*audio)[0].size();
        for (std::int32_t c = 0; c < n; ++c)
            for (std::int32_t i = 0; i < count; ++i)
            {
                const auto p = start + i;
                out[c][i] = p >= 0 && p < length ? (*audio)[(std::size_t) c][(std::size_t) p] : 0.0f;
            }
    }
};

Channels pull (DeEssStage& stage, std::int64_t start, int count, int channels, int blockSize)
{
    Channels out ((std::size_t) channels, std::vector<float> ((std::size_t) count));
    for (int done = 0; done < count; done += blockSize)
    {
        std::vector<float*> pointers;
        for (auto& channel : out)
            pointers.push_back (channel.data() + done);
        stage (start + done, std::min (blockSize, count - done), pointers.data(), channels);
    }
    return out;
}

/** Two tones of one second: `low` Hz at 0.3 and `high` Hz at 0.2. */
std::shared_ptr<const Channels> twoTones (double low, double high, int channels = 1)
{
    auto audio = std::make_shared<Channels> ((std::size_t) channels, std::vector<float> (48000));
    for (auto& channel : *audio)
        for (std::size_t i = 0; i < channel.size(); ++i)
            channel[i] = (float) (0.3 * std::sin (2 * pi * low * i / rate) + 0.2 * std::sin (2 * pi * high * i / rate));
    return audio;
}
} // namespace

TEST (DeEssStage, TheLowPassSplitsAtAboveWith60DbBelowIt)
{
    struct Case
    {
        double rate;
        float aboveHz;
        std::size_t taps;
        double cutoffHz;
    };
    const Case cases[] = {
        { 48000.0, 5000.0f, 175, 5000.0 }, { 44100.0, 5000.0f, 161, 5000.0 }, { 96000.0, 5000.0f, 349, 5000.0 },
        { 48000.0, 500.0f, 175, 1000.0 },  { 44100.0, 20000.0f, 161, 17640.0 }, { 16000.0, 9000.0f, 59, 6400.0 },
    };

    // One file of taps per case, for numpy below.
    TempFolder folder;
    juce::StringArray arguments;
    for (std::size_t k = 0; k < std::size (cases); ++k)
    {
        const auto& c = cases[k];
        SCOPED_TRACE (testing::Message() << c.aboveHz << " Hz at " << c.rate);
        EXPECT_DOUBLE_EQ (DeEssStage::cutoffFor (c.aboveHz, c.rate), c.cutoffHz);

        CountingSource source { twoTones (100.0, 200.0) };
        DeEssStage stage (source, c.rate, 1, 48000, oneSibilant(), onAt (c.aboveHz), false);
        const auto& taps = stage.getTaps();
        ASSERT_EQ (taps.size(), c.taps);
        EXPECT_EQ (stage.getHalfLength(), (std::int32_t) (c.taps / 2));

        double sum = 0.0;
        for (const auto t : taps)
            sum += t;
        EXPECT_NEAR (sum, 1.0, 1e-5);
        for (std::size_t i = 0; i < taps.size() / 2; ++i)
            EXPECT_EQ (taps[i], taps[taps.size() - 1 - i]) << "linear phase";

        const auto file = folder / ("taps" + juce::String ((int) k) + ".f32");
        writeRaw (file, taps);
        arguments.addArray ({ file.getFullPathName(), juce::String (c.rate), juce::String (c.cutoffHz) });
    }

    // numpy's transform of the taps: at most -59 dB from half the transition
    // above the cutoff on, within 0.1 dB of 1 up to half the transition below it.
    const auto lines = juce::StringArray::fromLines (runPython (R"(
import sys
import numpy as np
a = sys.argv[1:]
for k in range(0, len(a), 3):
    taps = np.fromfile(a[k], dtype=np.float32).astype(np.float64)
    rate, cutoff = float(a[k + 1]), float(a[k + 2])
    h = np.abs(np.fft.rfft(taps, 1 << 18))
    f = np.fft.rfftfreq(1 << 18, 1.0 / rate)
    stop = h[f >= min(cutoff + 500.0, rate / 2)]
    passing = 20 * np.log10(h[f <= cutoff - 500.0])
    print(20 * np.log10(max(stop.max(), 1e-20)), passing.min(), passing.max())
)", arguments));
    ASSERT_EQ (lines.size(), (int) std::size (cases)) << "python3 with numpy is needed (scripts/setup.sh)";
    for (std::size_t k = 0; k < std::size (cases); ++k)
    {
        const auto& c = cases[k];
        SCOPED_TRACE (testing::Message() << c.aboveHz << " Hz at " << c.rate);
        const auto figures = numbersIn (lines[(int) k]);
        ASSERT_EQ (figures.size(), 3u);
        if (c.cutoffHz + 500.0 < c.rate / 2)
        {
            EXPECT_LE (figures[0], -59.0);
        }
        EXPECT_GT (figures[1], -0.1);
        EXPECT_LT (figures[2], 0.1);
    }
}

TEST (DeEssStage, GainsMeetAtTheBlockCentres)
{
    // 8 dB on block 10 only: the full cut at its centre, half of it in dB
    // half a block before, none from the centre of block 9 back.
    CountingSource source { twoTones (100.0, 200.0) };
    std::vector<float> values (40, 0.0f);
    values[10] = 8.0f;
    DeEssStage stage (source, rate, 1, 48000, makeMap (values, { { 4800, 5280 } }), onAt (5000.0f), false);

    const auto centre = [] (std::int64_t block) { return block * 480 + 240; };
    EXPECT_NEAR (stage.gainAt (centre (10)), 0.398, 0.001);
    EXPECT_NEAR (stage.gainAt (centre (10) - 240), std::pow (10.0, -4.0 / 20.0), 0.001);
    EXPECT_NEAR (stage.gainAt (centre (10) + 240), std::pow (10.0, -4.0 / 20.0), 0.001);
    EXPECT_EQ (stage.gainAt (centre (9) - 1), 1.0f);
    EXPECT_EQ (stage.gainAt (centre (11) + 1), 1.0f);
    EXPECT_EQ (stage.gainAt (-100000), 1.0f);
    EXPECT_EQ (stage.gainAt (100000000), 1.0f);
}

TEST (DeEssStage, OnlyTheBandAboveAboveIsTurnedDownAndTheRestIsExact)
{
    // A 1 kHz and a 12 kHz tone in two channels, read in odd blocks: inside
    // the marked sibilant the 12 kHz tone comes out 8 dB down and the 1 kHz
    // tone whole; outside the marks and their context, every sample is exact.
    const auto audio = twoTones (1000.0, 12000.0, 2);
    for (const int blockSize : { 1, 7, 480, 1000, 48000 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        CountingSource source { audio };
        DeEssStage stage (source, rate, 2, 48000, oneSibilant(), onAt (5000.0f), false);
        stage.prepare (std::min (blockSize, 512));
        const auto out = pull (stage, 0, 48000, 2, blockSize);

        for (int c = 0; c < 2; ++c)
        {
            const auto& x = (*audio)[(std::size_t) c];
            const auto& y = out[(std::size_t) c];
            // Blocks 10 .. 13 span samples 4800 .. 6719; the gains reach 1 half a block outside.
            for (std::size_t i = 0; i < x.size(); ++i)
            {
                if (i < 4560 || i >= 6960)
                {
                    ASSERT_EQ (y[i], x[i]) << "sample " << i;
                }
            }

            // Over blocks 10.5 .. 12.5 the gain holds at 8 dB: the output is
            // the low tone plus the high tone times 0.398.
            double err = 0.0;
            for (std::size_t i = 5280; i < 6240; ++i)
            {
                const auto wanted = 0.3 * std::sin (2 * pi * 1000.0 * i / rate)
                                  + 0.398107 * 0.2 * std::sin (2 * pi * 12000.0 * i / rate);
                err = std::max (err, std::abs ((double) y[i] - wanted));
            }
            EXPECT_LT (err, 0.002);
        }
    }
}

TEST (DeEssStage, ConsecutiveBlocksReadOnlyTheirNewSamples)
{
    const auto audio = randomAudio (1, 48000);
    CountingSource source { audio };
    DeEssStage stage (source, rate, 1, 48000, oneSibilant(), onAt (5000.0f), false);
    stage.prepare (1024);
    const auto half = stage.getHalfLength();

    Block out (1, 1024);
    stage (10000, 1000, out.pointers.data(), 1);
    EXPECT_EQ (source.frames, 1000 + 2 * half);
    stage (11000, 1000, out.pointers.data(), 1);
    EXPECT_EQ (source.frames, 2000 + 2 * half);

    // A second stream keeps its own slot: going on with either reads only new samples.
    stage (30000, 1000, out.pointers.data(), 1);
    EXPECT_EQ (source.frames, 3000 + 4 * half);
    stage (12000, 1000, out.pointers.data(), 1);
    EXPECT_EQ (source.frames, 4000 + 4 * half);
    stage (31000, 1000, out.pointers.data(), 1);
    EXPECT_EQ (source.frames, 5000 + 4 * half);

    // A jump takes over the slot used least recently and reads its context afresh.
    stage (40000, 500, out.pointers.data(), 1);
    EXPECT_EQ (source.frames, 5500 + 6 * half);
    stage (13000, 100, out.pointers.data(), 1);
    EXPECT_EQ (source.frames, 5600 + 8 * half);

    // Larger blocks than prepared go in pieces, still reading each sample once.
    stage (13100, 5000, out.pointers.data(), 0);
    Channels big (1, std::vector<float> (5000));
    float* pointer = big[0].data();
    const auto before = source.frames;
    stage (13100, 5000, &pointer, 1);
    EXPECT_EQ (source.frames - before, 5000);

    // The context never reaches outside the recording.
    CountingSource edges { audio };
    DeEssStage atEdges (edges, rate, 1, 48000, oneSibilant(), onAt (5000.0f), false);
    atEdges.prepare (1024);
    atEdges (0, 100, out.pointers.data(), 1);
    EXPECT_EQ (edges.frames, 100 + half);
    atEdges (47950, 50, out.pointers.data(), 1);
    EXPECT_EQ (edges.frames, 100 + half + 50 + half);
}

TEST (DeEssStage, ListeningPlaysOnlyTheMarksRampedOverABlock)
{
    // The sibilant spans blocks 10 .. 13 (4800 .. 6720): heard from 4320, at
    // full level from 4800 to 6719, gone from 7200.
    const auto audio = twoTones (1000.0, 12000.0);
    const auto envelope = [] (std::int64_t p)
    {
        return (float) std::min<std::int64_t> ({ 480, p - 4800 + 481, 6720 + 480 - p }) / 480.0f;
    };

    for (const bool on : { false, true })
    {
        SCOPED_TRACE (on ? "tool on" : "tool off");
        CountingSource source { audio };
        DeEssStage stage (source, rate, 1, 48000, oneSibilant(), onAt (5000.0f, on), true);
        stage.prepare (480);
        const auto out = pull (stage, 0, 48000, 1, 256);
        const auto& x = (*audio)[0];
        const auto& y = out[0];

        for (std::size_t i = 0; i < x.size(); ++i)
        {
            const auto p = (std::int64_t) i;
            if (p < 4320 || p >= 7200)
            {
                ASSERT_EQ (y[i], 0.0f) << "sample " << i;
            }
            else if (! on)
            {
                ASSERT_FLOAT_EQ (y[i], std::max (0.0f, envelope (p)) * x[i]) << "sample " << i;
            }
        }

        // With the tool on the sibilant is heard turned down.
        double inPower = 0.0, outPower = 0.0;
        for (std::size_t i = 5280; i < 6240; ++i)
        {
            inPower += (double) x[i] * x[i];
            outPower += (double) y[i] * y[i];
        }
        if (on)
            EXPECT_LT (outPower, inPower * 0.99);
        else
            EXPECT_DOUBLE_EQ (outPower, inPower);
    }
}

TEST (DeEssStage, WithoutMarksOrSwitchedOffItPassesOrIsSilent)
{
    const auto audio = randomAudio (1, 48000);
    struct Case
    {
        const char* what;
        std::shared_ptr<const vellora::SibilanceMap> map;
        bool on, listen, silent;
    };
    const Case cases[] = {
        { "no map", nullptr, true, false, false },
        { "no marks", makeMap (std::vector<float> (100, 8.0f), {}), true, false, false },
        { "switched off", oneSibilant(), false, false, false },
        { "listened to without a map", nullptr, true, true, true },
        { "listened to without marks", makeMap (std::vector<float> (100, 8.0f), {}), false, true, true },
    };
    for (const auto& c : cases)
    {
        CountingSource source { audio };
        DeEssStage stage (source, rate, 1, 48000, c.map, onAt (5000.0f, c.on), c.listen);
        EXPECT_FALSE (stage.isActive()) << c.what;
        const auto out = pull (stage, 0, 48000, 1, 4096);
        EXPECT_TRUE (out[0] == (c.silent ? std::vector<float> (48000, 0.0f) : (*audio)[0])) << c.what;
    }

    // In the chain: the de-esser works while consonants are listened to, and
    // passes the sound while noise (before it) is.
    RenderSettings settings;
    settings.sibilance.on = true;
    settings.sibilanceMap = oneSibilant();
    for (const auto& [listen, changed] : { std::pair { listenNone, true }, { listenConsonants, true }, { listenNoise, false } })
    {
        MemorySource source { audio };
        RenderChain chain (source, rate, 1, 48000, settings, listen);
        chain.prepare (4096);
        Block out (1, 2000);
        chain.read (4500, 2000, out.pointers.data(), 1);
        const std::vector<float> input ((*audio)[0].begin() + 4500, (*audio)[0].begin() + 6500);
        EXPECT_EQ (out.data[0] != input, changed) << "listen target " << listen;
    }
}
