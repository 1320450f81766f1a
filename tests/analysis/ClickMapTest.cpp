/*
 * Tests how computeClickMap decides which click candidates to mark, starting from a quiet,
 * unvoiced second of features and one candidate that passes every check. Each case changes one
 * feature or candidate field until it sits just on or just past one border, then checks whether
 * the candidate is still kept. Further tests cover how sensitivity sets the score threshold, how
 * evenly spaced candidates in voiced sound are skipped as voice pulses, and what the returned map
 * holds: its features pointer, the indexes it kept and their sample stretches.
 */
#include "analysis/ClickMap.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vellora;

namespace
{
// With 480-sample frames, 100 frames make the 48000 samples of one second at 48 kHz.
constexpr int frames = 100;
constexpr std::int64_t hop = 480;
// 50 × 480 + 100 = 24100, which falls in frame 50 (24000 to 24479), the frame the per-frame cases
// change.
constexpr std::int64_t at = 50 * hop + 100; // in frame 50

/** One second at 48 kHz: quiet level -60, loud level -20, every frame quiet
    and unvoiced at -55 dB with no hiss.
*/
CleanupFeatures quietFeatures()
{
    CleanupFeatures f;
    // The length is counted in samples, so a position of 48000 or more lies past the last frame.
    f.length = frames * hop;
    f.levelDb.assign (frames, -55.0f);
    f.voicing.assign (frames, 0.0f);
    f.above2kDb.assign (frames, -70.0f);
    f.band90To500Db.assign (frames, -60.0f);
    f.quietLevelDb = -60.0f;
    f.loudLevelDb = -20.0f;
    return f;
}

/** A candidate that passes every test of a quiet unvoiced frame. */
ClickCandidate clearClick (std::int64_t position = at)
{
    ClickCandidate c;
    c.position = position;
    c.width = 40;
    c.score = 20.0f;
    c.strongSamples = 1;
    c.sharpness = 0.5f;
    c.highFraction = 0.8f;
    c.spanBrightness = 0.5f;
    // The span is 8 times as bright as its context. The brightness cases set the span to 0.1875 (3
    // × 0.0625) or 0.125 (2 × 0.0625) to sit exactly on the 3× and 2× borders.
    c.contextBrightness = 0.0625f;
    c.peakOverContextDb = 20.0f;
    // There is one channel of 40 samples, matching the width.
    c.replacement = { std::vector<float> (40, 0.0f) };
    return c;
}

/** Voiced frames around the candidate (voicing 0.9), loud (-30 dB) or not. */
void voiceAround (CleanupFeatures& f, bool loud)
{
    // Frames 40 to 59 take in the candidate's frame 50 and ten frames on each side, including
    // frame 47, which the onset cases lower to −45 dB.
    for (int k = 40; k < 60; ++k)
    {
        f.voicing[(size_t) k] = 0.9f;
        if (loud)
            f.levelDb[(size_t) k] = -30.0f;
    }
}

// True when the map keeps at least one candidate index. The features are copied into a new shared
// pointer on every call.
bool marked (const CleanupFeatures& f, float sensitivity = 50.0f)
{
    const auto map = computeClickMap (std::make_shared<const CleanupFeatures> (f), sensitivity);
    return ! map->candidates.empty();
}
} // namespace

