// Marking the stretches where only the other speaker's leak is heard, from
// made-up per-block margins: the sensitivity, the shortest run, the speech
// protection, the joining, and the ends of the recording.

#include "analysis/BleedMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace vellora;

namespace
{
constexpr double rate = 48000.0;
constexpr std::int32_t bs = 480;   // 10 ms blocks: 100 per second

using Stretches = std::vector<std::pair<std::int64_t, std::int64_t>>;

/** A valid profile of n blocks in which the other speaker leaks everywhere
    (20 dB over the floor) and this speaker is nowhere (margins of 0 dB). */
BleedProfile leakEverywhere (std::size_t n)
{
    BleedProfile p;
    p.valid = true;
    p.ownMarginDb.assign (n, 0.0f);
    p.bandMarginDb.assign (n, 0.0f);
    p.leakAboveFloorDb.assign (n, 20.0f);
    return p;
}

/** This speaker talks in blocks [from, to): margins of 30 dB. */
void talk (BleedProfile& p, std::size_t from, std::size_t to)
{
    for (auto f = from; f < to; ++f)
        p.ownMarginDb[f] = 30.0f;
}

Stretches mapOf (const BleedProfile& p, float sensitivity = 50.0f, std::int64_t length = -1)
{
    BleedSettings settings;
    settings.sensitivity = sensitivity;
    if (length < 0)
        length = (std::int64_t) p.ownMarginDb.size() * bs;
    const auto map = computeBleedMap (p, bs, length, rate, settings);
    EXPECT_EQ (map.samplesPerFrame, bs);
    return map.stretches;
}

std::pair<std::int64_t, std::int64_t> blocks (std::int64_t from, std::int64_t to) { return { from * bs, to * bs }; }
} // namespace

TEST (BleedMap, SensitivitySetsHowFarThisSpeakerMustStandOut)
{
    // Every block stands `margin` dB over the leak: this speaker's own at and
    // above the sensitivity's threshold (4 dB at 0 %, 10 at 50, 16 at 100),
    // bleed below it. The third-best band counts from 4 dB further.
    struct Case
    {
        float sensitivity, ownMargin, bandMargin;
        bool marked;
    };
    const Case cases[] = {
        { 0.0f, 4.0f, 0.0f, false },     { 0.0f, 3.9f, 0.0f, true },
        { -10.0f, 4.0f, 0.0f, false },   { -10.0f, 3.9f, 0.0f, true },
        { 50.0f, 10.0f, 0.0f, false },   { 50.0f, 9.9f, 0.0f, true },
        { 100.0f, 16.0f, 0.0f, false },  { 100.0f, 15.9f, 0.0f, true },
        { 150.0f, 16.0f, 0.0f, false },  { 150.0f, 15.9f, 0.0f, true },
        { 50.0f, 0.0f, 14.0f, false },   { 50.0f, 0.0f, 13.9f, true },
        { 0.0f, 0.0f, 8.0f, false },     { 0.0f, 0.0f, 7.9f, true },
        { std::nanf (""), 9.9f, 0.0f, true }, { std::nanf (""), 10.0f, 0.0f, false },
    };
    for (const auto& c : cases)
    {
        auto p = leakEverywhere (300);
        std::fill (p.ownMarginDb.begin(), p.ownMarginDb.end(), c.ownMargin);
        std::fill (p.bandMarginDb.begin(), p.bandMarginDb.end(), c.bandMargin);
        const auto marked = mapOf (p, c.sensitivity);
        if (c.marked)
            EXPECT_EQ (marked, Stretches { blocks (0, 300) }) << c.sensitivity << " % with " << c.ownMargin;
        else
            EXPECT_TRUE (marked.empty()) << c.sensitivity << " % with " << c.ownMargin;
    }

    // Band margins of another length are not looked at.
    auto p = leakEverywhere (300);
    std::fill (p.ownMarginDb.begin(), p.ownMarginDb.end(), 0.0f);
    p.bandMarginDb.assign (299, 50.0f);
    EXPECT_EQ (mapOf (p), Stretches { blocks (0, 300) });
}

