/*
 * Tests renderEdit on plans from buildEditMap. A counting in-memory Source stands in for the
 * recording, render pulls the plan's output block by block into whole channels, and sameBits
 * compares the results bit for bit. The tests check that the output does not depend on block size
 * or start position, that an uncut plan gives back the source, that cuts join with an equal-power
 * quarter-sine crossfade, and that the mute layout keeps the length and silences the pauses. They
 * also cover the timeline's edges and the way BlockReader refers to its callable.
 */
#include "render/EditRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
// render, randomSource and indicatorSource all assume exactly two channels; the fixed pointer
// arrays in render are sized by this.
constexpr int numChannels = 2;
// This is pi / 2. Fade gains are sin((d + 0.5) / fade x this), so the first of 480 fade samples
// gets sin(0.5 / 480 x pi / 2), about 0.0016.
constexpr double quarterTurn = 1.5707963267948966;

using Channels = std::vector<std::vector<float>>;

/** A recording in memory, read through a counting block reader. */
struct Source
{
    // Holds one vector per channel, indexed by channel number, so numCh passed to the reader must
    // not exceed its size.
    Channels audio;
    // Counts calls, not frames. The tests reset it to 0 and check it is still 0 to show that a
    // block read nothing at all.
    int reads = 0;

    // Positions outside [0, length) read as 0, so blocks that straddle either end of the recording
    // get silence there instead of reading out of range.
    void operator() (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t numCh)
    {
        ++reads;
        for (int c = 0; c < numCh; ++c)
            for (int k = 0; k < count; ++k)
            {
                const auto pos = start + k;
                channels[c][k] = (pos >= 0 && pos < (std::int64_t) audio[(size_t) c].size())
                                     ? audio[(size_t) c][(size_t) pos] : 0.0f;
            }
    }
};

Source randomSource (std::int64_t length, unsigned seed = 1)
{
    // A fixed seed gives the same samples on every run, so reference and repeated renders compare
    // like with like.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> sample (-0.9f, 0.9f);
    Source source;
    source.audio.assign (numChannels, std::vector<float> ((size_t) length));
    for (auto& channel : source.audio)
        for (auto& s : channel)
            s = sample (random);
    return source;
}

/** 1.0 in both channels for positions inside [from, to) of the recording, 0 elsewhere. */
Source indicatorSource (std::int64_t length, std::int64_t from, std::int64_t to)
{
    // With the audio at 1 inside [from, to) and 0 elsewhere, the rendered output is the gain the
    // plan gives that stretch, sample for sample.
    Source source;
    source.audio.assign (numChannels, std::vector<float> ((size_t) length, 0.0f));
    for (auto& channel : source.audio)
        std::fill (channel.begin() + from, channel.begin() + to, 1.0f);
    return source;
}

/** Renders frames [from, from + total) of the plan's output in blocks of blockSize. */
Channels render (const EditPlan& plan, Source& source, int blockSize, std::int64_t from, std::int64_t total)
{
    // Whole output goes here; block and scratch are reused each iteration, scratch only as
    // renderEdit's working space.
    Channels out (numChannels, std::vector<float> ((size_t) total));
    Channels block (numChannels, std::vector<float> ((size_t) blockSize)), scratch = block;
    // The pointers stay valid because block and scratch are never resized after this.
    float* outPtrs[numChannels] = { block[0].data(), block[1].data() };
    float* scratchPtrs[numChannels] = { scratch[0].data(), scratch[1].data() };

    for (std::int64_t done = 0; done < total; done += blockSize)
    {
        // The last block may be short: total 10000 in blocks of 333 gives 30 full blocks and then
        // 10 frames.
        const auto n = (std::int32_t) std::min<std::int64_t> (blockSize, total - done);
        // Only the first n frames of each block are copied out.
        renderEdit (plan.sections, from + done, n, outPtrs, scratchPtrs, numChannels, source);
        for (int c = 0; c < numChannels; ++c)
            std::copy_n (block[(size_t) c].begin(), n, out[(size_t) c].begin() + done);
    }
    return out;
}

Channels renderWhole (const EditPlan& plan, Source& source, int blockSize = 4096)
{
    return render (plan, source, blockSize, 0, plan.outputLength);
}

