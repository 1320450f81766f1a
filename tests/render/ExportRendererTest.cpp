/*
 * Tests ExportRenderer end to end on small recordings served through makeReader. renderAll pulls
 * blocks from renderNextBlock until it returns 0, gathering getOutput per channel, the block sizes
 * and the clip count. The cases cover the timeline length at the source rate and after resampling,
 * mixdown, up-mixing and pan, the edit's sections and silences, repeatability and clipping. The
 * later tests render through renderInParts and visitParts and demand the in-order samples, clip
 * count and progress reports, and that a stop or refusal ends the parts early.
 */
#include "render/ExportRenderer.h"

#include "RenderTestSupport.h"
#include "analysis/SibilanceMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>

using namespace vellora::test;

namespace
{
// Every recording here is made at 48 kHz, so an export rate of 0.0 keeps the output at 48 kHz, as
// the block and length checks assume.
constexpr double rate = 48000.0;

/** The whole export, block by block, and the block sizes it came in. */
struct Rendered
{
    Channels audio;
    std::vector<std::int32_t> blocks;
    std::uint64_t clipped = 0;
};

// Reads the export to its end with one renderer: after each renderNextBlock, getOutput holds n
// frames per channel, and the loop ends on the first 0.
Rendered renderAll (juce::AudioFormatReader& reader, const EditPlan& plan, const ExportOptions& options,
                    const RenderSettings& settings = {})
{
    ExportRenderer renderer (reader, plan, settings, options);
    Rendered out;
    out.audio.resize ((std::size_t) renderer.outputChannels());
    while (const auto n = renderer.renderNextBlock())
    {
        out.blocks.push_back (n);
        for (std::size_t c = 0; c < out.audio.size(); ++c)
            out.audio[c].insert (out.audio[c].end(), renderer.getOutput()[c], renderer.getOutput()[c] + n);
    }
    // Once the end is reached, a further call must still return 0 and not start over.
    EXPECT_EQ (renderer.renderNextBlock(), 0);
    EXPECT_EQ ((std::int64_t) out.audio.front().size(), renderer.expectedLength());
    out.clipped = renderer.clippedSamples();
    return out;
}

/** The whole recording, untouched: one section, no fades. */
EditPlan wholePlan (std::int64_t length)
{
    return buildEditMap ({ { 0, length } }, length, 0, muteLayout, {}, 0);
}

ExportOptions floatOptions (int channels = 0, float pan = 0.0f)
{
    // Fields in order: export rate (0.0 keeps the recording's), bit depth (32 is float, which is
    // neither rounded to steps nor clipped), channel count (0 keeps the recording's) and pan.
    return { 0.0, 32, channels, pan };
}
} // namespace

TEST (ExportRenderer, EmptyTimelineGivesNothing)
{
    auto reader = makeReader (randomAudio (2, 1000), rate);
    EditPlan empty;
    // A plan with no sections but a recording length has nothing to render, both at the source
    // rate and resampled to 44.1 kHz.
    empty.originalLength = 1000;
    for (double exportRate : { 0.0, 44100.0 })
    {
        ExportRenderer renderer (*reader, empty, {}, { exportRate, 16, 0, 0.0f });
        EXPECT_EQ (renderer.expectedLength(), 0);
        EXPECT_EQ (renderer.renderNextBlock(), 0);
        EXPECT_DOUBLE_EQ (renderer.progress(), 1.0);
    }
}

TEST (ExportRenderer, BlocksCoverTheTimelineExactly)
{
    auto reader = makeReader (randomAudio (1, 70000), rate);
    // Keeps frames 0 to 65,537 of 70,000 with the rest cut, so the timeline is 65,537 frames: one
    // full 65,536-frame block and one frame left over.
    const auto plan = buildEditMap ({ { 0, 65537 } }, 70000, 0, cutLayout, {}, 0);
    const auto out = renderAll (*reader, plan, floatOptions());
    EXPECT_EQ (out.blocks, (std::vector<std::int32_t> { 65536, 1 }));
}