TEST (ClickMap, EachTestRejectsAtItsBorder)
{
    struct Case
    {
        const char* name;
        std::function<void (CleanupFeatures&, ClickCandidate&)> change;
        bool marked;
    };

    // At sensitivity 50 the threshold is 16 x 0.3125^0.5 = 8.944.
    const std::vector<Case> cases {
        { "a clear click", [] (auto&, auto&) {}, true },
        { "10 strong samples (0.2 ms)", [] (auto&, auto& c) { c.strongSamples = 10; }, true },
        { "11 strong samples", [] (auto&, auto& c) { c.strongSamples = 11; }, false },
        { "surroundings 15 dB under the quiet level", [] (auto& f, auto&) { f.levelDb[50] = -75.0f; }, true },
        { "surroundings further under it", [] (auto& f, auto&) { f.levelDb[50] = -75.5f; }, false },
        { "8 dB over its context", [] (auto&, auto& c) { c.peakOverContextDb = 8.0f; }, true },
        { "under 8 dB over its context", [] (auto&, auto& c) { c.peakOverContextDb = 7.9f; }, false },
        { "blunt but high", [] (auto&, auto& c) { c.sharpness = 0.05f; c.highFraction = 0.6f; }, true },
        { "blunt and low", [] (auto&, auto& c) { c.sharpness = 0.05f; c.highFraction = 0.59f; }, false },
        { "very blunt", [] (auto&, auto& c) { c.sharpness = 0.009f; c.highFraction = 1.0f; }, false },
        { "blunt in loud voiced speech", [] (auto& f, auto& c) { voiceAround (f, true); c.sharpness = 0.09f; }, false },
        { "dull in loud voiced speech", [] (auto& f, auto& c) { voiceAround (f, true); c.spanBrightness = 0.029f; c.contextBrightness = 0.0f; }, false },
        { "no brighter than 3x its context", [] (auto& f, auto& c) { voiceAround (f, true); c.spanBrightness = 0.18f; }, false },
        { "3x as bright as its context", [] (auto& f, auto& c) { voiceAround (f, true); c.spanBrightness = 0.1875f; }, true },
        { "a tick in hiss, under twice its context", [] (auto& f, auto& c) { f.levelDb[50] = -45.0f; f.above2kDb[50] = -50.0f; f.band90To500Db[50] = -54.0f; c.spanBrightness = 0.12f; }, false },
        { "a tick in hiss, twice its context", [] (auto& f, auto& c) { f.levelDb[50] = -45.0f; f.above2kDb[50] = -50.0f; f.band90To500Db[50] = -54.0f; c.spanBrightness = 0.125f; }, true },
        { "score at the threshold", [] (auto&, auto& c) { c.score = 8.95f; }, true },
        { "score under it", [] (auto&, auto& c) { c.score = 8.94f; }, false },
        { "steady voicing: 1.5 x the threshold", [] (auto& f, auto& c) { voiceAround (f, false); c.score = 13.5f; }, true },
        { "steady voicing, under 1.5 x", [] (auto& f, auto& c) { voiceAround (f, false); c.score = 13.4f; }, false },
        { "a voice onset: 2.25 x", [] (auto& f, auto& c) { voiceAround (f, true); f.levelDb[47] = -45.0f; c.score = 20.2f; }, true },
        { "a voice onset, under 2.25 x", [] (auto& f, auto& c) { voiceAround (f, true); f.levelDb[47] = -45.0f; c.score = 20.1f; }, false },
        { "past the last frame: not loud, no level tests", [] (auto&, auto& c) { c.position = frames * hop + 10; }, true },
        { "past the last frame, blunt", [] (auto&, auto& c) { c.position = frames * hop + 10; c.sharpness = 0.05f; c.highFraction = 0.5f; }, false },
    };

    // Each case starts from fresh features and a fresh candidate, so no case's changes carry over
    // into the next.
    for (const auto& c : cases)
    {
        auto f = quietFeatures();
        auto candidate = clearClick();
        c.change (f, candidate);
        // The candidate goes in only after the change, so that changes to its fields take effect.
        f.clickCandidates = { candidate };
        EXPECT_EQ (marked (f), c.marked) << c.name;
    }
}

TEST (ClickMap, SensitivitySetsTheThreshold)
{
    struct Case
    {
        float sensitivity, score;
        bool marked;
    };
    // The cases expect a threshold of 16 at sensitivity 0 and 5 at sensitivity 100, matching 16 ×
    // 0.3125^(s/100). At 50 this gives 8.944, 1.5 times that is 13.42 and 2.25 times that is
    // 20.12, which the border scores above sit around.
    const std::vector<Case> cases {
        { 0.0f, 16.0f, true }, { 0.0f, 15.99f, false },
        { -10.0f, 15.99f, false }, { -10.0f, 16.0f, true },  // below 0 acts as 0
        { 100.0f, 5.0f, true }, { 100.0f, 4.99f, false },
        { 150.0f, 5.0f, true }, { 150.0f, 4.99f, false },    // above 100 acts as 100
    };

    for (const auto& c : cases)
    {
        auto f = quietFeatures();
        auto candidate = clearClick();
        candidate.score = c.score;
        f.clickCandidates = { candidate };
        EXPECT_EQ (marked (f, c.sensitivity), c.marked) << c.sensitivity << " " << c.score;
    }
}

