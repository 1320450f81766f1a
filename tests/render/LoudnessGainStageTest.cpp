// The loudness gain stage at the end of the chain, and the loudness parts of
// the render snapshot: the gain between block centres, what leaves the stage
// off, and which snapshots count as sounding alike.

#include "RenderTestSupport.h"

#include "render/LoudnessGainStage.h"
#include "render/LoudnessLevels.h"
#include "render/RenderChain.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vellora::test;

namespace
{
/** Every sample 1, whatever is asked for. */
struct Ones
{
    void operator() (std::int64_t, std::int32_t count, float* const* channels, std::int32_t n) const
    {
        for (std::int32_t c = 0; c < n; ++c)
            std::fill_n (channels[c], count, 1.0f);
    }
};

std::shared_ptr<const vellora::LoudnessCurve> curveOf (std::vector<float> gain, std::int32_t samplesPerBlock)
{
    auto curve = std::make_shared<vellora::LoudnessCurve>();
    curve->samplesPerBlock = samplesPerBlock;
    curve->gain = std::move (gain);
    for (auto g : curve->gain)
        curve->gainDb.push_back (20.0f * std::log10 (g));
    return curve;
}

/** What the stage makes of a run of ones at a position, channel by channel. */
std::vector<std::vector<float>> through (const LoudnessGainStage& stage, std::int64_t start, int count, int channels = 2)
{
    Block block (channels, count);
    stage (start, count, block.pointers.data(), channels);
    return block.data;
}
} // namespace