// memcmp compares bits, so this is stricter than ==. For example, -0.0 and 0.0 count as different.
bool sameBits (const Channels& a, const Channels& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t c = 0; c < a.size(); ++c)
        if (a[c].size() != b[c].size() || std::memcmp (a[c].data(), b[c].data(), a[c].size() * sizeof (float)) != 0)
            return false;
    return true;
}

/** An edit with everything that shapes the output: fades at both edges, long
    and short sections (a short one limits its crossfades) and section gains.
*/
std::vector<Interval> busyEdit()
{
    // The 700-sample second section is shorter than two 480-sample fades, so its crossfades are
    // limited. The first section starts at 3000 and the last ends at 149000, short of 150000, so
    // both outer edges fade.
    return { { 3000, 40000 }, { 52000, 52700 }, { 60000, 90001 }, { 91000, 130000 }, { 141000, 149000 } };
}
constexpr std::int64_t busyLength = 150000;
} // namespace

TEST (EditRenderer, BlockSizeAndStartDoNotChangeTheOutput)
{
    auto source = randomSource (busyLength);
    // One gain per section of busyEdit, in order.
    const std::vector<float> gains { 1.0f, 0.5f, 1.0f, 0.25f, 1.0f };

    for (const auto layout : { cutLayout, muteLayout })
    {
        const auto plan = buildEditMap (busyEdit(), busyLength, 480, layout, gains, 240);
        // One 65536-frame block covers the whole 150000-frame timeline in three reads and serves
        // as the reference.
        const auto reference = renderWhole (plan, source, 65536);

        // Blocks of 1 and 7 put every fade and section boundary at odd offsets within a block.
        for (const int blockSize : { 1, 7, 512, 65536 })
            EXPECT_TRUE (sameBits (renderWhole (plan, source, blockSize), reference))
                << "layout " << layout << ", blocks of " << blockSize;

        // Blocks from arbitrary positions, also straddling the timeline's ends.
        std::mt19937 random (3);
        // Starts run from 600 before the output to 100 past it, so many blocks lie partly outside
        // and must give zeros there.
        std::uniform_int_distribution<std::int64_t> start (-600, plan.outputLength + 100);
        std::uniform_int_distribution<int> size (1, 3000);
        for (int i = 0; i < 200; ++i)
        {
            const auto p = start (random);
            const auto n = size (random);
            const auto block = render (plan, source, n, p, n);
            for (int c = 0; c < numChannels; ++c)
                for (int k = 0; k < n; ++k)
                {
                    const auto pos = p + k;
                    const auto expected = (pos >= 0 && pos < plan.outputLength) ? reference[(size_t) c][(size_t) pos] : 0.0f;
                    ASSERT_EQ (block[(size_t) c][(size_t) k], expected) << "layout " << layout << " at " << pos;
                }
        }
    }
}

TEST (EditRenderer, PlanWithoutCutsIsTheSourceBitForBit)
{
    auto source = randomSource (busyLength, 9);
    // One interval covering the whole recording, with no gains, makes a single section. Its output
    // must equal the source exactly.
    const auto plan = buildEditMap ({ { 0, busyLength } }, busyLength, 480, cutLayout);
    ASSERT_EQ (plan.sections.size(), 1u);

    for (const int blockSize : { 7, 32768 })
        EXPECT_TRUE (sameBits (renderWhole (plan, source, blockSize), source.audio)) << blockSize;
}

