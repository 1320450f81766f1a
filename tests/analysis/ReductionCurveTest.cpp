// The waveform's dark bars: how far the tools that are on turn each level
// block down. Expected figures are 10 log10 of what is left of the block's
// energy, worked out by hand (numpy) from the shares each case removes.

#include "analysis/ReductionCurve.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

using namespace vellora;

namespace
{
// Feature frames and map frames both hop by blockSize, so by default frame k covers exactly level
// block k, which is samples 480k to 480k + 479.
constexpr int blocks = 8, blockSize = 480;

/** Features of the level blocks' frames: every frame at -20 dB, its bands at -30 dB. */
CleanupFeatures flatFeatures (int frames = blocks)
{
    // Each band sits 10 dB under its frame, so a band holds 10^-1 = 0.1 of the frame's energy. The
    // cases below change single entries to move that share.
    CleanupFeatures f;
    f.hop = blockSize;
    f.length = (std::int64_t) frames * blockSize;
    f.levelDb.assign ((std::size_t) frames, -20.0f);
    f.below90Db.assign ((std::size_t) frames, -30.0f);
    f.above2kDb.assign ((std::size_t) frames, -30.0f);
    return f;
}

// Reductions are 0 dB everywhere except at the listed frames. With the default hop and size,
// listed frame k lands on block k.
GainEventMap mapWith (std::vector<std::pair<int, float>> frames, int hop = blockSize, int size = blocks)
{
    GainEventMap m;
    m.hop = hop;
    m.reductionDb.assign ((std::size_t) size, 0.0f);
    for (const auto& [k, v] : frames)
        m.reductionDb[(std::size_t) k] = v;
    return m;
}

// Holds every input a case can switch on. sources() hands out pointers to the features, the
// sibilance data and the maps, so the ToolsOn must stay alive and in place while the curve is
// worked out. An unset optional map, or sibilanceOn left false, reaches reductionCurve as null,
// and that is how a tool counts as off.
struct ToolsOn
{
    CleanupFeatures features = flatFeatures();
    SibilanceMap sibilance;
    // The sibilance band sits 3 dB under the block level, a share of 10^-0.3, about 0.501.
    std::vector<float> rms = std::vector<float> (blocks, -20.0f), high = std::vector<float> (blocks, -23.0f);
    std::optional<GainEventMap> consonants, plosives, breaths;
    bool sibilanceOn = false;

    ReductionCurveSources sources() const
    {
        ReductionCurveSources s;
        s.blocks = blocks;
        s.blockSize = blockSize;
        s.sibilance = sibilanceOn ? &sibilance : nullptr;
        s.blockRmsDb = rms;
        s.sibilanceBandDb = high;
        s.features = &features;
        s.consonants = consonants ? &*consonants : nullptr;
        s.plosives = plosives ? &*plosives : nullptr;
        s.breaths = breaths ? &*breaths : nullptr;
        return s;
    }
};
} // namespace

