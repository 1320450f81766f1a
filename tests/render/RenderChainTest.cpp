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
/** The chain's output on the recording's own timeline, read in blocks of 4096. */
Channels renderSource (std::shared_ptr<const Channels> audio, const RenderSettings& settings, ListenTarget listen)
{
    const auto frames = (std::int64_t) audio->front().size();
    MemorySource source { audio };
    RenderChain chain (source, rate, 2, frames, settings, listen);
    chain.prepare (4096);
    Block out (2, (int) frames);
    for (std::int64_t p = 0; p < frames; p += 4096)
    {
        const auto n = (int) std::min<std::int64_t> (4096, frames - p);
        float* pointers[] = { out.pointers[0] + p, out.pointers[1] + p };
        chain.read (p, n, pointers, 2);
    }
    return out.data;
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
             { listenEq, true } })        // no voice shape and no fixes: the EQ changes nothing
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

TEST (RenderChain, MarkedClicksFollowTheListenRule)
{
    // Three marked clicks, each replaced by 0.25. Listened to with the tool
    // off: only the marks with their 30 ms surroundings (1440 samples, faded
    // over 240), as recorded. With the tool on: the same stretches repaired.
    // Not listened to: repaired wherever the listened stage comes later.
    const auto audio = randomAudio (2, length, 5);
    RenderSettings settings;
    settings.clickMap = markEveryClick ({ flatClick (20000, 10, 0.25f), flatClick (60000, 30, 0.25f, 2),
                                          flatClick (150000, 5, 0.25f) });

    const std::vector<std::pair<std::int64_t, std::int64_t>> marks { { 20000, 20010 }, { 60000, 60030 }, { 150000, 150005 } };
    const auto inWindow = [&] (std::int64_t p)
    {
        for (const auto& [start, end] : marks)
            if (p >= start - 1440 + 240 && p < end + 1440 - 240)
                return true;
        return false;
    };
    const auto inClick = [&] (std::int64_t p)
    {
        for (const auto& [start, end] : marks)
            if (p >= start && p < end)
                return true;
        return false;
    };
    const auto faded = [&] (std::int64_t p) { return ! inWindow (p) && (inWindow (p - 240) || inWindow (p + 240)); };

    struct Case
    {
        const char* name;
        bool on;
        ListenTarget listen;
        bool windowed, repaired;
    };
    const std::vector<Case> cases {
        { "listened, off", false, listenClicks, true, false },
        { "listened, on", true, listenClicks, true, true },
        { "on, nothing listened", true, listenNone, false, true },
        { "on, plosives listened", true, listenPlosives, false, true },
        { "off, nothing listened", false, listenNone, false, false },
    };

    // Plosives marked over the whole recording without turning anything
    // down, so that listening to them plays everything the stages before give.
    auto wholePlosive = std::make_shared<vellora::GainEventMap>();
    wholePlosive->bandHz = 170.0f;
    wholePlosive->events = { { 0, length } };

    for (const auto& c : cases)
    {
        auto s = settings;
        s.clean[cleanClicks].On = c.on;
        s.plosiveMap = wholePlosive;
        const auto out = renderSource (audio, s, c.listen);

        for (std::int64_t p = 0; p < length; ++p)
        {
            if (c.windowed && faded (p))
                continue;
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto recorded = (*audio)[(size_t) ch][(size_t) p];
                const auto expected = c.windowed && ! inWindow (p) ? 0.0f
                                    : c.repaired && inClick (p) ? 0.25f
                                                                : recorded;
                ASSERT_EQ (out[(size_t) ch][(size_t) p], expected) << c.name << " at " << p;
            }
        }
    }
}

TEST (RenderChain, CompressorFollowsTheListenRule)
{
    // Loud noise bursts against a threshold of -30 dB, ratio 4, set by hand.
    auto audio = std::make_shared<Channels> (*randomAudio (2, length, 9));
    for (auto& channel : *audio)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] *= (i / 20000) % 2 == 0 ? 0.01f : 0.5f;

    RenderSettings settings;
    auto& block = settings.clean[cleanCompressor];
    block = defaultCleanToolSettings (cleanCompressor);
    block.Values[0] = -30.0f;
    block.Values[1] = 4.0f;
    settings.compressorMeter = std::make_shared<vellora::CompressorMeter>();

    const auto render = [&] (const RenderSettings& s, ListenTarget listen) { return renderSource (audio, s, listen); };

    auto on = settings;
    on.clean[cleanCompressor].On = true;
    const auto compressed = render (on, listenNone);
    EXPECT_FALSE (compressed == *audio);
    // The meter saw the bursts: a step in the second burst is turned down.
    const auto reading = settings.compressorMeter->read (30000 / 48);
    EXPECT_TRUE (reading.found);
    EXPECT_LT (reading.gainDb, -10.0f);

    // Listened to, the compressor works with its tool off and plays what it changes.
    const auto changes = render (settings, listenCompressor);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < (size_t) length; ++i)
            ASSERT_EQ (changes[c][i], compressed[c][i] - (*audio)[c][i]) << i;

    struct Case
    {
        const char* name;
        bool on;
        ListenTarget listen;
        bool silent;
    };
    const std::vector<Case> cases {
        { "off, nothing listened", false, listenNone, false },
        // The EQ listened to with nothing to change plays silence, and the
        // compressor after it is bypassed.
        { "on, the EQ before it listened", true, listenEq, true },
        { "on, the EQ fixes before it listened", true, listenMush, true },
        { "on, the tone after it listened with the tone off", true, listenTone, true },
    };
    for (const auto& c : cases)
    {
        auto s = settings;
        s.clean[cleanCompressor].On = c.on;
        const auto out = render (s, c.listen);
        EXPECT_TRUE (c.silent ? out == Channels (2, std::vector<float> ((size_t) length, 0.0f)) : out == *audio) << c.name;
    }
}
