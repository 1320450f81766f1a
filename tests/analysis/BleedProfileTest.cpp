// Measuring the other speaker's leak: the envelope correlation against numpy,
// the profile of made-up envelopes with a known delay and leak and its
// shortfalls, and the profile of a real two-microphone conversation made by
// sox with known delays and leaks.

#include "BleedTestSupport.h"
#include "analysis/BleedProfile.h"

#include <gtest/gtest.h>

using namespace vellora;
using namespace vellora::test;

namespace
{
std::vector<std::uint8_t> activity (const BleedTrackFeatures& b, float threshold)
{
    const auto levels = sumBandLevels (b);
    std::vector<std::uint8_t> out;
    for (auto l : levels)
        out.push_back (l >= threshold ? 1 : 0);
    return out;
}

// Levels are drawn uniformly from -140 to -10 dB, so some fall below the -120 dB floor that the
// numpy reference clamps to; the C++ correlation has to clamp the same way to match it.
BleedTrackFeatures randomFeatures (std::int32_t frames, unsigned seed)
{
    BleedTrackFeatures f;
    f.framePeriod = 0.01;
    f.frameCount = frames;
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> level (-140.0f, -10.0f); // some below the -120 that counts
    for (std::int32_t i = 0; i < frames * BleedTrackFeatures::bands; ++i)
        f.bandLevels.push_back (level (random));
    return f;
}
} // namespace