TEST (BleedMap, SpeechIsProtectedAndShortRunsAreNotMarked)
{
    // Three own blocks at [a, a + 3) make speech from a - 10 to a + 22 (100 ms
    // before, 200 ms after); a lone own block is not speech.
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::size_t, std::size_t>> own;
        Stretches expected;
    };
    const Case cases[] = {
        { "a gap of 50 ms between words", { { 10, 13 }, { 48, 51 }, { 200, 203 } },
          { blocks (71, 190), blocks (223, 300) } },
        { "a gap of 60 ms", { { 10, 13 }, { 49, 52 }, { 200, 203 } },
          { blocks (33, 39), blocks (72, 190), blocks (223, 300) } },
        { "a lone own block", { { 100, 101 } }, { blocks (0, 300) } },
        { "two own blocks out of 7", { { 100, 101 }, { 103, 104 } }, { blocks (0, 300) } },
        { "three own blocks out of 7", { { 100, 101 }, { 102, 103 }, { 104, 105 } },
          { blocks (0, 92), blocks (123, 300) } },
        { "speech at both ends", { { 0, 3 }, { 297, 300 } }, { blocks (23, 287) } },
    };
    for (const auto& c : cases)
    {
        auto p = leakEverywhere (300);
        for (const auto& [from, to] : c.own)
            talk (p, from, to);
        EXPECT_EQ (mapOf (p), c.expected) << c.what;
    }
}

TEST (BleedMap, TheOtherSpeakerIsWidenedAndMarksCloseTogetherAreJoined)
{
    // The leak stands 6 dB over the floor in blocks [l, l + 10): the other
    // speaker from l - 3 to l + 9 + 25 (30 ms before, 250 ms after its last block).
    struct Case
    {
        const char* what;
        std::size_t secondLeak;                    // where the second leak starts
        std::pair<std::size_t, std::size_t> own;   // speech between, or none
        Stretches expected;
    };
    const Case cases[] = {
        { "0.9 s apart", 178, { 0, 0 }, { blocks (47, 213) } },
        { "1.0 s apart", 188, { 0, 0 }, { blocks (47, 223) } },
        { "1.1 s apart", 198, { 0, 0 }, { blocks (47, 85), blocks (195, 233) } },
        { "0.9 s apart with speech between", 178, { 120, 123 }, { blocks (47, 85), blocks (175, 213) } },
        { "overlapping", 60, { 0, 0 }, { blocks (47, 95) } },
    };
    for (const auto& c : cases)
    {
        auto p = leakEverywhere (400);
        std::fill (p.leakAboveFloorDb.begin(), p.leakAboveFloorDb.end(), 5.9f);
        for (auto f = 50u; f < 60u; ++f)
            p.leakAboveFloorDb[f] = 6.0f;
        for (auto f = c.secondLeak; f < c.secondLeak + 10; ++f)
            p.leakAboveFloorDb[f] = 30.0f;
        talk (p, c.own.first, c.own.second);
        EXPECT_EQ (mapOf (p), c.expected) << c.what;
    }
}

TEST (BleedMap, StretchesStayInsideTheRecording)
{
    struct Case
    {
        const char* what;
        std::size_t blocksInProfile;
        std::int64_t length;
        double sampleRate;
        std::int32_t samplesPerBlock;
        Stretches expected;
    };
    const Case cases[] = {
        { "the profile ends with the recording", 300, 300 * bs, rate, bs, { blocks (0, 300) } },
        { "a partial last block", 300, 300 * bs + 17, rate, bs, { blocks (0, 300) } },
        { "more blocks than the recording", 300, 250 * bs + 100, rate, bs, { { 0, 250 * bs + 100 } } },
        { "more than 2^31 samples: 100 minutes at 384 kHz", 600000, 600000LL * 3840, 384000.0, 3840,
          { { 0, 600000LL * 3840 } } },
        { "an empty recording", 300, 0, rate, bs, {} },
    };
    for (const auto& c : cases)
    {
        const auto p = leakEverywhere (c.blocksInProfile);
        const auto map = computeBleedMap (p, c.samplesPerBlock, c.length, c.sampleRate, {});
        EXPECT_EQ (map.stretches, c.expected) << c.what;
        EXPECT_EQ (map.samplesPerFrame, c.samplesPerBlock) << c.what;
    }
}

TEST (BleedMap, NothingIsMarkedWithoutAValidProfile)
{
    auto p = leakEverywhere (300);
    p.valid = false;
    const auto map = computeBleedMap (p, bs, 300 * bs, rate, {});
    EXPECT_TRUE (map.stretches.empty());
    EXPECT_EQ (map.samplesPerFrame, bs);
    EXPECT_TRUE (computeBleedMap (BleedProfile {}, bs, 300 * bs, rate, {}).stretches.empty());
}