TEST (ExportRenderer, ChannelLayouts)
{
    const auto stereo = randomAudio (2, 5000, 3);
    const auto mono = randomAudio (1, 5000, 4);
    const auto six = randomAudio (6, 5000, 5);
    const auto& l = (*stereo)[0];
    const auto& r = (*stereo)[1];

    struct Case
    {
        const char* name;
        std::shared_ptr<const Channels> audio;
        ExportOptions options;
        std::function<float (int channel, std::size_t i)> expected;
        int channels;
    };
    // Pan scales only the side away from it: 0.25 right leaves the right alone and takes the left
    // to 0.75, -0.5 takes the right to 0.5; a mono result ignores pan.
    const Case cases[] = {
        { "stereo as recorded", stereo, floatOptions(), [&] (int c, std::size_t i) { return (*stereo)[(size_t) c][i]; }, 2 },
        { "stereo to mono is the mean", stereo, floatOptions (1), [&] (int, std::size_t i) { return (l[i] + r[i]) * 0.5f; }, 1 },
        { "mono to stereo on both sides", mono, floatOptions (2), [&] (int, std::size_t i) { return (*mono)[0][i]; }, 2 },
        { "six channels to stereo keeps the first two", six, floatOptions (2), [&] (int c, std::size_t i) { return (*six)[(size_t) c][i]; }, 2 },
        { "six channels as recorded", six, floatOptions(), [&] (int c, std::size_t i) { return (*six)[(size_t) c][i]; }, 6 },
        { "stereo panned right turns the left down", stereo, floatOptions (0, 0.25f),
          [&] (int c, std::size_t i) { return c == 0 ? l[i] * 0.75f : r[i]; }, 2 },
        { "mono to stereo panned left", mono, floatOptions (2, -0.5f),
          [&] (int c, std::size_t i) { return c == 0 ? (*mono)[0][i] : (*mono)[0][i] * 0.5f; }, 2 },
        { "a mono mixdown is never panned", stereo, floatOptions (1, 0.5f), [&] (int, std::size_t i) { return (l[i] + r[i]) * 0.5f; }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto reader = makeReader (c.audio, rate);
        const auto out = renderAll (*reader, wholePlan (5000), c.options);
        ASSERT_EQ ((int) out.audio.size(), c.channels);
        for (int ch = 0; ch < c.channels; ++ch)
            for (std::size_t i = 0; i < 5000; ++i)
                ASSERT_EQ (out.audio[(size_t) ch][i], c.expected (ch, i)) << "channel " << ch << " frame " << i;
    }
}

TEST (ExportRenderer, FollowsTheEditAndLeavesExactSilenceBetweenSections)
{
    const auto audio = randomAudio (2, 48000, 9);
    auto reader = makeReader (audio, rate);
    // The same two kept sections with 480-frame fades: the mute layout keeps the recording's
    // 48,000 frames with the gap silenced, while the cut layout drops the gap and comes out
    // shorter.
    const auto muted = buildEditMap ({ { 0, 10000 }, { 20000, 48000 } }, 48000, 480, muteLayout);
    const auto cut = buildEditMap ({ { 0, 10000 }, { 20000, 48000 } }, 48000, 480, cutLayout);

    const auto m = renderAll (*reader, muted, { 0.0, 24, 0, 0.0f });
    const auto k = renderAll (*reader, cut, { 0.0, 24, 0, 0.0f });
    EXPECT_EQ ((std::int64_t) m.audio[0].size(), 48000);
    EXPECT_EQ ((std::int64_t) k.audio[0].size(), cut.outputLength);
    EXPECT_LT (cut.outputLength, 48000);

    // The muted pause is digital silence, and the kept audio is the recording on 24-bit steps.
    for (std::size_t i = 10000 + 480; i < 20000 - 480; ++i)
        ASSERT_EQ (m.audio[1][i], 0.0f) << i;
    // At 24 bits, with no dither, each kept sample is rounded to the nearest multiple of
    // 1/8,388,608.
    for (std::size_t i = 30000; i < 31000; ++i)
        ASSERT_EQ (m.audio[1][i], (float) (std::round ((*audio)[1][i] * 8388608.0) / 8388608.0)) << i;
}

TEST (ExportRenderer, TwoRenderersAgreeBitForBit)
{
    const auto audio = randomAudio (2, 150000, 11);
    auto reader = makeReader (audio, rate);
    const auto plan = plainEdit (150000);
    // Two fresh renderers given the same options must agree on audio and block sizes, including
    // the 16-bit dither and the resampled, mixed-down and panned cases.
    for (const ExportOptions options : { ExportOptions { 0.0, 16, 0, 0.0f }, ExportOptions { 44100.0, 16, 1, 0.0f },
                                         ExportOptions { 96000.0, 24, 2, 0.3f } })
    {
        SCOPED_TRACE (options.sampleRate);
        const auto a = renderAll (*reader, plan, options);
        const auto b = renderAll (*reader, plan, options);
        ASSERT_EQ (a.audio, b.audio);
        ASSERT_EQ (a.blocks, b.blocks);
    }
}

TEST (ExportRenderer, ResampledLengthIsTheTimelineConvertedAndRoundedUp)
{
    auto reader = makeReader (randomAudio (1, 100003, 2), rate);
    const auto plan = wholePlan (100003);
    struct Case
    {
        double exportRate;
        std::int64_t frames;
    };
    // Each length is the 100,003 frames scaled by the rate ratio and rounded up: 100,003 × 44,100
    // / 48,000 = 91,877.76 gives 91,878, 96 kHz doubles it exactly, and 88.2 kHz gives 183,755.51,
    // so 183,756.
    for (const auto& c : { Case { 44100.0, 91878 }, Case { 96000.0, 200006 }, Case { 88200.0, 183756 } })
    {
        SCOPED_TRACE (c.exportRate);
        ExportRenderer renderer (*reader, plan, {}, { c.exportRate, 24, 0, 0.0f });
        EXPECT_TRUE (renderer.isResampling());
        EXPECT_EQ (renderer.expectedLength(), c.frames);
        std::int64_t total = 0;
        while (const auto n = renderer.renderNextBlock())
            total += n;
        EXPECT_EQ (total, c.frames);
    }
}

TEST (ExportRenderer, FullScaleIsClippedAndCountedExceptInFloat)
{
    auto audio = std::make_shared<Channels> (1, std::vector<float> (100, 0.25f));
    // Frames 0, 7, …, 77 go to full scale or beyond, alternately 1.0 and -1.5, among 0.25s; 1.0
    // counts as clipped too, since the largest integer code lies one step below it.
    for (int i = 0; i < 12; ++i)
        (*audio)[0][(size_t) (i * 7)] = i % 2 == 0 ? 1.0f : -1.5f;
    auto reader = makeReader (audio, rate);

    EXPECT_EQ (renderAll (*reader, wholePlan (100), { 0.0, 16, 0, 0.0f }).clipped, 12u);
    EXPECT_EQ (renderAll (*reader, wholePlan (100), { 0.0, 24, 0, 0.0f }).clipped, 12u);
    const auto asFloat = renderAll (*reader, wholePlan (100), floatOptions());
    EXPECT_EQ (asFloat.clipped, 0u);
    EXPECT_EQ (asFloat.audio[0][7], -1.5f);
}

TEST (ExportRenderer, BlocksRenderedInPartsAreTheBlocksRenderedInOrder)
{
    // Five export blocks and a bit of stereo noise, some of it over full
    // scale, de-essed at marks that cross the blocks' edges.
    constexpr std::int64_t block = ExportRenderer::blockFrames;
    constexpr std::int64_t length = 5 * block + 777;
    auto loud = std::make_shared<Channels> (*randomAudio (2, length, 21));
    // Every seventh left sample over 5,000 frames of the third block is boosted, so some exceed
    // full scale and the clip counts have something to compare.
    for (std::int64_t i = 2 * block; i < 2 * block + 5000; i += 7)
        (*loud)[0][(std::size_t) i] *= 1.7f;
    const std::shared_ptr<const Channels> audio = loud;

    auto map = std::make_shared<vellora::SibilanceMap>();
    map->blockSize = 480;
    map->values.assign ((std::size_t) (length / 480 + 1), 0.0f);
    // Each mark covers six 480-frame map blocks, 2,880 frames: the one at block - 1440 ends at
    // block + 1440, and the one at 3 × block - 480 crosses the next edge.
    for (const std::int64_t at : { std::int64_t { 960 }, block - 1440, 3 * block - 480, length - 3840 })
    {
        for (auto b = at / 480; b < at / 480 + 6; ++b)
            map->values[(std::size_t) b] = 9.0f;
        map->stretches.push_back ({ at, at + 6 * 480 });
    }
    RenderSettings deEssed;
    deEssed.sibilance.on = true;
    deEssed.sibilanceMap = map;
    // Makes sure the de-essed settings really alter the audio, so the split cases exercise
    // processing and not a pass-through.
    ASSERT_TRUE (deEssed.changesAudio());
    RenderSettings quieter;
    quieter.voiceGain = 0.5f;

    const auto whole = wholePlan (length);
    // Three kept sections with muted gaps and fades; the cut plan below drops everything after 4 ×
    // block, so its timeline is shorter than the recording.
    const auto sections = buildEditMap ({ { 0, block - 100 }, { block + 3000, 4 * block }, { 4 * block + 10, length } },
                                        length, 480, muteLayout);
    const auto cut = buildEditMap ({ { 0, block - 100 }, { block + 3000, 4 * block } }, length, 480, cutLayout);
    struct Case
    {
        const char* name;
        RenderSettings settings;
        ExportOptions options;
        const EditPlan& plan;
        bool split;
    };
    // split is false for the 16-bit cases, because a dithered export stays in one run whatever
    // number of parts is asked for.
    const Case cases[] {
        { "de-essed, 24-bit", deEssed, { 0.0, 24, 0, 0.0f }, whole, true },
        { "de-essed, float, sections, pan", deEssed, { 0.0, 32, 2, 0.3f }, sections, true },
        { "plain, 24-bit mono, cut", {}, { 0.0, 24, 1, 0.0f }, cut, true },
        { "de-essed, 16-bit (dither)", deEssed, { 0.0, 16, 0, 0.0f }, sections, false },
        { "de-essed, 44.1 kHz", deEssed, { 44100.0, 24, 0, 0.0f }, whole, true },
        { "plain, float, 96 kHz, cut", {}, { 96000.0, 32, 0, 0.0f }, cut, true },
        { "plain, 24-bit mono, 44,056 Hz (nearest phases)", {}, { 44056.0, 24, 1, 0.0f }, sections, true },
        { "plain, 16-bit, 44.1 kHz (dither)", {}, { 44100.0, 16, 0, 0.0f }, whole, false },
        { "voice turned down", quieter, { 0.0, 24, 0, 0.0f }, sections, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto first = makeReader (audio, rate);
        const auto inOrder = renderAll (*first, c.plan, c.options, c.settings);

        auto reader = makeReader (audio, rate);
        ExportRenderer renderer (*reader, c.plan, c.settings, c.options);
        renderer.renderInParts ([&] { return makeReader (audio, rate); }, 3);
        EXPECT_EQ (renderer.isRenderedInParts(), c.split);
        EXPECT_EQ (renderer.numParts(), c.split ? 3 : 1);
        if (! c.split)
            continue;

        // Where each part's blocks start in the export: each part renders one
        // stretch, the parts one after the other, and together they fill it.
        Channels parted ((std::size_t) renderer.outputChannels(), std::vector<float> ((std::size_t) renderer.expectedLength()));
        std::vector<double> asked;
        const auto keepGoing = [&] (double fraction) { asked.push_back (fraction); return true; };
        // Export frame where each block starts, mapped to the part that rendered it and its frame
        // count; std::map keeps them sorted by start.
        std::map<std::int64_t, std::pair<int, std::int32_t>> blockAt;
        std::mutex lock;
        // visit can be called from the parts' threads; each block copies into its own frames of
        // parted, so only the map is written under the lock.
        const auto visit = [&] (int part, std::int64_t start, const float* const* b, std::int32_t n)
        {
            EXPECT_LE (start + n, (std::int64_t) parted[0].size());
            for (std::size_t ch = 0; ch < parted.size(); ++ch)
                std::copy (b[ch], b[ch] + n, parted[ch].begin() + start);
            const std::lock_guard<std::mutex> hold (lock);
            blockAt[start] = { part, n };
            return true;
        };
        ASSERT_EQ (renderer.visitParts (visit, keepGoing), ExportRenderer::HandOver::all);
        // One visit per block of the in-order grid: for the whole plan at 48 kHz, 5 × block + 777
        // frames give 6 blocks.
        EXPECT_EQ (blockAt.size(), (std::size_t) ((c.plan.outputLength + block - 1) / block));
        std::int64_t next = 0;
        std::vector<int> partsInOrder;
        for (const auto& [start, taken] : blockAt)
        {
            // Walking the sorted starts, each block must begin where the last one ended, so no
            // frame is missing or delivered twice.
            EXPECT_EQ (start, next);
            if (partsInOrder.empty() || partsInOrder.back() != taken.first)
                partsInOrder.push_back (taken.first);
            next = start + taken.second;
        }
        EXPECT_EQ (next, renderer.expectedLength());
        EXPECT_EQ (partsInOrder, (std::vector<int> { 0, 1, 2 }));

        // The same samples, bit for bit, clipping counted alike, and the
        // progress told before the first block and after every block, up to
        // the whole timeline.
        ASSERT_EQ (parted.size(), inOrder.audio.size());
        for (std::size_t ch = 0; ch < parted.size(); ++ch)
            ASSERT_EQ (std::memcmp (parted[ch].data(), inOrder.audio[ch].data(), sizeof (float) * parted[ch].size()), 0)
                << "channel " << ch;
        EXPECT_EQ (renderer.clippedSamples(), inOrder.clipped);
        // One progress report comes before the first block and one after each block, so six blocks
        // mean seven fractions from 0.0 to 1.0.
        ASSERT_EQ (asked.size(), (std::size_t) ((c.plan.outputLength + block - 1) / block + 1));
        EXPECT_EQ (asked.front(), 0.0);
        EXPECT_EQ (asked.back(), 1.0);
        EXPECT_TRUE (std::is_sorted (asked.begin(), asked.end()));
    }
    // The de-essed whole export at 24 bits does clip, so the clip counts compared above were not
    // both zero.
    EXPECT_GT (renderAll (*makeReader (audio, rate), wholePlan (length), { 0.0, 24, 0, 0.0f }, deEssed).clipped, 0u);
}

TEST (ExportRenderer, StoppingOrRefusingPartsEndsTheirThreads)
{
    const auto audio = randomAudio (1, 7 * ExportRenderer::blockFrames, 23);
    auto reader = makeReader (audio, rate);
    const auto plan = wholePlan (7 * ExportRenderer::blockFrames);
    for (const bool stop : { true, false })
    {
        ExportRenderer renderer (*reader, plan, {}, { 0.0, 24, 0, 0.0f });
        renderer.renderInParts ([&] { return makeReader (audio, rate); }, 4);
        ASSERT_TRUE (renderer.isRenderedInParts());
        int visited = 0;
        std::mutex lock;
        const auto visit = [&] (int, std::int64_t start, const float* const*, std::int32_t)
        {
            const std::lock_guard<std::mutex> hold (lock);
            ++visited;
            // When refusing, blocks starting at 2 × block or later are turned down, so two are
            // taken and the third is visited and refused.
            return stop || start < 2 * ExportRenderer::blockFrames;
        };
        int asked = 0;
        // When stopping, keepGoing says yes on its first two calls and no on the third; since it
        // is also asked before the first block, two blocks are taken.
        const auto result = renderer.visitParts (visit, [&] (double) { return ! stop || ++asked < 3; });
        EXPECT_EQ (result, stop ? ExportRenderer::HandOver::stopped : ExportRenderer::HandOver::refused);
        // Each part renders at most one block past the last one taken.
        EXPECT_LE (visited, stop ? 2 + 4 : 3 + 4);
    }
}
