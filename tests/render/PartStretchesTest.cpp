#include "render/PartStretches.h"

#include "render/ExportRenderer.h"

#include <gtest/gtest.h>

namespace
{
constexpr std::int64_t block = ExportRenderer::blockFrames;
constexpr std::int64_t tenMinutes = 600 * 48000;
} // namespace

TEST (PartStretches, OneStretchPerPartTheFirstLongerByTheLookBack)
{
    struct Case
    {
        const char* name;
        std::int64_t length, lookBack;
        int mostParts;
        double mostExtraWork;
        std::vector<std::int64_t> cuts;
    };
    const Case cases[] {
        // Three parts of 10 blocks: the first renders 3 + 1, the others
        // read 1 block back and render 3.
        { "look-back of a block", 10 * block, block, 3, 1.0, { 0, 4 * block, 7 * block, 10 * block } },
        { "no look-back, even parts", 12 * block, 0, 4, 0.1, { 0, 3 * block, 6 * block, 9 * block, 12 * block } },
        // (parts - 1) x 5 blocks within 12 % of 100: 3 parts; the others 95 / 3 = 31.7 blocks each.
        { "fewer parts where the look-back costs", 100 * block, 5 * block, 6, 0.12, { 0, 37 * block, 68 * block, 100 * block } },
        { "a look-back as long as the render", 100 * block, 100 * block, 6, 0.12, { 0, 100 * block } },
        { "a short render: a block per part at least", 2 * block + 5, 0, 6, 0.12, { 0, block, 2 * block + 5 } },
        { "one block", block, 0, 6, 0.12, { 0, block } },
        { "nothing", 0, 0, 6, 0.12, { 0, 0 } },
        { "one part asked for", 50 * block, 0, 1, 0.12, { 0, 50 * block } },
        // Cut anyway, every part keeps a block: the first takes the rest.
        { "any look-back allowed", 4 * block + 5000, 40 * block, 3, 1.0e9, { 0, 2 * block, 3 * block, 4 * block + 5000 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (partStretches (c.length, c.lookBack, c.mostParts, c.mostExtraWork, (std::int32_t) block), c.cuts);
    }
}

TEST (PartStretches, TenMinutesWithEachToolSettingCostAtMostAnEighthMoreThanOneRun)
{
    // Look-backs at 48 kHz (1 ms detector steps of 48 frames): the noise
    // reduction's 2,048-frame frames and 6 hops of 512 before them; the
    // compressor as recommended (RMS, 5 ms attack, 150 ms release: 451 + 16
    // + 10 + 2 steps), and at its slowest (2,000 ms on the log envelope:
    // 24,001 + 61 + 10 + 2 steps).
    constexpr std::int64_t noise = 2048 + 6 * 512, recommended = 479 * 48, slowest = 24074 * 48;
    const struct
    {
        const char* name;
        std::int64_t lookBack;
        std::size_t parts;
    } cases[] = {
        { "recommended compressor and noise", recommended + noise, 8 },
        { "slowest compressor and noise", slowest + noise, 3 },
        { "slowest compressor alone", slowest, 3 },
        { "noise alone", noise, 8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto cuts = partStretches (tenMinutes, c.lookBack, ExportRenderer::mostParts, ExportRenderer::mostExtraWork,
                                         ExportRenderer::blockFrames);
        EXPECT_EQ (cuts.size() - 1, c.parts);
        EXPECT_LE ((double) (cuts.size() - 2) * (double) c.lookBack, 0.125 * (double) tenMinutes);

        // The parts render about as much each, the first part's look-back counted.
        for (std::size_t p = 1; p + 1 < cuts.size(); ++p)
            EXPECT_NEAR ((double) (cuts[p + 1] - cuts[p] + c.lookBack), (double) cuts[1], 1.5 * (double) block); // three cuts, each on the nearest block
    }
}