TEST (EditRenderer, CutJoinsWithAnEqualPowerCrossfade)
{
    constexpr std::int64_t length = 30000, fade = 480;
    const auto plan = buildEditMap ({ { 0, 10000 }, { 20000, 30000 } }, length, fade, cutLayout);
    // The cut layout overlaps neighbours by the fade, so the second section starts at 10000 - 480
    // = 9520.
    ASSERT_EQ (plan.sections[1].outputStart, 10000 - fade);

    // The gain of each section alone, measured through a source that is 1
    // inside that section and silent elsewhere.
    auto firstOnly = indicatorSource (length, 0, 10000);
    auto secondOnly = indicatorSource (length, 20000, 30000);
    const auto first = renderWhole (plan, firstOnly, 333);
    const auto second = renderWhole (plan, secondOnly, 333);

    const auto overlapStart = 10000 - fade;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto& a = first[(size_t) c];
        const auto& b = second[(size_t) c];
        for (std::int64_t t = 0; t < plan.outputLength; ++t)
        {
            const auto i = (size_t) t;
            // Before the overlap only the first section sounds, at unity gain. From 10000 on only
            // the second does.
            if (t < overlapStart)
                ASSERT_TRUE (a[i] == 1.0f && b[i] == 0.0f) << t;
            else if (t >= 10000)
                ASSERT_TRUE (a[i] == 0.0f && b[i] == 1.0f) << t;
            else
            {
                const auto j = t - overlapStart;
                // Equal power: the squared gains of the two sides sum to 1 at every overlap
                // sample.
                ASSERT_NEAR (a[i] * a[i] + b[i] * b[i], 1.0, 1.0e-6) << t;
                // The two halves mirror each other exactly.
                ASSERT_EQ (a[i], b[(size_t) (overlapStart + fade - 1 - j)]) << t;
                if (j > 0)
                {
                    // Strictly monotone: the fade-out falls and the fade-in rises on every sample.
                    ASSERT_TRUE (a[i] < a[i - 1] && b[i] > b[i - 1]) << t;
                }
            }
        }
        // A quarter sine, sampled at the middle of each sample.
        EXPECT_FLOAT_EQ (b[(size_t) overlapStart], (float) std::sin (0.5 / fade * quarterTurn));
        // At j = 240 the gain is sin(240.5 / 480 x pi / 2), about 0.7075.
        EXPECT_FLOAT_EQ (b[(size_t) overlapStart + fade / 2], (float) std::sin ((fade / 2 + 0.5) / fade * quarterTurn));
    }

    // A steady signal keeps its power through the join: the summed gains peak
    // at the square root of 2 halfway, where each side is at 1/sqrt(2).
    auto steady = indicatorSource (length, 0, length);
    const auto both = renderWhole (plan, steady);
    // At j = 240 the two gains are about 0.7075 and 0.7067, which sum to about 1.4142.
    EXPECT_NEAR (both[0][(size_t) (overlapStart + fade / 2)], std::sqrt (2.0), 0.01);
}

TEST (EditRenderer, MuteLayoutKeepsTheLengthAndSilencesThePauses)
{
    constexpr std::int64_t length = 60000, fade = 480;
    auto source = randomSource (length, 5);
    // Three 10000-frame sections, leaving pauses at 10000..20000, 30000..40000 and the tail
    // 50000..60000.
    const auto plan = buildEditMap ({ { 0, 10000 }, { 20000, 30000 }, { 40000, 50000 } }, length, fade, muteLayout);
    ASSERT_EQ (plan.outputLength, length);

    const auto out = renderWhole (plan, source, 1000);
    for (int c = 0; c < numChannels; ++c)
    {
        const auto& in = source.audio[(size_t) c];
        const auto& o = out[(size_t) c];
        for (const auto& section : plan.sections)
        {
            // Output position equals source position here, since the mute layout keeps the length
            // and each section's source place.
            const auto s = section.sourceStart, e = s + section.length;
            // Between its fades each section is the source, unchanged.
            for (auto t = s + section.fadeIn; t < e - section.fadeOut; ++t)
                ASSERT_EQ (o[(size_t) t], in[(size_t) t]) << t;
            for (std::int64_t d = 0; d < section.fadeIn; ++d)
                ASSERT_NEAR (o[(size_t) (s + d)], in[(size_t) (s + d)] * std::sin ((d + 0.5) / section.fadeIn * quarterTurn), 1.0e-6);
            for (std::int64_t d = 0; d < section.fadeOut; ++d)
                ASSERT_NEAR (o[(size_t) (e - 1 - d)], in[(size_t) (e - 1 - d)] * std::sin ((d + 0.5) / section.fadeOut * quarterTurn), 1.0e-6);
        }
        for (const auto& pause : std::vector<Interval> { { 10000, 20000 }, { 30000, 40000 }, { 50000, 60000 } })
            for (auto t = pause.start; t < pause.end; ++t)
                ASSERT_EQ (o[(size_t) t], 0.0f) << t;
    }
    EXPECT_EQ (plan.sections[0].fadeIn, 0);  // starts the recording
    EXPECT_EQ (plan.sections[2].fadeOut, fade); // the tail is muted too

    // A block wholly inside a muted pause is silence and reads nothing.
    source.reads = 0;
    // Frames 12000..16000 lie wholly inside the pause from 10000 to 20000.
    const auto quiet = render (plan, source, 4000, 12000, 4000);
    EXPECT_EQ (source.reads, 0);
    for (const auto& channel : quiet)
        EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float s) { return s == 0.0f; }));
}

