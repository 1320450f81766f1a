// The sibilance map from hand-made block levels: which runs of blocks become
// events, how far each is turned down, how the values spread and where the
// marks lie.

#include "analysis/SibilanceMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using vellora::SibilanceMap;
using vellora::computeSibilanceMap;


namespace
{
constexpr float threshold = -40.0f;
constexpr std::int32_t blockSize = 480;

/** Block levels of a recording: 50 quiet blocks (rms -60) and then speech
    (peak -10, rms -20) whose band above Above lies 20 dB under the whole
    block; so the quiet reference is -60 dB and the local speech level -20 dB.
*/
struct Levels
{
    std::vector<float> high, rms, peak;

    explicit Levels (std::size_t n = 400) : high (n, -40.0f), rms (n, -20.0f), peak (n, -10.0f)
    {
        for (std::size_t i = 0; i < 50; ++i)
        {
            high[i] = -70.0f;
            rms[i] = -60.0f;
            peak[i] = -70.0f;
        }
    }

    /** Blocks whose level above Above stands at `level`; a whole block
        that is louder comes down to that level, so that it counts.
    */
    Levels& sibilant (std::vector<std::size_t> blocks, float level)
    {
        for (const auto b : blocks)
        {
            high[b] = level;
            rms[b] = std::min (rms[b], level);
        }
        return *this;
    }

    SibilanceMap map (float sensitivity, float reduction, std::int64_t length = -1) const
    {
        SibilanceSettings settings;
        settings.sensitivity = sensitivity;
        settings.reduction = reduction;
        return computeSibilanceMap (high, rms, peak, threshold, blockSize,
                                    length < 0 ? (std::int64_t) high.size() * blockSize : length, settings);
    }
};

std::vector<std::size_t> run (std::size_t first, std::size_t count)
{
    std::vector<std::size_t> blocks;
    for (auto b = first; b < first + count; ++b)
        blocks.push_back (b);
    return blocks;
}

using Stretches = std::vector<std::pair<std::int64_t, std::int64_t>>;

Stretches blocks (std::vector<std::pair<std::int64_t, std::int64_t>> firstAndEnd)
{
    for (auto& s : firstAndEnd)
        s = { s.first * blockSize, s.second * blockSize };
    return firstAndEnd;
}
} // namespace