// The numpy script is the reference. For each case it keeps the frames f from start up to end (end
// excluded) in the given step, but only where B's frame f - lag is active. It sums bands in groups
// of g and drops any remainder, so g = 5 gives 4 groups over bands 0..19. It then takes the
// Pearson correlation over every frame and group, after subtracting each group's own mean.
TEST (BleedEnvelopeCorrelation, MatchesNumpyOnRandomEnvelopes)
{
    // The two tracks differ in length (300 and 280 frames), so each case has to keep f - lag
    // inside B's 280 frames as well as f inside A's 300.
    const auto a = randomFeatures (300, 1), b = randomFeatures (280, 2);
    // About two thirds of B's frames are marked active. The list is indexed by B's frame (f -
    // lag), not by A's.
    std::vector<std::uint8_t> active (280);
    std::mt19937 random (3);
    for (auto& x : active)
        x = random() % 3 != 0 ? 1 : 0;

    struct Case
    {
        // end is exclusive, step is the frame stride and group is the number of adjacent bands
        // summed into one value.
        std::int32_t start, end, lag, step, group;
    };
    // Negative lags read B later than A: the case at lag -60 reads B frames 160..239. Group 24
    // folds all bands into one value, and groups of 5 or 8 exercise the dropped remainder and the
    // even split.
    const Case cases[] = {
        { 0, 100, 0, 1, 1 }, { 50, 250, 20, 2, 3 }, { 40, 290, 30, 1, 24 },
        { 100, 180, -60, 3, 8 }, { 10, 20, 5, 1, 6 }, { 0, 200, 0, 2, 5 },
    };

    TempFolder folder;
    // The raw float32 and uint8 files are what np.fromfile reads back; the level rows reshape to
    // 24 bands per frame.
    writeRaw (folder / "a.f32", a.bandLevels);
    writeRaw (folder / "b.f32", b.bandLevels);
    writeRaw (folder / "active.u8", active);
    juce::String arguments;
    for (const auto& c : cases)
        arguments << c.start << " " << c.end << " " << c.lag << " " << c.step << " " << c.group << " ";

    // The 1e-30 added under the square root keeps the division finite when one side has no
    // variance.
    const auto expected = numbersIn (runPython (R"(
import sys, numpy as np
folder, args = sys.argv[1], [int(x) for x in sys.argv[2].split()]
A = np.maximum(np.fromfile(folder + "/a.f32", dtype=np.float32).reshape(-1, 24).astype(np.float64), -120)
B = np.maximum(np.fromfile(folder + "/b.f32", dtype=np.float32).reshape(-1, 24).astype(np.float64), -120)
act = np.fromfile(folder + "/active.u8", dtype=np.uint8)
for i in range(0, len(args), 5):
    s, e, lag, step, g = args[i:i + 5]
    frames = [f for f in range(s, e, step) if act[f - lag]]
    groups = 24 // g
    xa = A[frames, :groups * g].reshape(len(frames), groups, g).sum(axis=2)
    yb = B[[f - lag for f in frames], :groups * g].reshape(len(frames), groups, g).sum(axis=2)
    dx, dy = xa - xa.mean(axis=0), yb - yb.mean(axis=0)
    print((dx * dy).sum() / np.sqrt((dy * dy).sum() * (dx * dx).sum() + 1e-30))
)", { folder.get().getFullPathName(), arguments }));
    // The script prints one number per case, so a short list means the script did not run.
    ASSERT_EQ (expected.size(), std::size (cases)) << "python3 with numpy is needed (scripts/setup.sh)";

    for (std::size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        EXPECT_NEAR (bandEnvelopeCorrelation (a, b, active, c.start, c.end, c.lag, c.step, c.group), expected[i], 1e-5)
            << c.start << ".." << c.end << " lag " << c.lag << " step " << c.step << " groups of " << c.group;
    }
}

TEST (BleedEnvelopeCorrelation, FollowsTheLeakAndRefusesWhatItCannotCompare)
{
    // B is A read 7 frames earlier, 20 dB down: at lag 7 the envelopes move together.
    const auto a = randomFeatures (400, 4);
    // b holds A's frames from 7 onwards, so b's frame k equals A's frame k + 7 and A matches B at
    // lag 7.
    BleedTrackFeatures b = a, inverted = a;
    b.frameCount = inverted.frameCount = 393;
    b.bandLevels.erase (b.bandLevels.begin(), b.bandLevels.begin() + 7 * BleedTrackFeatures::bands);
    inverted.bandLevels = b.bandLevels;
    for (auto& l : b.bandLevels)
        l = std::max (l, -120.0f) - 20.0f + 200.0f; // keep above -120 so the shift stays exact
    for (auto& l : inverted.bandLevels)
        l = -std::max (l, -120.0f) - 130.0f; // still within -120 .. -10
    std::vector<std::uint8_t> all (393, 1), none (393, 0), every8th (393, 0), every16th (393, 0);
    for (std::size_t f = 0; f < every8th.size(); f += 8)
        (f % 16 == 0 ? every16th : every8th)[f] = every8th[f] = 1;

    struct Case
    {
        const char* what;
        const BleedTrackFeatures* other;
        const std::vector<std::uint8_t>* active;
        std::int32_t start, end, lag, step;
        float expected;
    };
    // -2 is the value meaning "not compared". Between frames 100 and 300 at lag 7, B's frames
    // 93..292 hold 13 active frames in every16th and 25 in every8th: the first count is refused
    // and the second is enough. A step of 0, an empty span, or any read outside either track (A
    // frame 400, B frame -1 or 393) also gives -2.
    const Case cases[] = {
        { "the leak's own lag", &b, &all, 100, 300, 7, 1, 1.0f },
        { "mirrored envelopes", &inverted, &all, 100, 300, 7, 1, -1.0f },
        { "every second frame", &b, &all, 100, 300, 7, 2, 1.0f },
        { "reads before B starts", &b, &all, 6, 300, 7, 1, -2.0f },
        { "just inside B's start", &b, &all, 7, 300, 7, 1, 1.0f },
        { "reads past B's end", &b, &all, 100, 395, 1, 1, -2.0f },
        { "up to B's end", &b, &all, 100, 400, 7, 1, 1.0f },
        { "past A's end", &b, &all, 300, 401, -7, 1, -2.0f },
        { "empty span", &b, &all, 200, 200, 7, 1, -2.0f },
        { "B silent", &b, &none, 100, 300, 7, 1, -2.0f },
        { "too few active", &b, &every16th, 100, 300, 7, 1, -2.0f },
        { "an eighth active", &b, &every8th, 100, 300, 7, 1, 1.0f },
        { "no step", &b, &all, 100, 300, 7, 0, -2.0f },
    };
    for (const auto& c : cases)
    {
        // Groups of one band compare each band on its own.
        const auto r = bandEnvelopeCorrelation (a, *c.other, *c.active, c.start, c.end, c.lag, c.step, 1);
        // The refusal value is compared exactly, because any other result is a real correlation.
        if (c.expected == -2.0f)
            EXPECT_EQ (r, -2.0f) << c.what;
        else
            EXPECT_NEAR (r, c.expected, 1e-5) << c.what;
    }
}

TEST (BleedProfile, MeasuresAKnownDelayAndLeak)
{
    struct Case
    {
        std::int32_t delay;
        float leakDb;
    };
    // The cases include A hearing B early (-8 frames), no delay, and a long 80-frame delay inside
    // the 10 s searched.
    for (const auto c : { Case { 5, -20.0f }, Case { 3, -24.0f }, Case { 0, -12.0f }, Case { -8, -20.0f }, Case { 80, -30.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.delay << " frames, " << c.leakDb << " dB");
        const MadeUpConversation talk ({ .delay = c.delay, .leakDb = c.leakDb });
        const auto p = computeBleedProfile (talk.a, talk.b, 10.0, {});
        EXPECT_TRUE (p.valid);
        // The frames are 10 ms long, so 5 frames is expected as 0.05 s.
        EXPECT_NEAR (p.delaySeconds, c.delay * 0.01, 1e-6);
        EXPECT_NEAR (p.leakDb, c.leakDb, 0.5);
        EXPECT_GE (p.correlation, 0.65f);
        EXPECT_GE (p.windowCount, 20);
        // At least one window in five has to be good.
        EXPECT_GE (5 * p.goodWindowCount, p.windowCount);
        // The per-frame arrays hold one value for each of A's 6000 frames.
        ASSERT_EQ (p.ownMarginDb.size(), 6000u);
        ASSERT_EQ (p.leakAboveFloorDb.size(), 6000u);
        ASSERT_EQ (p.bandMarginDb.size(), 6000u);

        // In B's turns A hears only the leak: little margin, the leak far above
        // the floor; in A's own turns A stands well above the predicted leak.
        for (std::int32_t f : { 700, 3700, 5700 }) // B talks
        {
            // With turns of 500 frames, frames 700, 3700 and 5700 lie 200 frames into B's turns 1,
            // 7 and 11. The leak shows up in A delay frames later.
            EXPECT_LT (p.ownMarginDb[(std::size_t) (f + c.delay)], 4.0f) << f;
            EXPECT_GT (p.leakAboveFloorDb[(std::size_t) (f + c.delay)], 20.0f) << f;
        }
        for (std::int32_t f : { 250, 2200, 4250 }) // A talks, B silent for a while
        {
            // Frames 250, 2200 and 4250 lie in A's turns 0, 4 and 8, where B is silent.
            EXPECT_GT (p.ownMarginDb[(std::size_t) f], 20.0f) << f;
            EXPECT_GT (p.bandMarginDb[(std::size_t) f], 20.0f) << f;
            EXPECT_LT (p.leakAboveFloorDb[(std::size_t) f], 3.0f) << f;
        }
    }
}

TEST (BleedProfile, ShortfallsGiveAProfileThatIsNotValid)
{
    using Options = MadeUpConversation::Options;
    struct Case
    {
        const char* what;
        Options talk;
        std::int32_t windows, goodWindows;   // -1: not checked
    };
    // 7 s is too short for even one window, while 10 s fits two. A leak louder than -4 dB and a
    // delay of 1100 frames (11 s, beyond the 10 s searched) are both refused.
    const Case cases[] = {
        { "199 frames", { .frames = 199 }, 0, 0 },
        { "2 s", { .frames = 200 }, 0, 0 },
        { "7 s, shorter than a window", { .frames = 700, .otherFirst = true }, 0, 0 },
        { "the other track silent", { .frames = 3000, .otherSilent = true }, 0, 0 },
        // Of 10 s only two windows fit; at lag 0 both can be compared whole.
        { "two windows only", { .frames = 1000, .delay = 0, .turn = 1000, .otherFirst = true }, 2, 2 },
        { "a leak louder than -4 dB", { .leakDb = -2.0f }, -1, -1 },
        { "a delay beyond the 10 s searched", { .frames = 8000, .delay = 1100 }, -1, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const MadeUpConversation talk (c.talk);
        const auto p = computeBleedProfile (talk.a, talk.b, 10.0, {});
        EXPECT_FALSE (p.valid);
        if (c.windows >= 0)
            EXPECT_EQ (p.windowCount, c.windows);
        if (c.goodWindows >= 0)
            EXPECT_EQ (p.goodWindowCount, c.goodWindows);
        // With fewer than 3 good windows, the delay, leak and correlation stay at 0.
        if (c.goodWindows >= 0 && c.goodWindows < 3)
        {
            EXPECT_EQ (p.delaySeconds, 0.0f);
            EXPECT_EQ (p.leakDb, 0.0f);
            EXPECT_EQ (p.correlation, 0.0f);
        }
        // The per-block values stay as not worked out.
        ASSERT_EQ (p.ownMarginDb.size(), (std::size_t) c.talk.frames);
        // Sampling every 97th frame checks the sentinels 99, -99 and 99 across the whole track
        // without reading every frame.
        for (std::size_t f = 0; f < p.ownMarginDb.size(); f += 97)
        {
            EXPECT_EQ (p.ownMarginDb[f], 99.0f);
            EXPECT_EQ (p.leakAboveFloorDb[f], -99.0f);
            EXPECT_EQ (p.bandMarginDb[f], 99.0f);
        }
    }
}

TEST (BleedProfile, StoppingGivesAProfileThatIsNotValid)
{
    const MadeUpConversation talk ({});
    for (int stopAt : { 1, 5, 17, 30 }) // during the coarse search, or in the fine one
    {
        int queries = 0;
        // The stop query counts its own calls. queries ending equal to stopAt shows that the
        // profile asks nothing more once it has been told to stop.
        const auto p = computeBleedProfile (talk.a, talk.b, 10.0, [&] { return ++queries >= stopAt; });
        EXPECT_FALSE (p.valid) << stopAt;
        EXPECT_EQ (queries, stopAt);
    }
    int queries = 0;
    // A limit of 1000 calls is never reached, so the computation finishes with a valid profile.
    EXPECT_TRUE (computeBleedProfile (talk.a, talk.b, 10.0, [&] { return ++queries > 1000; }).valid);
}

TEST (BleedProfile, MeasuresTheLeakOfARealConversation)
{
    // Two microphones, each hearing the other speaker later and quieter
    // (tests/support/make-bleed-fixture.sh); the frames are 10 ms blocks of A.
    struct Case
    {
        const char* what;
        double aHearsB, bHearsA, rateB;
        bool measureB;          // measure B's microphone (hearing A) instead
        bool valid;
        double delay, leakDb;
    };
    const Case cases[] = {
        { "A hears B", -20.0, -24.0, 48000.0, false, true, 0.050, -20.0 },
        { "B hears A", -20.0, -24.0, 48000.0, true, true, 0.030, -24.0 },
        { "B recorded at 44.1 kHz", -20.0, -24.0, 44100.0, false, true, 0.050, -20.0 },
        { "a leak at -2 dB", -2.0, -24.0, 48000.0, false, false, 0.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto talk = makeBleedConversation (c.aHearsB, c.bHearsA, c.rateB);
        ASSERT_FALSE (talk.a.empty());
        // Measuring B's microphone swaps the roles, so the expected leak is A heard 30 ms late at
        // -24 dB.
        const auto& mine = c.measureB ? talk.b : talk.a;
        const auto& theirs = c.measureB ? talk.a : talk.b;
        const auto myRate = c.measureB ? talk.rateB : talk.rateA, theirRate = c.measureB ? talk.rateA : talk.rateB;
        // The period rounds the rate to whole samples per 10 ms block: 480 of 48000 or 441 of
        // 44100, 0.01 s in both cases. Both tracks are framed on the measured track's period, so a
        // 44.1 kHz partner lands on the same grid.
        const auto period = std::round (myRate / 100.0) / myRate;
        const auto p = computeBleedProfile (featuresOfTrack (mine, myRate, period),
                                            featuresOfTrack (theirs, theirRate, period), 10.0, {});
        // On a mismatch, the message prints the measured delay, leak, correlation and window
        // counts.
        ASSERT_EQ (p.valid, c.valid) << p.delaySeconds << " s, " << p.leakDb << " dB, r " << p.correlation << ", "
                                     << p.goodWindowCount << " of " << p.windowCount;
        if (! c.valid)
            continue;
        EXPECT_NEAR (p.delaySeconds, c.delay, 0.01);
        EXPECT_NEAR (p.leakDb, c.leakDb, 2.0);
        EXPECT_GE (p.correlation, 0.65f);
        EXPECT_GE (p.goodWindowCount, 3);
        EXPECT_EQ (p.ownMarginDb.size(), 6000u);
    }
}