TEST (EditRenderer, EdgesOfTheTimeline)
{
    constexpr std::int64_t length = 8000;
    auto source = randomSource (length, 11);

    // n = 0 reads nothing and leaves the output alone.
    {
        const auto plan = buildEditMap ({ { 0, length } }, length, 0, cutLayout);
        float a = 7.0f, b = 7.0f, s1 = 0.0f, s2 = 0.0f;
        float* out[] = { &a, &b };
        float* scratch[] = { &s1, &s2 };
        // Count 0 at position 100: nothing is read and the output values of 7 stay as they were.
        renderEdit (plan.sections, 100, 0, out, scratch, numChannels, source);
        EXPECT_EQ (source.reads, 0);
        EXPECT_TRUE (a == 7.0f && b == 7.0f);
    }

    // Before the first section starts, silence; then the section, faded in.
    {
        // The checks below expect a 50-sample fade-in at 2000, the same as this last argument.
        const auto plan = buildEditMap ({ { 2000, 6000 } }, length, 100, muteLayout, {}, 50);
        const auto out = render (plan, source, 3000, 0, 3000);
        for (std::int64_t t = 0; t < 2000; ++t)
            ASSERT_EQ (out[0][(size_t) t], 0.0f) << t;
        // The first sample of the section gets the first fade gain, sin(0.5 / 50 x pi / 2).
        EXPECT_NEAR (out[0][2000], source.audio[0][2000] * std::sin (0.5 / 50 * quarterTurn), 1.0e-7);
        // By 2050 the 50-sample fade-in is over, so the sample passes exactly.
        EXPECT_EQ (out[1][2050], source.audio[1][2050]);
    }

    // A section with gain 0.5 and no fades is the source scaled by 0.5.
    {
        // Multiplying by 0.5 is exact in float, so the test can compare with ASSERT_EQ.
        const auto plan = buildEditMap ({ { 0, length } }, length, 0, cutLayout, { 0.5f });
        const auto out = renderWhole (plan, source, 999);
        for (int c = 0; c < numChannels; ++c)
            for (std::int64_t t = 0; t < length; ++t)
                ASSERT_EQ (out[(size_t) c][(size_t) t], 0.5f * source.audio[(size_t) c][(size_t) t]);
    }

    // An empty plan renders silence and reads nothing.
    {
        source.reads = 0;
        // A default EditPlan has no sections, so every frame is silence and the source is never
        // called.
        const auto out = render (EditPlan(), source, 64, 0, 64);
        EXPECT_EQ (source.reads, 0);
        EXPECT_EQ (out[0], std::vector<float> (64, 0.0f));
    }
}

TEST (BlockReader, RefersToANamedCallableOnly)
{
    int calls = 0;
    auto read = [&calls] (std::int64_t, std::int32_t, float* const*, std::int32_t) { ++calls; };
    // Built from a named lambda. The copy calls the same lambda, as the count of 1 shows.
    const BlockReader reader (read);
    const auto copy = reader;
    copy (0, 1, nullptr, 0);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE ((bool) reader);

    // A default-constructed reader converts to false, and calling it has no effect.
    const BlockReader empty;
    EXPECT_FALSE ((bool) empty);
    empty (0, 1, nullptr, 0); // does nothing

    // A temporary would be gone before the reader is used.
    static_assert (! std::is_constructible_v<BlockReader, decltype (read)&&>);
    // The reader accepts an lvalue but not an rvalue, so a temporary callable cannot be bound and
    // then outlived.
    static_assert (std::is_constructible_v<BlockReader, decltype (read)&>);
}
