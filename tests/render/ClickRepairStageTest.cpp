#include "RenderTestSupport.h"

#include "render/ClickRepairStage.h"

#include <gtest/gtest.h>

using namespace vellora::test;

namespace
{
/** The input of the stage: sample p of channel c is (p + 1) x (c + 1). */
struct Ramp
{
    void operator() (std::int64_t start, std::int32_t count, float* const* out, std::int32_t n) const
    {
        for (std::int32_t c = 0; c < n; ++c)
            for (std::int32_t i = 0; i < count; ++i)
                out[c][i] = (float) (start + i + 1) * (float) (c + 1);
    }
};

float input (std::int64_t p, int c = 0)
{
    return (float) (p + 1) * (float) (c + 1);
}

/** A click whose replacement holds -((channel + 1) x 1000 + i) at offset i. */
vellora::ClickCandidate click (std::int64_t position, std::int32_t width, int replacementChannels = 1)
{
    vellora::ClickCandidate c;
    c.position = position;
    c.width = width;
    for (int ch = 0; ch < replacementChannels; ++ch)
    {
        std::vector<float> samples ((size_t) width);
        for (int i = 0; i < width; ++i)
            samples[(size_t) i] = -(float) ((ch + 1) * 1000 + i);
        c.replacement.push_back (std::move (samples));
    }
    return c;
}

float replaced (std::int64_t offset, int replacementChannel = 0)
{
    return -(float) ((replacementChannel + 1) * 1000 + offset);
}

Channels pull (const ClickRepairStage& stage, std::int64_t start, int count, int channels, int blockSize)
{
    Channels out ((size_t) channels, std::vector<float> ((size_t) count));
    for (int done = 0; done < count; done += blockSize)
    {
        const auto n = std::min (blockSize, count - done);
        std::vector<float*> pointers;
        for (auto& channel : out)
            pointers.push_back (channel.data() + done);
        stage (start + done, n, pointers.data(), channels);
    }
    return out;
}
} // namespace

TEST (ClickRepairStage, SplicesTheReplacementAcrossBlocks)
{
    Ramp ramp;
    const auto map = markEveryClick ({ click (1000, 20), click (1100, 5) });
    const ClickRepairStage stage (ramp, map, true, false, 48000.0);
    EXPECT_TRUE (stage.isActive());

    // Blocks of 7, so the first click straddles three of them.
    const auto out = pull (stage, 990, 200, 1, 7);
    for (int i = 0; i < 200; ++i)
    {
        const auto p = 990 + i;
        const auto expected = p >= 1000 && p < 1020 ? replaced (p - 1000)
                            : p >= 1100 && p < 1105 ? replaced (p - 1100)
                                                     : input (p);
        ASSERT_EQ (out[0][(size_t) i], expected) << p;
    }
}

TEST (ClickRepairStage, ChannelsAndUnusableReplacements)
{
    Ramp ramp;

    // A stereo stage whose candidate holds one replacement vector: both
    // channels get it. With two vectors, each its own.
    for (const auto vectors : { 1, 2 })
    {
        const ClickRepairStage stage (ramp, markEveryClick ({ click (500, 4, vectors) }), true, false, 48000.0);
        const auto out = pull (stage, 500, 4, 2, 4);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (out[0][(size_t) i], replaced (i, 0)) << vectors;
            EXPECT_EQ (out[1][(size_t) i], replaced (i, vectors - 1)) << vectors;
        }
    }

    // A mark without replacement, or with one shorter than its stretch, is
    // left as recorded; the good one next to it is still repaired.
    auto missing = click (100, 10);
    missing.replacement.clear();
    auto shortOne = click (200, 10, 2);
    shortOne.replacement[1].resize (9);
    const ClickRepairStage stage (ramp, markEveryClick ({ missing, shortOne, click (300, 10) }), true, false, 48000.0);
    const auto out = pull (stage, 0, 400, 2, 64);
    for (int p = 0; p < 400; ++p)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (out[(size_t) c][(size_t) p], p >= 300 && p < 310 ? replaced (p - 300) : input (p, c)) << p;
}

TEST (ClickRepairStage, ListeningPlaysTheMarksWithTheirSurroundings)
{
    Ramp ramp;
    const auto map = markEveryClick ({ click (10000, 10) });

    // 48 kHz: margin 1440 and ramp 240 samples. Tool off: the click is heard
    // as recorded, faded in from 8560 and out until 11450.
    struct Case
    {
        std::int64_t p;
        float weight;
    };
    const std::vector<Case> cases {
        { 8559, 0.0f }, { 8560, 1.0f / 240.0f }, { 8798, 239.0f / 240.0f }, { 8799, 1.0f },
        { 10005, 1.0f }, { 11210, 1.0f }, { 11211, 239.0f / 240.0f }, { 11449, 1.0f / 240.0f }, { 11450, 0.0f },
    };

    const ClickRepairStage off (ramp, map, false, true, 48000.0);
    EXPECT_EQ (off.getMargin(), 1440);
    EXPECT_EQ (off.getRamp(), 240);
    const auto heard = pull (off, 8000, 4000, 1, 333);
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (heard[0][(size_t) (c.p - 8000)], input (c.p) * c.weight) << c.p;

    // Tool on: the same window, with the click repaired inside it.
    const ClickRepairStage on (ramp, map, true, true, 48000.0);
    const auto repaired = pull (on, 8000, 4000, 1, 333);
    for (std::int64_t p = 8000; p < 12000; ++p)
    {
        const auto expected = p >= 10000 && p < 10010 ? replaced (p - 10000) : heard[0][(size_t) (p - 8000)];
        ASSERT_EQ (repaired[0][(size_t) (p - 8000)], expected) << p;
    }

    // Two clicks whose windows overlap: the larger weight wins.
    const ClickRepairStage both (ramp, markEveryClick ({ click (10000, 10), click (12000, 10) }), false, true, 48000.0);
    const auto joined = pull (both, 10000, 2010, 1, 512);
    for (std::int64_t p = 10000; p < 12010; ++p)
        ASSERT_EQ (joined[0][(size_t) (p - 10000)], input (p)) << p;
}

TEST (ClickRepairStage, NothingToDo)
{
    Ramp ramp;

    // Listened to without marks: silence. Without a map, or switched off,
    // or with a map that marks nothing: the input unchanged.
    struct Case
    {
        const char* name;
        std::shared_ptr<const vellora::ClickMap> map;
        bool enabled, listen, silent;
    };
    auto noFeatures = std::make_shared<vellora::ClickMap> (*markEveryClick ({ click (100, 5) }));
    noFeatures->features = nullptr;
    const std::vector<Case> cases {
        { "listen, no map", nullptr, false, true, true },
        { "listen, empty map", markEveryClick ({}), true, true, true },
        { "listen, map without features", noFeatures, false, true, true },
        { "on, no map", nullptr, true, false, false },
        { "on, empty map", markEveryClick ({}), true, false, false },
        { "off with marks", markEveryClick ({ click (100, 5) }), false, false, false },
    };

    for (const auto& c : cases)
    {
        const ClickRepairStage stage (ramp, c.map, c.enabled, c.listen, 48000.0);
        const auto out = pull (stage, 0, 300, 2, 100);
        for (int p = 0; p < 300; ++p)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (out[(size_t) ch][(size_t) p], c.silent ? 0.0f : input (p, ch)) << c.name << " " << p;
    }
}
