#include "ClickTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vellora;
using namespace vellora::test;

TEST (ClickCandidates, SizesFollowTheSampleRate)
{
    struct Case
    {
        double rate;
        std::int32_t window, extension, guard, scaleLength, scaleGap, before, after, reach, span, back, measure,
            context, widest;
    };
    const std::vector<Case> cases {
        { 48000.0, 1008, 144, 48, 192, 19, 7, 29, 7, 240, 48, 48, 960, 180 },
        { 8000.0, 256, 24, 8, 32, 4, 3, 6, 4, 40, 8, 8, 160, 33 },          // the lower bounds
        { 192000.0, 4032, 576, 192, 768, 77, 29, 115, 29, 960, 192, 192, 1024, 720 }, // the context capped
    };

    for (const auto& c : cases)
    {
        const auto s = ClickSizes::forRate (c.rate);
        EXPECT_EQ (s.window, c.window) << c.rate;
        EXPECT_EQ (s.extension, c.extension) << c.rate;
        EXPECT_EQ (s.peakGuard, c.guard) << c.rate;
        EXPECT_EQ (s.scaleLength, c.scaleLength) << c.rate;
        EXPECT_EQ (s.scaleGap, c.scaleGap) << c.rate;
        EXPECT_EQ (s.padBefore, c.before) << c.rate;
        EXPECT_EQ (s.padAfter, c.after) << c.rate;
        EXPECT_EQ (s.reach, c.reach) << c.rate;
        EXPECT_EQ (s.spanLimit, c.span) << c.rate;
        EXPECT_EQ (s.backLimit, c.back) << c.rate;
        EXPECT_EQ (s.measureMargin, c.measure) << c.rate;
        EXPECT_EQ (s.contextLength, c.context) << c.rate;
        EXPECT_EQ (s.widestCluster(), c.widest) << c.rate;
    }
}

TEST (ClickCandidates, MergingJoinsNearDetections)
{
    const auto sizes = ClickSizes::forRate (48000.0);

    // Two detections 10 samples apart fall into one cluster that keeps the
    // first one's peak and the larger score; one far away stays apart.
    // Detections arrive unsorted.
    const auto clusters = mergeClickDetections ({ { 5010, 9.0f, 5010, 5011 },
                                                  { 20000, 6.0f, 19998, 20002 },
                                                  { 5000, 7.0f, 5000, 5001 } },
                                                sizes);
    ASSERT_EQ (clusters.size(), 2u);
    EXPECT_EQ (clusters[0].peak, 5000);
    EXPECT_EQ (clusters[0].score, 9.0f);
    EXPECT_EQ (clusters[0].start, 5000 - 7);
    EXPECT_EQ (clusters[0].end, 5011 + 29);
    EXPECT_EQ (clusters[1].start, 19998 - 7);
    EXPECT_EQ (clusters[1].end, 20002 + 29);

    // Padded clusters that come within the front pad of each other join.
    EXPECT_EQ (mergeClickDetections ({ { 100, 5.0f, 100, 101 }, { 144, 5.0f, 144, 145 } }, sizes).size(), 1u);
    EXPECT_EQ (mergeClickDetections ({ { 100, 5.0f, 100, 101 }, { 145, 5.0f, 145, 146 } }, sizes).size(), 2u);
    EXPECT_TRUE (mergeClickDetections ({}, sizes).empty());
}

TEST (ClickCandidates, SpikeInLowNoiseBecomesACandidate)
{
    // A single-sample spike of 1.0 in noise at -60 dBFS.
    Audio audio { gaussianNoise (48000, 0.001f, 3) };
    audio[0][20000] += 1.0f;
    const auto clean = gaussianNoise (48000, 0.001f, 3);

    const auto detections = detectClicks (audio, 48000.0);
    ASSERT_FALSE (detections.empty());
    bool peakAtSpike = false;
    for (const auto& d : detections)
        peakAtSpike = peakAtSpike || d.peak == 20000;
    EXPECT_TRUE (peakAtSpike);

    const auto candidates = findClicks (audio, 48000.0);
    const auto* c = candidateCovering (candidates, 20000);
    ASSERT_NE (c, nullptr);
    EXPECT_LE (c->position, 20000 - 7);
    EXPECT_LE (c->strongSamples, 2);
    EXPECT_GE (c->score, 5.0f);
    EXPECT_GT (c->peakOverContextDb, 40.0f);
    EXPECT_GT (c->sharpness, 0.1f);
    EXPECT_GT (c->highFraction, 0.5f);
    ASSERT_EQ (c->replacement.size(), 1u);
    ASSERT_EQ (c->replacement[0].size(), (size_t) c->width);
    for (int i = 0; i < c->width; ++i)
        EXPECT_NEAR (c->replacement[0][(size_t) i], clean[(size_t) (c->position + i)], 0.01f) << i;
}