TEST (ReductionCurve, EachToolTakesItsShareOfTheBlock)
{
    struct Case
    {
        const char* what;
        std::function<void (ToolsOn&)> set;
        std::vector<std::pair<int, float>> expected; // block, dB; every other block shows 0
    };
    // Worked plosive case: a band at -26 dB under a -20 dB frame holds 10^-0.6, about 0.251.
    // Taking 12 dB off removes 0.251 × (1 − 10^-1.2), about 0.235. That leaves 0.765, and 10 log10
    // 0.765 is about -1.165. Shares removed by different tools add: sibilance removes 0.375 and a
    // 3 dB breath 0.499, leaving 0.126, which is -9 dB.
    const Case cases[] = {
        { "a breath turned down 3 dB: r about 0.5", [] (ToolsOn& s) { s.breaths = mapWith ({ { 2, 3.0f } }); },
          { { 2, -3.0f } } },
        { "a breath turned down 40 dB: r 0.9999, -40 dB", [] (ToolsOn& s) { s.breaths = mapWith ({ { 5, 40.0f } }); },
          { { 5, -40.0f } } },
        { "more than all of it still shows -40 dB",
          [] (ToolsOn& s) {
              s.breaths = mapWith ({ { 1, 30.0f } });
              s.features.below90Db[1] = -20.0f;
              // A 30 dB breath removes 0.999 of the block, and the plosive band, now level with
              // its frame, removes 0.99 more. Their sum passes the whole block, and the curve
              // still reads -40 dB.
              s.plosives = mapWith ({ { 1, 20.0f } });
          },
          { { 1, -40.0f } } },
        { "plosive: 12 dB off a band 6 dB under the frame",
          [] (ToolsOn& s) {
              s.features.below90Db[3] = -26.0f;
              s.plosives = mapWith ({ { 3, 12.0f } });
          },
          { { 3, -1.1653146f } } },
        { "consonant: a band above the frame level counts as the whole frame",
          [] (ToolsOn& s) {
              // The band at -10 dB lies above the -20 dB frame, so its share is taken as 1, and 6
              // dB off the band becomes 6 dB off the block.
              s.features.above2kDb[4] = -10.0f;
              s.consonants = mapWith ({ { 4, 6.0f } });
          },
          { { 4, -6.0f } } },
        { "consonant and plosive in one block add up",
          [] (ToolsOn& s) {
              // Each band at -30 dB holds 0.1 and loses 0.9 of that, so 0.09 goes per tool. 1 −
              // 0.18 = 0.82 is left, and 10 log10 0.82 is about -0.862.
              s.consonants = mapWith ({ { 6, 10.0f } });
              s.plosives = mapWith ({ { 6, 10.0f } });
          },
          { { 6, -0.86186148f } } },
        { "sibilance: 6 dB off a band 3 dB under the block",
          [] (ToolsOn& s) {
              s.sibilanceOn = true;
              s.sibilance.values.assign (blocks, 0.0f);
              s.sibilance.values[0] = 6.0f;
          },
          { { 0, -2.0432480f } } },
        { "sibilance and a breath in one block",
          [] (ToolsOn& s) {
              s.sibilanceOn = true;
              s.sibilance.values.assign (blocks, 0.0f);
              s.sibilance.values[7] = 6.0f;
              s.breaths = mapWith ({ { 7, 3.0f } });
          },
          { { 7, -9.0f } } },
        { "a map of twice the hop: its frame 1 is blocks 2 and 3",
          [] (ToolsOn& s) { s.breaths = mapWith ({ { 1, 3.0f } }, 2 * blockSize, blocks / 2); },
          { { 2, -3.0f }, { 3, -3.0f } } },
    };

    // Each case starts from a fresh ToolsOn, so no setting carries over. A curve with any
    // reduction holds one value per block.
    for (const auto& c : cases)
    {
        ToolsOn tools;
        c.set (tools);
        const auto curve = reductionCurve (tools.sources());
        ASSERT_EQ (curve.size(), (size_t) blocks) << c.what;

        std::vector<float> expected (blocks, 0.0f);
        for (const auto& [block, db] : c.expected)
            expected[(size_t) block] = db;
        // Blocks a case does not list must read 0 dB. The tolerance is 1e-4 dB.
        for (int i = 0; i < blocks; ++i)
            EXPECT_NEAR (curve[(size_t) i], expected[(size_t) i], 1e-4) << c.what << ", block " << i;
    }
}

// When no block is lowered, reductionCurve returns an empty vector, not eight zeros.
TEST (ReductionCurve, NothingTurnedDownGivesNoCurve)
{
    struct Case
    {
        const char* what;
        std::function<void (ToolsOn&)> set;
    };
    const Case cases[] = {
        { "no tool on", [] (ToolsOn&) {} },
        { "maps without reductions",
          [] (ToolsOn& s) {
              // Maps that are on but hold only 0 dB still count as no reduction.
              s.breaths = mapWith ({});
              s.plosives = mapWith ({});
              s.consonants = mapWith ({});
          } },
        { "a reduction only where the map lies past the blocks",
          [] (ToolsOn& s) { s.breaths = mapWith ({ { 9, 6.0f } }, blockSize, 10); } },
        { "a plosive on a frame the features lack",
          [] (ToolsOn& s) {
              // The features now cover only frames 0 to 3, so the plosive on frame 5 has no frame
              // level to take a share of.
              s.features = flatFeatures (4);
              s.plosives = mapWith ({ { 5, 6.0f } });
          } },
        { "a consonant on a silent frame",
          [] (ToolsOn& s) {
              // A frame at minus infinity dB has no energy for a reduction to take a share of.
              s.features.levelDb[2] = -std::numeric_limits<float>::infinity();
              s.consonants = mapWith ({ { 2, 6.0f } });
          } },
        { "a map with no hop", [] (ToolsOn& s) { s.breaths = mapWith ({ { 2, 6.0f } }, 0); } },
        { "sibilance without its band levels",
          [] (ToolsOn& s) {
              s.sibilanceOn = true;
              s.sibilance.values.assign (blocks, 6.0f);
              s.high.clear();
          } },
    };

    for (const auto& c : cases)
    {
        ToolsOn tools;
        c.set (tools);
        EXPECT_TRUE (reductionCurve (tools.sources()).empty()) << c.what;
    }

    ToolsOn none;
    auto sources = none.sources();
    // Zero blocks gives an empty curve whatever else the sources hold.
    sources.blocks = 0;
    EXPECT_TRUE (reductionCurve (sources).empty());
}