TEST (SibilanceMap, CandidatesJoinIntoEventsOfFourBlocksOrMore)
{
    struct Case
    {
        const char* what;
        std::vector<std::size_t> candidates;
        Stretches marks;
    };
    const Case cases[] = {
        { "a gap of one block joins", { 100, 101, 103, 104 }, blocks ({ { 100, 105 } }) },
        { "a gap of two blocks splits into two short runs", { 100, 101, 104, 105 }, {} },
        { "three blocks are too short", { 100, 101, 102 }, {} },
        { "four blocks are an event", { 100, 101, 102, 103 }, blocks ({ { 100, 104 } }) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Levels().sibilant (c.candidates, -10.0f).map (0.0f, 8.0f).stretches, c.marks) << c.what;
}

TEST (SibilanceMap, ReductionFollowsHowFarThePeakStandsOverItsThreshold)
{
    // Sensitivity 0 and fewer than eight events: the threshold is the local
    // speech level, -20 dB. 6 dB or more over it gets all the reduction, just
    // over it half, at or under it none; sensitivity 100 lowers it 30 dB.
    struct Case
    {
        float peak, sensitivity, reduction, expected;
    };
    const Case cases[] = {
        { -14.0f, 0.0f, 8.0f, 8.0f },    { -20.0f + 1e-3f, 0.0f, 8.0f, 4.0f }, { -20.0f, 0.0f, 8.0f, 0.0f },
        { -17.0f, 0.0f, 8.0f, 6.0f },    { -22.0f, 0.0f, 8.0f, 0.0f },         { -22.0f, 100.0f, 8.0f, 8.0f },
        { -14.0f, 0.0f, 30.0f, 20.0f },  { -14.0f, 0.0f, -3.0f, 0.0f },        { -22.0f, 250.0f, 8.0f, 8.0f },
    };
    for (const auto& c : cases)
    {
        const auto map = Levels().sibilant (run (100, 4), c.peak).map (c.sensitivity, c.reduction);
        SCOPED_TRACE (testing::Message() << "peak " << c.peak << ", sensitivity " << c.sensitivity << ", reduction " << c.reduction);
        ASSERT_EQ (map.values.size(), 400u);
        EXPECT_NEAR (map.values[101], c.expected, 2e-3f);
        EXPECT_EQ (map.stretches.empty(), c.expected == 0.0f);
    }
}

TEST (SibilanceMap, ValuesSpreadToTheNeighboursAndMarksComeFromTheEvents)
{
    const auto map = Levels().sibilant (run (100, 4), -10.0f).map (50.0f, 8.0f);
    const std::pair<std::size_t, float> expected[] = {
        { 97, 0.0f }, { 98, 0.0f }, { 99, 4.8f }, { 100, 8.0f }, { 103, 8.0f }, { 104, 4.8f }, { 105, 2.0f }, { 106, 0.0f },
    };
    for (const auto& [block, value] : expected)
        EXPECT_FLOAT_EQ (map.values[block], value) << "block " << block;
    EXPECT_EQ (map.blockSize, blockSize);
    EXPECT_EQ (map.stretches, blocks ({ { 100, 104 } }));

    // Reduced blocks up to two apart make one mark, three apart two.
    EXPECT_EQ (Levels().sibilant (run (100, 4), -10.0f).sibilant (run (106, 4), -10.0f).map (50.0f, 8.0f).stretches,
               blocks ({ { 100, 110 } }));
    EXPECT_EQ (Levels().sibilant (run (100, 4), -10.0f).sibilant (run (107, 4), -10.0f).map (50.0f, 8.0f).stretches,
               blocks ({ { 100, 104 }, { 107, 111 } }));

    // The last mark ends at the recording's end, not at its last block's.
    const auto length = 399 * blockSize + 17;
    EXPECT_EQ (Levels().sibilant (run (396, 4), -10.0f).map (50.0f, 8.0f, length).stretches,
               (Stretches { { 396 * blockSize, length } }));
}

TEST (SibilanceMap, EightEventsOrMoreAreHeldUnderTheirMedian)
{
    // Eight events peaking at -30 .. -23 dB inside speech at +20 dB: the local
    // levels lie far above, so only the limit over the median (-26 dB) decides.
    // It stands 12 dB over the median less 0.12 dB per percent of sensitivity.
    Levels levels;
    for (std::size_t i = 50; i < levels.rms.size(); ++i)
        levels.rms[i] = 20.0f;
    for (int k = 0; k < 8; ++k)
        levels.sibilant (run (100 + 20 * (std::size_t) k, 4), -30.0f + (float) k);

    const auto loudest = levels.map (100.0f, 8.0f);
    EXPECT_EQ (loudest.stretches.size(), 3u);
    for (int k = 0; k < 8; ++k)
    {
        const auto over = (-30.0f + (float) k) - (-26.0f);
        const auto expected = over > 0.0f ? (over / 12.0f + 0.5f) * 8.0f : 0.0f;
        EXPECT_NEAR (loudest.values[101 + 20 * (std::size_t) k], expected, 1e-4f) << "event " << k;
    }

    EXPECT_TRUE (levels.map (0.0f, 8.0f).stretches.empty());
    EXPECT_TRUE (levels.map (50.0f, 8.0f).stretches.empty());
}

TEST (SibilanceMap, EmptyAndShortInputs)
{
    SibilanceSettings settings;
    const std::vector<float> none;
    const auto empty = computeSibilanceMap (none, none, none, threshold, blockSize, 0, settings);
    EXPECT_TRUE (empty.values.empty());
    EXPECT_TRUE (empty.stretches.empty());

    // The values follow the shortest level list.
    Levels levels;
    levels.high.resize (300);
    EXPECT_EQ (levels.map (50.0f, 8.0f).values.size(), 300u);

    // Without a block size nothing has a place on the timeline.
    levels = Levels();
    levels.sibilant (run (100, 4), -10.0f);
    const auto noBlocks = computeSibilanceMap (levels.high, levels.rms, levels.peak, threshold, 0, 400 * blockSize, settings);
    EXPECT_TRUE (noBlocks.values.empty());
    EXPECT_TRUE (noBlocks.stretches.empty());

    // Fewer than five speech blocks around an event: never reduced.
    Levels lonely;
    for (std::size_t i = 50; i < lonely.peak.size(); ++i)
        lonely.peak[i] = -70.0f;
    lonely.sibilant (run (200, 4), -10.0f);
    for (std::size_t b = 200; b < 204; ++b)
        lonely.peak[b] = -10.0f;
    EXPECT_TRUE (lonely.map (100.0f, 8.0f).stretches.empty());

    // Marks in blocks that lie past the given length are not kept inverted.
    EXPECT_TRUE (Levels().sibilant (run (300, 4), -10.0f).map (50.0f, 8.0f, 100 * blockSize).stretches.empty());
}
