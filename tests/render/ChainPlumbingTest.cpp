/*
 * These tests check StageInput, BranchTap and OutputMixer using a RecordingStage that fills every
 * channel with a ramp derived from position and channel, and logs each stretch it is asked for.
 * StageInput must return zeros outside the source without asking for them, keep the overlap
 * between reads and start afresh on a jump. BranchTap must answer re-reads from the samples it
 * holds, restart when asked for anything before them, and keep its memory bounded. OutputMixer
 * must pull the main path first and only the branches whose gain is in force.
 */
#include "RenderTestSupport.h"

#include "render/BranchTap.h"
#include "render/OutputMixer.h"
#include "render/StageInput.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vellora::test;

namespace
{
/** A stage before: sample at position p of channel c is (p + 1) * (c + 1);
    remembers every stretch it was asked for.
*/
struct RecordingStage
{
    // Half-open [start, start + count) pairs in call order, so each test can compare the exact
    // sequence of requests.
    std::vector<std::pair<std::int64_t, std::int64_t>> asked;
    // Multiplies every sample, so the mixer test can tell which branch contributed by the weight
    // that appears in the output.
    float scale = 1.0f;

    // Writes count samples from start into each of the n channels; each out[c] must hold at least
    // count floats.
    void operator() (std::int64_t start, std::int32_t count, float* const* out, std::int32_t n)
    {
        asked.push_back ({ start, start + count });
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < count; ++i)
                out[c][i] = scale * (float) (start + i + 1) * (float) (c + 1);
    }
};

// Mirrors the stage's formula; for example p = 15 and c = 1 gives 16 × 2 = 32.
float expected (std::int64_t p, int c, float scale = 1.0f)
{
    return scale * (float) (p + 1) * (float) (c + 1);
}

using Asked = std::vector<std::pair<std::int64_t, std::int64_t>>;

} // namespace

TEST (StageInput, SilenceOutsideTheSourceIsNeverAskedFor)
{
    RecordingStage stage;
    // The third argument acts as the source length: below, reads past 1000 come back as zeros and
    // are never requested.
    StageInput input (stage, 2, 1000);

    // read takes a start and an end, so this returns 150 samples: the 100 before position 0 are
    // zeros, and only [0, 50) is asked of the stage.
    auto* samples = input.read (-100, 50);
    EXPECT_EQ (stage.asked, (Asked { { 0, 50 } }));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 150; ++i)
            EXPECT_EQ (samples[c][i], i < 100 ? 0.0f : expected (i - 100, c)) << i;

    RecordingStage tail;
    StageInput atEnd (tail, 1, 1000);
    // The stretch 900..1100 crosses the end at 1000, so only the first 100 samples are asked for
    // and the other 100 are zeros.
    samples = atEnd.read (900, 1100);
    EXPECT_EQ (tail.asked, (Asked { { 900, 1000 } }));
    EXPECT_EQ (samples[0][99], expected (999, 0));
    EXPECT_EQ (samples[0][100], 0.0f);
    EXPECT_EQ (samples[0][199], 0.0f);
}

TEST (StageInput, OverlapIsKeptAndJumpsRestart)
{
    RecordingStage stage;
    StageInput input (stage, 1, 100000);

    input.read (0, 600);
    // This read overlaps the previous one on 400..600, so only 600..1000 is requested; the
    // returned pointer starts at position 400.
    auto* samples = input.read (400, 1000);
    EXPECT_EQ (stage.asked, (Asked { { 0, 600 }, { 600, 1000 } }));
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ (samples[0][i], expected (400 + i, 0)) << i;

    // Backwards and beyond the end both start afresh.
    stage.asked.clear();
    // Position 300 lies before the kept start of 400, and 5000 lies past the kept end of 1000;
    // both are requested whole, and the gap is never filled.
    samples = input.read (300, 500);
    EXPECT_EQ (samples[0][0], expected (300, 0));
    samples = input.read (5000, 5100);
    EXPECT_EQ (samples[0][99], expected (5099, 0));
    EXPECT_EQ (stage.asked, (Asked { { 300, 500 }, { 5000, 5100 } }));
}

TEST (BranchTap, ServesRereadsFromWhatItKeptAndRestartsBeforeIt)
{
    RecordingStage stage;
    BranchTap tap (stage, 2);
    Block out (2, 1000);

    tap.process (1000, 500, out.pointers.data(), 2);
    // 1200..1500 lies inside the 1000..1500 already held, so the stage gets no new request.
    tap.process (1200, 300, out.pointers.data(), 2); // the mixer's re-read of a stretch just passed
    EXPECT_EQ (stage.asked, (Asked { { 1000, 1500 } }));
    EXPECT_EQ (out.data[1][0], expected (1200, 1));

    // Only the part past the held end, 1500..1800, is asked for; the first 100 samples come from
    // the buffer.
    tap.process (1400, 400, out.pointers.data(), 2);
    EXPECT_EQ (stage.asked.back(), (std::pair<std::int64_t, std::int64_t> { 1500, 1800 }));
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ (out.data[0][(size_t) i], expected (1400 + i, 0));

    // 900 lies before the buffer start of 1000, so the tap asks for 900..1000 again and moves its
    // start back to 900.
    tap.process (900, 100, out.pointers.data(), 2);
    EXPECT_EQ (stage.asked.back(), (std::pair<std::int64_t, std::int64_t> { 900, 1000 }));
    EXPECT_EQ (tap.getBufferStart(), 900);

    // More output channels than the tap's: only its own are written.
    BranchTap mono (stage, 1);
    Block wide (2, 10);
    mono.process (0, 10, wide.pointers.data(), 2);
    EXPECT_EQ (wide.data[0][9], expected (9, 0));
    // Channel 1 is beyond the tap's single channel, so it must keep the -7 that the Block held
    // before.
    EXPECT_EQ (wide.data[1][9], -7.0f);
}

