// The bleed mute stage: the fades inside each stretch, blocks cut anywhere,
// what is heard while the tool is listened to, and the stage in the chain
// that playback and export both pull.

#include "AllocationCounter.h"
#include "RenderTestSupport.h"

#include "render/BleedMuteStage.h"
#include "render/RenderChain.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vellora::test;

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.141592653589793;
constexpr std::int64_t fade = 384;         // 8 ms at 48 kHz
constexpr std::int64_t margin = 4800;      // 100 ms
constexpr std::int64_t ramp = 480;         // 10 ms

using Stretches = std::vector<std::pair<std::int64_t, std::int64_t>>;

std::shared_ptr<const vellora::BleedMap> mapOf (Stretches stretches)
{
    auto map = std::make_shared<vellora::BleedMap>();
    map->samplesPerFrame = 480;
    map->stretches = std::move (stretches);
    return map;
}

/** A reader of ones on every channel: the output is the gain. */
struct Ones
{
    void operator() (std::int64_t, std::int32_t count, float* const* out, std::int32_t n) const
    {
        for (std::int32_t c = 0; c < n; ++c)
            std::fill (out[c], out[c] + count, 1.0f);
    }
};
const Ones ones;

/** Pulls [start, start + count) from the stage in blocks of `blockSize`. */
Channels pull (const BleedMuteStage& stage, std::int64_t start, std::int64_t count, int channels, int blockSize)
{
    Channels out ((std::size_t) channels, std::vector<float> ((std::size_t) count));
    for (std::int64_t done = 0; done < count; done += blockSize)
    {
        std::vector<float*> pointers;
        for (auto& channel : out)
            pointers.push_back (channel.data() + done);
        stage (start + done, (std::int32_t) std::min<std::int64_t> (blockSize, count - done), pointers.data(), channels);
    }
    return out;
}

/** The raised-cosine step of a fade of f samples, k = 1 .. f. */
float fadeGain (std::int64_t k, std::int64_t f)
{
    return (float) (0.5 + 0.5 * std::cos ((double) k * pi / (double) (f + 1)));
}
} // namespace

TEST (BleedMuteStage, EachStretchFadesOutAndBackInsideItself)
{
    // Over a signal of ones the output is the gain: 1 outside the stretch,
    // falling over its first f samples and rising over its last f, where f is
    // 8 ms or half the stretch, whichever is shorter.
    struct Case
    {
        const char* what;
        std::int64_t from, length;
        std::vector<std::pair<std::int64_t, float>> gains;   // position in the stretch, gain
    };
    const Case cases[] = {
        { "two samples: halves", 1000, 2, { { -1, 1.0f }, { 0, 0.5f }, { 1, 0.5f }, { 2, 1.0f } } },
        { "one sample: silent", 1000, 1, { { -1, 1.0f }, { 0, 0.0f }, { 1, 1.0f } } },
        { "ten samples: five down, five up", 1000, 10,
          { { 0, fadeGain (1, 5) }, { 4, fadeGain (5, 5) }, { 5, fadeGain (5, 5) }, { 9, fadeGain (1, 5) }, { 10, 1.0f } } },
        { "eleven samples: one silent middle", 1000, 11, { { 4, fadeGain (5, 5) }, { 5, 0.0f }, { 6, fadeGain (5, 5) } } },
        { "a second: 8 ms fades", 48000, 48000,
          { { 0, fadeGain (1, fade) }, { fade - 1, fadeGain (fade, fade) }, { fade, 0.0f }, { 24000, 0.0f },
            { 48000 - fade - 1, 0.0f }, { 48000 - fade, fadeGain (fade, fade) }, { 47999, fadeGain (1, fade) } } },
        { "at the recording's start", 0, 1000, { { 0, fadeGain (1, fade) }, { 500, 0.0f }, { 999, fadeGain (1, fade) } } },
    };
    for (const auto& c : cases)
    {
        const BleedMuteStage stage (ones, rate, mapOf ({ { c.from, c.from + c.length } }), true, false);
        EXPECT_TRUE (stage.isActive());
        const auto out = pull (stage, 0, c.from + c.length + 1000, 2, 4096);
        for (const auto& [at, gain] : c.gains)
            for (const auto& channel : out)
                EXPECT_FLOAT_EQ (channel[(std::size_t) (c.from + at)], gain) << c.what << " at " << at;
        // Nothing outside the stretch changes.
        for (std::int64_t p = 0; p < (std::int64_t) out[0].size(); p += 7)
        {
            if (p < c.from || p >= c.from + c.length)
            {
                ASSERT_EQ (out[1][(std::size_t) p], 1.0f) << c.what << " at " << p;
            }
        }
    }
}

TEST (BleedMuteStage, BlocksCutAnywhereGiveTheSameSound)
{
    const auto audio = randomAudio (2, 60000, 5);
    MemorySource source { audio };
    const Stretches stretches { { 100, 110 }, { 5000, 9000 }, { 9000, 9002 }, { 20000, 41000 }, { 59990, 60000 } };
    for (const auto& [on, listen] : { std::pair { true, false }, std::pair { false, true }, std::pair { true, true } })
    {
        const BleedMuteStage stage (source, rate, mapOf (stretches), on, listen);
        const auto whole = pull (stage, 0, 60000, 2, 60000);
        for (int blockSize : { 1, 7, 384, 1000, 4096 })
            EXPECT_EQ (pull (stage, 0, 60000, 2, blockSize), whole) << on << listen << " in blocks of " << blockSize;
        EXPECT_EQ (pull (stage, 20100, 3000, 2, 512)[1],
                   std::vector<float> (whole[1].begin() + 20100, whole[1].begin() + 23100));
    }

    // Switched off, the input passes as it is.
    const BleedMuteStage off (source, rate, mapOf (stretches), false, false);
    EXPECT_FALSE (off.isActive());
    EXPECT_EQ (pull (off, 0, 60000, 2, 1000), *audio);
}