TEST (ClickCandidates, NothingFromSilenceOrNearTheEnds)
{
    // Digital silence: no energy in any window, nothing detected.
    const Audio silence { std::vector<float> (48000, 0.0f) };
    EXPECT_TRUE (detectClicks (silence, 48000.0).empty());
    EXPECT_TRUE (findClicks (silence, 48000.0).empty());

    // Spikes closer than 1024 samples to either end are detected but give no
    // candidate: there is no room to read the cluster's surroundings.
    Audio audio { gaussianNoise (30000, 0.001f, 5) };
    for (const auto at : { 600, 15000, 29400 })
        audio[0][(size_t) at] += 0.5f;
    EXPECT_GE (detectClicks (audio, 48000.0).size(), 3u);
    const auto candidates = findClicks (audio, 48000.0);
    ASSERT_EQ (candidates.size(), 1u);
    EXPECT_NE (candidateCovering (candidates, 15000), nullptr);
}

TEST (ClickCandidates, RepairThatDoesNotHalveTheRoughnessIsDropped)
{
    // A cluster over a clean sine: the repair is as smooth as the sine, so it
    // takes nothing out and no candidate is made.
    const auto sizes = ClickSizes::forRate (48000.0);
    const ClickDetection cluster { 1100, 6.0f, 1080, 1120 };
    Audio x { std::vector<float> (40 + 2048) };
    for (size_t i = 0; i < x[0].size(); ++i)
        x[0][i] = (float) (0.5 * std::sin (2.0 * M_PI * 300.0 * (double) i / 48000.0));

    ClickCandidate candidate;
    EXPECT_FALSE (refineClickCluster (cluster, x, sizes, 48000.0, candidate));

    // The same with a spike in it is repaired.
    x[0][1024 + 20] += 0.5f;
    EXPECT_TRUE (refineClickCluster (cluster, x, sizes, 48000.0, candidate));
    EXPECT_EQ (candidate.position, 1080);
    EXPECT_EQ (candidate.width, 40);
}

TEST (ClickCandidates, MeasuringWindowStaysInsideTheFramesRead)
{
    // The roughness window never reaches past the last frame: asked for a
    // window beyond it, it measures up to the last frame.
    Audio x { gaussianNoise (300, 0.1f, 9), gaussianNoise (300, 0.1f, 10) };
    const Audio none { {}, {} };
    EXPECT_EQ (peakSlopeEnergy (x, 200, 299 + 400, 0, 0, none, 96), peakSlopeEnergy (x, 200, 299, 0, 0, none, 96));
    EXPECT_EQ (peakSlopeEnergy (x, -50, 100, 0, 0, none, 96), peakSlopeEnergy (x, 1, 100, 0, 0, none, 96));

    // At 192 kHz a narrow cluster followed by rough noise widens to the
    // limit of the extension, where the window's margin would end past the
    // frames read. Read into buffers of exactly that size, it still refines.
    const auto sizes = ClickSizes::forRate (192000.0);
    const ClickDetection cluster { 2000, 8.0f, 1990, 2030 };
    const auto w = cluster.end - cluster.start;
    Audio around { gaussianNoise (w + 2048, 0.001f, 11) };
    for (auto i = (size_t) (1024 + w); i < around[0].size(); ++i)
        around[0][i] += (i % 2 == 0 ? 0.3f : -0.3f);
    around[0][1024 + 10] += 0.8f;
    around[0].shrink_to_fit();

    ClickCandidate candidate;
    ASSERT_TRUE (refineClickCluster (cluster, around, sizes, 192000.0, candidate));

    // The stretch grew to where the extension stops (120 + reach before the
    // last frame), so its measuring margin would have ended past the frames.
    const auto frames = (std::int64_t) around[0].size();
    const auto stretchEnd = candidate.position + candidate.width - (cluster.start - 1024);
    EXPECT_EQ (stretchEnd, frames - 120 - sizes.reach);
    EXPECT_GT (stretchEnd + sizes.measureMargin, frames - 1);
    EXPECT_EQ (candidate.position, cluster.start);
    EXPECT_EQ (candidate.replacement[0].size(), (size_t) candidate.width);
}