TEST (BranchTap, MemoryStaysBoundedForAnyBlockSize)
{
    // Blocks up to the kept length trim to the last 192,000 samples once more
    // than twice that is held; longer blocks trim to their own start.
    for (const int blockSize : { 4096, 65536, 250000 })
    {
        RecordingStage stage;
        BranchTap tap (stage, 1);
        Block out (1, blockSize);
        std::int64_t largest = 0;
        // 3,000,000 samples give 733 calls at a block size of 4096, but only 12 at 250,000.
        for (std::int64_t p = 0; p < 3'000'000; p += blockSize)
        {
            tap.process (p, blockSize, out.pointers.data(), 1);
            ASSERT_EQ (out.data[0][(size_t) blockSize - 1], expected (p + blockSize - 1, 0));
            // Track the largest span held at any point; the checks below bound it by twice the
            // kept length plus one block.
            largest = std::max (largest, tap.getBufferEnd() - tap.getBufferStart());
        }
        EXPECT_LE (largest, 2 * BranchTap::keptSamples + blockSize) << blockSize;
        EXPECT_GE (tap.getBufferEnd() - tap.getBufferStart(), std::min<std::int64_t> (BranchTap::keptSamples, blockSize)) << blockSize;
    }
}

TEST (OutputMixer, NeutralGainsNeverReadTheBranches)
{
    RecordingStage main, source, tapA, tapB;
    // Gains 1, 0, 1 without separation: the music gain counts as 0.
    OutputMixer mixer (main, source, tapA, tapB, 2, 1.0f, 0.0f, 1.0f, false, OutputMixer::normal);
    EXPECT_TRUE (mixer.isNeutral());

    Block out (2, 64);
    // The output is main's signal unchanged; out.data[1][5] is position 15 on channel 1, so 16 ×
    // 2.
    mixer.process (10, 64, out.pointers.data(), 2);
    EXPECT_EQ (main.asked.size(), 1u);
    EXPECT_TRUE (source.asked.empty() && tapA.asked.empty() && tapB.asked.empty());
    EXPECT_EQ (out.data[1][5], expected (15, 1));
}

TEST (OutputMixer, MixesTheBranchesByTheirGains)
{
    struct Case
    {
        const char* name;
        float voice, background, music;
        bool separation;
        OutputMixer::Mode mode;
        // Traced from the cases: background adds (source − tap A) × gain, and music with
        // separation adds (tap A − tap B) × gain; "all three" gives 2 × 1 + 4 × 1 + 2 × 3 = 12.
        float wanted;     // per unit of position: main 1, source 8, tap A 4, tap B 2
        bool readsSource; // the background gain is in force
    };
    const std::vector<Case> cases {
        { "voice 0.5", 0.5f, 0.0f, 0.0f, false, OutputMixer::normal, 0.5f, false },
        { "background 0.5", 1.0f, 0.5f, 1.0f, false, OutputMixer::normal, 1.0f + (8 - 4) * 0.5f, true },
        { "music 0.25 with separation", 1.0f, 0.0f, 0.25f, true, OutputMixer::normal, 1.0f + (4 - 2) * 0.25f, false },
        { "all three", 2.0f, 1.0f, 3.0f, true, OutputMixer::normal, 2.0f + 4.0f + 6.0f, true },
        { "background only", 0.7f, 0.0f, 1.0f, true, OutputMixer::backgroundOnly, 8.0f - 4.0f, true },
        { "music only with separation", 0.7f, 0.3f, 0.5f, true, OutputMixer::musicOnly, 4.0f - 2.0f, false },
        { "music only without separation", 0.7f, 0.3f, 0.5f, false, OutputMixer::musicOnly, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        RecordingStage main, source, tapA, tapB;
        source.scale = 8.0f;
        tapA.scale = 4.0f;
        tapB.scale = 2.0f;
        OutputMixer mixer (main, source, tapA, tapB, 2, c.voice, c.background, c.music, c.separation, c.mode);
        // Sized for the 32-sample block processed next.
        mixer.prepare (32);

        Block out (2, 32);
        mixer.process (100, 32, out.pointers.data(), 2);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 32; ++i)
                ASSERT_FLOAT_EQ (out.data[(size_t) ch][(size_t) i], expected (100 + i, ch, c.wanted)) << c.name;

        // Only the branches that carry a gain are pulled, after the main path.
        EXPECT_EQ (main.asked.size(), 1u) << c.name;
        // The source is pulled exactly when the case's background gain applies.
        EXPECT_EQ (! source.asked.empty(), c.readsSource) << c.name;
    }
}