TEST (BleedMuteStage, ListeningPlaysTheMarksWithTheirSurroundings)
{
    // One stretch [20000, 30000): heard with 100 ms either side, faded in and
    // out over 10 ms; muted in the middle only when the tool is on.
    constexpr std::int64_t a = 20000, b = 30000;
    struct Case
    {
        std::int64_t at;
        float off, on;    // the gain with the tool off and on
    };
    const Case cases[] = {
        { 0, 0.0f, 0.0f },
        { a - margin - 1, 0.0f, 0.0f },
        { a - margin, 1.0f / ramp, 1.0f / ramp },
        { a - margin + ramp - 1, 1.0f, 1.0f },
        { a - 1, 1.0f, 1.0f },
        { a, 1.0f, fadeGain (1, fade) },
        { 25000, 1.0f, 0.0f },
        { b - 1, 1.0f, fadeGain (1, fade) },
        { b, 1.0f, 1.0f },
        { b + margin - ramp, 1.0f, 1.0f },
        { b + margin - 1, 1.0f / ramp, 1.0f / ramp },
        { b + margin, 0.0f, 0.0f },
        { 45000, 0.0f, 0.0f },
    };
    const BleedMuteStage listenOff (ones, rate, mapOf ({ { a, b } }), false, true);
    const BleedMuteStage listenOn (ones, rate, mapOf ({ { a, b } }), true, true);
    const auto off = pull (listenOff, 0, 50000, 1, 1000), on = pull (listenOn, 0, 50000, 1, 1000);
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (off[0][(std::size_t) c.at], c.off) << "off, at " << c.at;
        EXPECT_FLOAT_EQ (on[0][(std::size_t) c.at], c.on) << "on, at " << c.at;
    }

    // Marks closer than their margins are heard through, without a dip.
    const BleedMuteStage close (ones, rate, mapOf ({ { 10000, 11000 }, { 15000, 16000 } }), false, true);
    const auto between = pull (close, 0, 30000, 1, 1000);
    for (std::int64_t p = 10000 - margin + ramp; p < 16000 + margin - ramp; ++p)
        ASSERT_EQ (between[0][(std::size_t) p], 1.0f) << p;

    // Nothing marked: listening plays nothing, and the stage is off.
    for (const auto& map : { std::shared_ptr<const vellora::BleedMap> {}, mapOf ({}) })
    {
        const BleedMuteStage nothing (ones, rate, map, true, true);
        EXPECT_FALSE (nothing.isActive());
        EXPECT_EQ (pull (nothing, 0, 1000, 2, 1000), Channels (2, std::vector<float> (1000, 0.0f)));
        const BleedMuteStage notListened (ones, rate, map, true, false);
        EXPECT_EQ (pull (notListened, 0, 1000, 2, 1000), Channels (2, std::vector<float> (1000, 1.0f)));
    }
}

TEST (BleedMuteStage, ProcessingAllocatesNothing)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer of this build owns the allocator";
    Stretches many;
    for (std::int64_t at = 0; at < 480000; at += 997)
        many.push_back ({ at, at + 300 });
    const auto map = mapOf (many);
    Block block (2, 4096);
    for (const auto& [on, listen] : { std::pair { true, false }, std::pair { false, true }, std::pair { true, true } })
    {
        const BleedMuteStage stage (ones, rate, map, on, listen);
        AllocationCounter counter;
        for (std::int64_t at = 0; at < 480000; at += 4096)
            stage (at, 4096, block.pointers.data(), 2);
        EXPECT_EQ (counter.count(), 0u) << on << listen;
    }
}

TEST (BleedMuteStage, TheChainMutesTheBleedWhereTheListenRuleLetsIt)
{
    // The chain that playback and export pull mutes the stretches when bleed
    // removal is on; listened to, it plays the stretches and 100 ms around them.
    const auto audio = randomAudio (2, 48000, 9);
    RenderSettings settings;
    settings.bleedMap = mapOf ({ { 10000, 20000 } });

    struct Case
    {
        const char* what;
        bool on;
        ListenTarget listen;
        bool mutedInside, silentFarAway;
    };
    const Case cases[] = {
        { "on", true, listenNone, true, false },
        { "off", false, listenNone, false, false },
        { "on, listening to the bleed", true, listenBleed, true, true },
        { "off, listening to the bleed", false, listenBleed, false, true },
    };
    for (const auto& c : cases)
    {
        auto s = settings;
        s.bleed.on = c.on;
        MemorySource source { audio };
        RenderChain chain (source, rate, 2, 48000, s, c.listen);
        chain.prepare (4096);
        Block block (2, 48000);
        for (std::int64_t at = 0; at < 48000; at += 4096)
        {
            float* pointers[] = { block.pointers[0] + at, block.pointers[1] + at };
            chain.read (at, (std::int32_t) std::min<std::int64_t> (4096, 48000 - at), pointers, 2);
        }
        for (int ch : { 0, 1 })
        {
            const auto& in = (*audio)[(std::size_t) ch];
            const auto& out = block.data[(std::size_t) ch];
            EXPECT_EQ (out[15000], c.mutedInside ? 0.0f : in[15000]) << c.what;
            EXPECT_EQ (out[9000], in[9000]) << c.what;         // 1000 samples before the stretch
            EXPECT_EQ (out[1000], c.silentFarAway ? 0.0f : in[1000]) << c.what;
        }
    }
}