TEST (ClickMap, VoicePulsesAreNotClicks)
{
    // Three candidates in voiced sound (loud and bright enough to pass):
    // spaced 5 ms then 5.5 ms the middle one repeats like a voice pulse;
    // 5 ms then 7 ms it does not. P2 is 686 samples (14.3 ms): a neighbour
    // exactly that far still counts, one sample further does not.
    struct Case
    {
        const char* name;
        std::int64_t before, after;
        bool middleMarked;
    };
    const std::vector<Case> cases {
        { "5 and 5.5 ms", 240, 264, false },
        { "5 and 7 ms", 240, 336, true },
        { "both at P2", 686, 686, false },
        { "one at P2 + 1", 686, 687, true },
        { "nearer than 2.5 ms", 100, 100, true },
    };

    for (const auto& c : cases)
    {
        auto f = quietFeatures();
        voiceAround (f, false);
        // Candidates get indexes 0, 1 and 2 in this order, so the middle one is index 1.
        f.clickCandidates = { clearClick (at - c.before), clearClick (at), clearClick (at + c.after) };
        const auto map = computeClickMap (std::make_shared<const CleanupFeatures> (f), 50.0f);

        // The map stores the indexes of the candidates it kept, so the middle one counts as marked
        // when index 1 appears among them.
        const auto middle = std::find (map->candidates.begin(), map->candidates.end(), 1) != map->candidates.end();
        EXPECT_EQ (middle, c.middleMarked) << c.name;
    }

    // Unvoiced (voicing under 0.5), the spacing does not matter.
    auto f = quietFeatures();
    f.clickCandidates = { clearClick (at - 240), clearClick (at), clearClick (at + 264) };
    // Without voicing around them, all three candidates are kept whatever their spacing.
    EXPECT_EQ (computeClickMap (std::make_shared<const CleanupFeatures> (f), 50.0f)->candidates.size(), 3u);
}

TEST (ClickMap, HoldsItsFeaturesAndStretches)
{
    // Null features still give a map, with no features, no candidates and no stretches.
    const auto none = computeClickMap (nullptr, 50.0f);
    ASSERT_NE (none, nullptr);
    EXPECT_EQ (none->features, nullptr);
    EXPECT_TRUE (none->candidates.empty());
    EXPECT_TRUE (none->stretches.empty());

    auto f = quietFeatures();
    const auto empty = std::make_shared<const CleanupFeatures> (f);
    const auto emptyMap = computeClickMap (empty, 50.0f);
    EXPECT_EQ (emptyMap->features, empty);
    EXPECT_TRUE (emptyMap->candidates.empty());

    // Rejected candidates leave gaps in the indexes; stretches follow.
    auto rejected = clearClick (at + 2000);
    rejected.score = 1.0f;
    auto wide = clearClick (at + 4000);
    wide.width = 90;
    wide.score = 15.0f; // marked at 50, not at 0
    // The rejected candidate at index 1 has a score of 1, far under the 8.944 threshold at
    // sensitivity 50.
    f.clickCandidates = { clearClick (at), rejected, wide };
    const auto features = std::make_shared<const CleanupFeatures> (f);
    const auto map = computeClickMap (features, 50.0f);
    EXPECT_EQ (map->features, features);
    // Indexes point into clickCandidates and skip the rejected one instead of renumbering.
    EXPECT_EQ (map->candidates, (std::vector<std::int32_t> { 0, 2 }));
    ASSERT_EQ (map->stretches.size(), 2u);
    // Each stretch runs from the position to the position plus the width, so the 90-sample
    // candidate ends at at + 4090.
    EXPECT_EQ (map->stretches[0], std::make_pair (at, at + 40));
    EXPECT_EQ (map->stretches[1], std::make_pair (at + 4000, at + 4090));

    // A map built from the same features pointer at the same sensitivity has the same marks.
    EXPECT_TRUE (map->sameMarksAs (*computeClickMap (features, 50.0f)));
    // At sensitivity 0 the threshold is 16, so the wide candidate with a score of 15 is dropped
    // and the marks differ.
    EXPECT_FALSE (map->sameMarksAs (*computeClickMap (features, 0.0f)));
    // Equal contents behind a different shared pointer do not count as the same marks; the check
    // goes by the features pointer itself.
    EXPECT_FALSE (map->sameMarksAs (*computeClickMap (std::make_shared<const CleanupFeatures> (f), 50.0f)));
}
