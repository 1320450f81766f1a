#include "RenderTestSupport.h"

#include "render/EditRenderer.h"
#include "render/RenderChain.h"

#include <gtest/gtest.h>

using namespace vellora::test;

namespace
{
constexpr double rate = 48000.0;
constexpr std::int64_t length = 200000;

/** Renders the whole edited timeline in blocks through any block reader. */
Channels renderTimeline (const EditPlan& plan, BlockReader reader, int numChannels, int blockSize)
{
    Channels out ((size_t) numChannels, std::vector<float> ((size_t) plan.outputLength));
    Block block (numChannels, blockSize), scratch (numChannels, blockSize);
    for (std::int64_t p = 0; p < plan.outputLength; p += blockSize)
    {
        const auto n = (int) std::min<std::int64_t> (blockSize, plan.outputLength - p);
        renderEdit (plan.sections, p, n, block.pointers.data(), scratch.pointers.data(), numChannels, reader);
        for (int c = 0; c < numChannels; ++c)
            std::copy_n (block.data[(size_t) c].begin(), n, out[(size_t) c].begin() + p);
    }
    return out;
}
} // namespace

TEST (RenderChain, EveryToolOffRendersTheEditSampleForSample)
{
    const auto audio = randomAudio (2, length);
    const auto plan = plainEdit (length);

    MemorySource direct { audio };
    const auto wanted = renderTimeline (plan, direct, 2, 4096);

    // Tools switched on whose analyses are missing change nothing either.
    RenderSettings settings;
    settings.clean[cleanClicks].On = true;
    settings.hum.on = true;
    settings.sibilance.on = true;
    settings.bleed.on = true;
    settings.loudness.on = true;

    for (const auto& s : { RenderSettings(), settings })
        for (const int blockSize : { 1, 7, 480, 4096, 32768 })
        {
            MemorySource source { audio };
            RenderChain chain (source, rate, 2, length, s, listenNone);
            chain.prepare (blockSize);
            EXPECT_TRUE (renderTimeline (plan, chain, 2, blockSize) == wanted) << "block size " << blockSize;
        }
}

TEST (RenderChain, ReadsAnyStretchInAnyOrder)
{
    const auto audio = randomAudio (2, length, 3);
    MemorySource source { audio };
    RenderChain chain (source, rate, 2, length, RenderSettings(), listenNone);

    const std::vector<std::pair<std::int64_t, int>> reads {
        { 0, 1000 }, { 1000, 1000 }, { 500, 2000 }, { 150000, 30000 }, { 10, 5 }, { 199990, 100 }, { -50, 100 },
    };
    for (const auto& [start, count] : reads)
    {
        Block out (3, count);
        chain.read (start, count, out.pointers.data(), 3);
        for (int i = 0; i < count; ++i)
        {
            const auto p = start + i;
            const auto inside = p >= 0 && p < length;
            ASSERT_EQ (out.data[0][(size_t) i], inside ? (*audio)[0][(size_t) p] : 0.0f) << start;
            ASSERT_EQ (out.data[1][(size_t) i], inside ? (*audio)[1][(size_t) p] : 0.0f) << start;
            ASSERT_EQ (out.data[2][(size_t) i], 0.0f) << "a channel the chain does not have";
        }
    }
}

TEST (RenderChain, ListenTargetsOfTheMix)
{
    const auto audio = randomAudio (1, 20000);
    for (const auto& [listen, silent] : std::vector<std::pair<ListenTarget, bool>> {
             { listenBackground, true }, // nothing is taken out: source minus tap A is silence
             { listenMusic, true },      // no music map: silence
             { listenHum, false },       // no clean-up features: no pause mask, all of it heard
             { listenNoise, false },
             { listenEq, false } })
    {
        MemorySource source { audio };
        RenderChain chain (source, rate, 1, 20000, RenderSettings(), listen);
        EXPECT_TRUE (chain.getPauseMask().empty()) << listen;

        Block out (1, 20000);
        chain.read (0, 20000, out.pointers.data(), 1);
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ (out.data[0][(size_t) i], silent ? 0.0f : (*audio)[0][(size_t) i]) << listen;
    }
}

TEST (RenderChain, PauseMaskWeightsBetweenBlockCentres)
{
    auto ones = std::make_shared<Channels> (2, std::vector<float> (40, 1.0f));
    MemorySource source { ones };
    RenderChain chain (source, rate, 2, 40, RenderSettings(), listenHum);
    chain.setPauseMask ({ 0.0f, 1.0f, 0.5f }, 10);
    EXPECT_EQ (chain.getMaskBlockLength(), 10);

    Block out (2, 40);
    chain.read (0, 40, out.pointers.data(), 2);

    // Centres at 5, 15 and 25; flat before the first and after the last.
    const std::vector<std::pair<int, float>> table {
        { 0, 0.0f }, { 5, 0.0f }, { 10, 0.5f }, { 12, 0.7f }, { 15, 1.0f }, { 20, 0.75f },
        { 25, 0.5f }, { 30, 0.5f }, { 39, 0.5f },
    };
    for (const auto& [p, w] : table)
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (out.data[(size_t) c][(size_t) p], w, 1e-6) << p;

    // A read that starts inside weighs by absolute position.
    Block tail (2, 10);
    chain.read (10, 10, tail.pointers.data(), 2);
    EXPECT_NEAR (tail.data[0][0], 0.5f, 1e-6);
}