TEST (LoudnessGainStage, GainMovesLinearlyBetweenBlockCentres)
{
    Ones ones;
    // Four samples per block: block 0's centre lies between samples 1 and 2,
    // block 1's between 5 and 6.
    const LoudnessGainStage stage (ones, curveOf ({ 1.0f, 2.0f, 4.0f }, 4), true);
    ASSERT_TRUE (stage.isActive());

    const struct { std::int64_t position; float gain; } cases[] = {
        { 0, 1.0f }, { 1, 1.0f },                      // before the first centre: the first gain
        { 2, 1.125f }, { 3, 1.375f }, { 4, 1.625f }, { 5, 1.875f }, // between the centres of blocks 0 and 1
        { 9, 3.75f },                                  // three quarters into block 1 -> 2
        { 10, 4.0f }, { 11, 4.0f },                    // after the last centre: the last gain
        { 1000, 4.0f },                                // far past the curve's end
        { -5, 1.0f },                                  // before the recording
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (stage.gainAt (c.position), c.gain) << c.position;
        const auto out = through (stage, c.position, 1);
        EXPECT_FLOAT_EQ (out[0][0], c.gain) << c.position;
        EXPECT_FLOAT_EQ (out[1][0], c.gain) << "every channel alike, " << c.position;
    }

    // Halfway between two centres lies the mean of their gains.
    EXPECT_FLOAT_EQ ((stage.gainAt (3) + stage.gainAt (4)) / 2.0f, 1.5f);

    // A block of any length at any position gives the same samples as one at a time.
    const auto block = through (stage, 0, 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ (block[0][(size_t) i], stage.gainAt (i)) << i;
}

TEST (LoudnessGainStage, OneBlockCurveAndFarPositions)
{
    Ones ones;
    const LoudnessGainStage single (ones, curveOf ({ 0.5f }, 480), true);
    for (const std::int64_t p : { std::int64_t (0), std::int64_t (239), std::int64_t (480 * 1000) })
        EXPECT_FLOAT_EQ (single.gainAt (p), 0.5f) << p;

    // Positions hours into a recording keep their block: 64-bit positions, x in double.
    std::vector<float> gains (400000, 1.0f);
    gains[300000] = 3.0f;
    const LoudnessGainStage hour (ones, curveOf (gains, 480), true);
    const std::int64_t p = 300000LL * 480 + 239; // x = 300000 - 1/960
    EXPECT_NEAR (hour.gainAt (p), 1.0f + 2.0f * (1.0f - 1.0f / 960.0f), 1e-5f);
    EXPECT_NEAR (hour.gainAt (p + 480), 1.0f + 2.0f * (1.0f / 960.0f), 1e-5f);
}

TEST (LoudnessGainStage, StaysOffWithoutAUsableCurve)
{
    Ones ones;
    const struct { const char* name; std::shared_ptr<const vellora::LoudnessCurve> curve; bool on; } cases[] = {
        { "control off", curveOf ({ 2.0f }, 480), false },
        { "no curve", nullptr, true },
        { "curve without blocks", std::make_shared<vellora::LoudnessCurve>(), true },
        { "no samples per block", curveOf ({ 2.0f }, 0), true },
        { "negative samples per block", curveOf ({ 2.0f }, -480), true },
    };
    for (const auto& c : cases)
    {
        const LoudnessGainStage stage (ones, c.curve, c.on);
        EXPECT_FALSE (stage.isActive()) << c.name;
        EXPECT_EQ (through (stage, 100, 4)[0], std::vector<float> (4, 1.0f)) << c.name;
    }
}

TEST (LoudnessGainStage, RenderSnapshotCountsTheCurveOnlyWhileControlIsOn)
{
    const auto curve = curveOf ({ 2.0f, 2.0f }, 480);
    const auto otherEqual = curveOf ({ 2.0f, 2.0f }, 480);

    RenderSettings on;
    on.loudness.on = true;
    on.loudnessCurve = curve;
    EXPECT_TRUE (on.loudnessActive());
    EXPECT_TRUE (on.changesAudio());

    const auto without = on.copyWithoutLoudness();
    EXPECT_FALSE (without.loudness.on);
    EXPECT_EQ (without.loudnessCurve, nullptr);
    EXPECT_FALSE (without.changesAudio());

    struct Case
    {
        const char* name;
        std::function<void (RenderSettings&)> change;
        bool same;
    };
    const std::vector<Case> cases {
        { "targets differ, one curve", [] (auto& b) { b.loudness.integrated = -16.0f; b.loudness.tolerance = 5.0f; }, true },
        { "an equal curve that is another object", [&] (auto& b) { b.loudnessCurve = otherEqual; }, false },
        { "control off in the other", [] (auto& b) { b.loudness.on = false; }, false },
        { "a curve without blocks in the other", [] (auto& b) { b.loudnessCurve = std::make_shared<vellora::LoudnessCurve>(); }, false },
    };
    for (const auto& c : cases)
    {
        auto b = on;
        c.change (b);
        EXPECT_EQ (on.rendersSameAs (b), c.same) << c.name;
        EXPECT_EQ (b.rendersSameAs (on), c.same) << c.name << ", the other way round";
    }

    // Off in both: the curves are not compared.
    auto offA = on, offB = on;
    offA.loudness.on = offB.loudness.on = false;
    offB.loudnessCurve = otherEqual;
    EXPECT_TRUE (offA.rendersSameAs (offB));
}

TEST (LoudnessGainStage, TheChainAppliesItLastAndOnlyWithNoToolListenedTo)
{
    constexpr std::int64_t length = 4800;
    const auto audio = randomAudio (2, length);

    RenderSettings settings;
    settings.loudness.on = true;
    settings.loudnessCurve = curveOf (std::vector<float> (10, 0.5f), 480);

    const auto render = [&] (const RenderSettings& s, ListenTarget listen)
    {
        MemorySource source { audio };
        RenderChain chain (source, 48000.0, 2, length, s, listen);
        chain.prepare ((std::int32_t) length);
        Block block (2, (int) length);
        chain.read (0, (std::int32_t) length, block.pointers.data(), 2);
        return block.data;
    };

    const auto halved = render (settings, listenNone);
    for (int c = 0; c < 2; ++c)
        for (std::int64_t i = 0; i < length; i += 97)
            EXPECT_EQ (halved[(size_t) c][(size_t) i], 0.5f * (*audio)[(size_t) c][(size_t) i]);

    // Any tool listened to plays without loudness control.
    const auto listened = render (settings, listenClicks);
    EXPECT_EQ (listened, render (RenderSettings(), listenClicks));
}