TEST (ClickCandidates, SpikesInSpeechAreCandidatesWithCloseRepairs)
{
    Audio clean;
    const auto audio = speechWithClicks (&clean);
    ASSERT_FALSE (audio.empty());

    const auto candidates = findClicks (audio, 48000.0);
    for (const auto at : { 96000, 264000 })
    {
        const auto* c = candidateCovering (candidates, at);
        ASSERT_NE (c, nullptr) << at;
        EXPECT_LE (c->strongSamples, 2) << at;

        // The repair takes the spike down by at least 20 dB and stays within
        // 0.02 of the recording without it.
        const auto spike = 0.8f - clean[0][(size_t) at];
        EXPECT_LE (std::abs (c->replacement[0][(size_t) (at - c->position)] - clean[0][(size_t) at]),
                   0.1f * std::abs (spike)) << at;
        for (int i = 0; i < c->width; ++i)
            EXPECT_NEAR (c->replacement[0][(size_t) i], clean[0][(size_t) (c->position + i)], 0.02f) << at << " " << i;
    }

    // Candidates come in the order of their clusters.
    for (size_t i = 1; i < candidates.size(); ++i)
        EXPECT_LT (candidates[i - 1].position, candidates[i].position);
}

TEST (ClickCandidates, SpikesInPinkNoise)
{
    // Pink noise at -40 dBFS from sox, with spikes of 0.3 every half second.
    auto audio = pinkNoiseFromSox (3.0);
    ASSERT_EQ (audio.size(), 1u);
    const auto clean = audio;
    const std::vector<std::int64_t> spikes { 12000, 36000, 60000, 84000, 108000, 132000 };
    for (const auto at : spikes)
        audio[0][(size_t) at] += 0.3f;

    const auto candidates = findClicks (audio, 48000.0);
    for (const auto at : spikes)
    {
        const auto* c = candidateCovering (candidates, at);
        ASSERT_NE (c, nullptr) << at;
        EXPECT_LE (c->strongSamples, 2) << at;
        for (int i = 0; i < c->width; ++i)
            EXPECT_NEAR (c->replacement[0][(size_t) i], clean[0][(size_t) (c->position + i)], 0.02f) << at << " " << i;
    }
}

TEST (ClickCandidates, FailedReadsAndStopsLeaveNoStaleRepairs)
{
    // Two spikes; the reader fails (leaves its buffers untouched) for every
    // read after the first. The second cluster then sees silence and gives
    // no candidate, never a repair made from the first one's audio.
    Audio audio { gaussianNoise (48000, 0.001f, 13) };
    audio[0][10000] += 0.8f;
    audio[0][30000] += 0.8f;
    const auto detections = detectClicks (audio, 48000.0);

    AudioReader working { &audio };
    int reads = 0;
    const RecordingReader failingAfterOne = [&] (std::int64_t start, std::int32_t count, float* const* ch, std::int32_t n)
    {
        if (reads++ == 0)
            working (start, count, ch, n);
    };

    std::vector<ClickCandidate> candidates;
    ASSERT_TRUE (findClickCandidates (detections, failingAfterOne, 1, 48000, 48000.0, nullptr, candidates));
    ASSERT_EQ (candidates.size(), 1u);
    EXPECT_NE (candidateCovering (candidates, 10000), nullptr);

    // A stop query answering true at its n-th question stops the refinement
    // there, for every n.
    const auto clusterCount = mergeClickDetections (detections, ClickSizes::forRate (48000.0)).size();
    ASSERT_GE (clusterCount, 2u);
    for (size_t stopAt = 1; stopAt <= clusterCount; ++stopAt)
    {
        size_t asked = 0;
        std::vector<ClickCandidate> partial;
        EXPECT_FALSE (findClickCandidates (detections, std::ref (working), 1, 48000, 48000.0,
                                           [&] { return ++asked == stopAt; }, partial))
            << stopAt;
        EXPECT_EQ (asked, stopAt);
    }
}

TEST (ClickCandidates, HelperThreadsGiveTheSameCandidates)
{
    // Many clicks in stereo noise, refined on the calling thread alone and
    // with helpers: the same candidates, bit for bit, in the same order.
    Audio audio { gaussianNoise (10 * 48000, 0.01f, 17), gaussianNoise (10 * 48000, 0.01f, 18) };
    for (std::int64_t at = 5000; at < 10 * 48000 - 5000; at += 3331)
        audio[(size_t) (at % 2)][(size_t) at] += 0.5f;

    const auto alone = findClicks (audio, 48000.0, 0);
    const auto helped = findClicks (audio, 48000.0, 3);
    ASSERT_GT (alone.size(), 100u);
    ASSERT_EQ (alone.size(), helped.size());
    for (size_t i = 0; i < alone.size(); ++i)
    {
        EXPECT_EQ (alone[i].position, helped[i].position) << i;
        EXPECT_EQ (alone[i].width, helped[i].width) << i;
        EXPECT_EQ (alone[i].score, helped[i].score) << i;
        EXPECT_EQ (alone[i].sharpness, helped[i].sharpness) << i;
        EXPECT_EQ (alone[i].replacement, helped[i].replacement) << i;
    }
}
