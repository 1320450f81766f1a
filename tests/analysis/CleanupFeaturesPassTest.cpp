#include "ClickTestSupport.h"

#include "analysis/CleanupFeaturesPass.h"
#include "analysis/ClickMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <limits>

using namespace vellora;
using namespace vellora::test;

namespace
{
/** The pass over audio in memory, as the clean-up job runs it (hop = 10 ms). */
std::shared_ptr<const CleanupFeatures> analyse (const Audio& audio, double rate, int helperThreads = 0,
                                                const StopQuery& stop = nullptr)
{
    AudioReader reader { &audio };
    const auto length = audio.empty() ? 0 : (std::int64_t) audio[0].size();
    return computeCleanupFeatures (std::ref (reader), (std::int32_t) audio.size(), length, rate,
                                   (std::int32_t) std::lround (rate * 0.01), stop, helperThreads);
}

/** Every per-frame vector holds one value per frame, and the levels are numbers. */
void expectWellFormed (const CleanupFeatures& f, const char* name)
{
    const auto frames = (size_t) f.frameCount();
    for (const auto* v : { &f.below90Db, &f.band90To500Db, &f.above2kDb, &f.levelDb, &f.above5kDb, &f.voicing,
                           &f.below50Db, &f.pitchHz })
    {
        EXPECT_EQ (v->size(), frames) << name;
        for (const auto value : *v)
            ASSERT_TRUE (std::isfinite (value)) << name;
    }
    EXPECT_EQ (f.lowSpectrum.size(), frames * (size_t) f.lowSpectrumBins) << name;
    for (const auto& channel : f.noisePower)
        EXPECT_EQ (channel.size(), (size_t) f.fftSize / 2 + 1) << name;
    for (const auto& channel : f.roomEcho)
        EXPECT_EQ (channel.size(), ((size_t) f.fftSize / 2 + 1) * 10) << name;
    for (const auto& c : f.clickCandidates)
    {
        ASSERT_EQ (c.replacement.size(), (size_t) f.channels) << name;
        for (const auto& r : c.replacement)
            EXPECT_EQ (r.size(), (size_t) c.width) << name;
    }
}

void expectSameRecords (const CleanupFeatures& a, const CleanupFeatures& b)
{
    EXPECT_EQ (a.below90Db, b.below90Db);
    EXPECT_EQ (a.band90To500Db, b.band90To500Db);
    EXPECT_EQ (a.above2kDb, b.above2kDb);
    EXPECT_EQ (a.levelDb, b.levelDb);
    EXPECT_EQ (a.above5kDb, b.above5kDb);
    EXPECT_EQ (a.voicing, b.voicing);
    EXPECT_EQ (a.below50Db, b.below50Db);
    EXPECT_EQ (a.pitchHz, b.pitchHz);
    EXPECT_EQ (a.lowSpectrum, b.lowSpectrum);
    EXPECT_EQ (a.noisePower, b.noisePower);
    EXPECT_EQ (a.speechPower, b.speechPower);
    EXPECT_EQ (a.speechDb, b.speechDb);
    EXPECT_EQ (a.medianPitchHz, b.medianPitchHz);
    EXPECT_EQ (a.formantSpacingHz, b.formantSpacingHz);
    EXPECT_EQ (a.formantHz, b.formantHz);
    EXPECT_EQ (a.quietLevelDb, b.quietLevelDb);
    EXPECT_EQ (a.loudLevelDb, b.loudLevelDb);
    EXPECT_EQ (a.roomEcho, b.roomEcho);
    ASSERT_EQ (a.clickCandidates.size(), b.clickCandidates.size());
    for (size_t i = 0; i < a.clickCandidates.size(); ++i)
    {
        const auto& x = a.clickCandidates[i];
        const auto& y = b.clickCandidates[i];
        EXPECT_EQ (x.position, y.position);
        EXPECT_EQ (x.width, y.width);
        EXPECT_EQ (x.score, y.score);
        EXPECT_EQ (x.strongSamples, y.strongSamples);
        EXPECT_EQ (x.sharpness, y.sharpness);
        EXPECT_EQ (x.highFraction, y.highFraction);
        EXPECT_EQ (x.spanBrightness, y.spanBrightness);
        EXPECT_EQ (x.contextBrightness, y.contextBrightness);
        EXPECT_EQ (x.peakOverContextDb, y.peakOverContextDb);
        EXPECT_EQ (x.replacement, y.replacement);
    }
}
} // namespace

TEST (CleanupFeaturesPass, FramesAndTheirLevels)
{
    // 1000 frames at hop 480: three frames, the third over 40 samples. A
    // square wave of amplitude 0.5 in those 40 samples alone reads -6.02 dB
    // there, and nothing before it.
    Audio audio { std::vector<float> (1000, 0.0f) };
    for (int i = 960; i < 1000; ++i)
        audio[0][(size_t) i] = i % 2 == 0 ? 0.5f : -0.5f;

    const auto f = analyse (audio, 48000.0);
    ASSERT_NE (f, nullptr);
    expectWellFormed (*f, "1000 frames");
    ASSERT_EQ (f->levelDb.size(), 3u);
    EXPECT_EQ (f->levelDb[0], -100.0f);
    EXPECT_EQ (f->levelDb[1], -100.0f);
    EXPECT_NEAR (f->levelDb[2], -6.0206f, 1e-3f);
    EXPECT_GT (f->above5kDb[2], -9.0f);  // the square wave's energy lies high
    EXPECT_LT (f->below90Db[2], -20.0f);
    EXPECT_EQ (f->sampleRate, 48000.0);
    EXPECT_EQ (f->hop, 480);
    EXPECT_EQ (f->length, 1000);
    EXPECT_EQ (f->fftSize, 2048);
}

namespace
{
/** One channel of a signal of the band-level table: "sine:HZ:AMPLITUDE" or
    "noise:AMPLITUDE:SEED", one second long (tests/data/cleanup-band-levels.py
    says how each is made). */
std::vector<float> tableSignal (const juce::String& spec, double rate)
{
    const auto parts = juce::StringArray::fromTokens (spec, ":", {});
    std::vector<float> x ((size_t) rate);
    if (parts[0] == "sine")
    {
        const auto hz = parts[1].getDoubleValue(), amplitude = parts[2].getDoubleValue();
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (amplitude * std::sin (2.0 * 3.141592653589793 * hz * (double) i / rate));
    }
    else
    {
        const auto amplitude = parts[1].getDoubleValue();
        auto state = (std::uint64_t) parts[2].getLargeIntValue();
        for (auto& v : x)
        {
            state = (1103515245u * state + 12345u) % (1u << 31);
            v = (float) (amplitude * ((double) state / (double) (1u << 30) - 1.0));
        }
    }
    return x;
}
} // namespace

// Tones at each band's cut-off and between them, and noise, at 48, 44.1 and
// 8 kHz (where the top band's cut-off falls to 3.2 kHz), mono and stereo: the
// frame levels of every band are what scipy's filters of the same design give.
TEST (CleanupFeaturesPass, BandLevelsAreThoseOfScipysFilters)
{
    const auto table = juce::StringArray::fromLines (dataFile ("cleanup-band-levels.txt").loadFileAsString());
    std::map<juce::String, std::vector<juce::StringArray>> rowsBySignal;
    std::vector<juce::String> order;
    for (const auto& line : table)
    {
        if (line.startsWith ("#") || line.trim().isEmpty())
            continue;
        const auto row = juce::StringArray::fromTokens (line, " ", {});
        ASSERT_EQ (row.size(), 9) << line;
        const auto key = row[0] + " " + row[1];
        if (rowsBySignal.count (key) == 0)
            order.push_back (key);
        rowsBySignal[key].push_back (row);
    }
    ASSERT_EQ (order.size(), 10u) << "tests/data/cleanup-band-levels.txt";

    const char* names[] = { "below90Db", "band90To500Db", "above2kDb", "levelDb", "above5kDb", "below50Db" };
    for (const auto& key : order)
    {
        SCOPED_TRACE (key);
        const auto& rows = rowsBySignal[key];
        const auto rate = rows[0][0].getDoubleValue();
        Audio audio;
        for (const auto& spec : juce::StringArray::fromTokens (rows[0][1], ",", {}))
            audio.push_back (tableSignal (spec, rate));

        const auto f = analyse (audio, rate);
        ASSERT_NE (f, nullptr);
        const std::vector<float>* bands[] = { &f->below90Db, &f->band90To500Db, &f->above2kDb, &f->levelDb, &f->above5kDb, &f->below50Db };
        for (const auto& row : rows)
        {
            const auto frame = (size_t) row[2].getIntValue();
            for (int b = 0; b < 6; ++b)
            {
                ASSERT_LT (frame, bands[b]->size());
                const auto expected = row[3 + b].getDoubleValue();
                const auto got = (*bands[b])[frame];
                // The further down a band is, the more the float filters' own
                // rounding shows; far down in a stop band it need only be as far down.
                if (expected > -60.0)
                    EXPECT_NEAR (got, expected, expected > -40.0 ? 0.01 : 0.05) << names[b] << ", frame " << frame;
                else
                    EXPECT_LT (got, -55.0) << names[b] << ", frame " << frame << " (expected " << expected << ")";
            }
        }
    }
}

TEST (CleanupFeaturesPass, ReadsOnceInBlocksAndAsksBeforeEach)
{
    // Three and a half seconds of low noise at 48 kHz: read in blocks of
    // 48,000 frames, the stop query asked before each one. Nothing is read
    // again: there are no click clusters and too little for a room echo.
    Audio audio { gaussianNoise (168000, 0.001f, 21) };
    std::vector<std::pair<std::int64_t, std::int32_t>> reads;
    AudioReader memory { &audio };
    const RecordingReader reader = [&] (std::int64_t start, std::int32_t count, float* const* ch, std::int32_t n)
    {
        reads.emplace_back (start, count);
        memory (start, count, ch, n);
    };

    int asked = 0;
    std::vector<size_t> readsWhenAsked;
    const auto f = computeCleanupFeatures (reader, 1, 168000, 48000.0, 480, [&] {
        ++asked;
        readsWhenAsked.push_back (reads.size());
        return false;
    });
    ASSERT_NE (f, nullptr);
    EXPECT_EQ (reads, (std::vector<std::pair<std::int64_t, std::int32_t>> { { 0, 48000 }, { 48000, 48000 },
                                                                            { 96000, 48000 }, { 144000, 24000 } }));
    ASSERT_GE (readsWhenAsked.size(), 5u); // four blocks and the end
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (readsWhenAsked[i], i) << i;
    EXPECT_TRUE (f->clickCandidates.empty());
}

TEST (CleanupFeaturesPass, StopsAtEveryQuestion)
{
    // Six seconds of speech with both clicks; the stop query answers true at
    // its n-th question, for every n up to the number a whole pass asks:
    // before each of the 6 read blocks, before each click cluster, inside the
    // room-echo model (after each second it reads and every 64 of its 1025
    // bins) and at the end. Every one of them gives no record.
    auto speech = speechWithClicks();
    ASSERT_FALSE (speech.empty());
    Audio audio { std::vector<float> (speech[0].begin() + 48000, speech[0].begin() + 336000) };

    int questions = 0;
    ASSERT_NE (analyse (audio, 48000.0, 0, [&] { ++questions; return false; }), nullptr);
    ASSERT_GE (questions, 6 + 2 + (2 + 16) + 1);

    for (int stopAt = 1; stopAt <= questions; ++stopAt)
    {
        int asked = 0;
        EXPECT_EQ (analyse (audio, 48000.0, 0, [&] { return ++asked == stopAt; }), nullptr) << stopAt;
        EXPECT_EQ (asked, stopAt);
    }
}

TEST (CleanupFeaturesPass, UnusualRecordingsGiveDefinedRecords)
{
    struct Case
    {
        const char* name;
        double rate;
        int channels;
        std::int64_t length;
        float noise;
        int expectedFftSize;
    };
    const std::vector<Case> cases {
        { "length 0", 48000.0, 1, 0, 0.01f, 2048 },
        { "one frame", 48000.0, 1, 1, 0.01f, 2048 },
        { "under 2048 frames", 48000.0, 2, 2000, 0.01f, 2048 },
        { "silence", 48000.0, 1, 96000, 0.0f, 2048 },
        { "8 kHz", 8000.0, 1, 24000, 0.01f, 2048 },
        { "192 kHz", 192000.0, 2, 384000, 0.01f, 4096 },
        { "6 channels", 44100.0, 6, 66150, 0.01f, 2048 },
    };

    for (const auto& c : cases)
    {
        Audio audio;
        for (int ch = 0; ch < c.channels; ++ch)
            audio.push_back (gaussianNoise (c.length, c.noise, (unsigned) (31 + ch)));

        AudioReader reader { &audio };
        const auto f = computeCleanupFeatures (std::ref (reader), c.channels, c.length, c.rate,
                                               (std::int32_t) std::lround (c.rate * 0.01), nullptr);
        ASSERT_NE (f, nullptr) << c.name;
        expectWellFormed (*f, c.name);
        EXPECT_EQ (f->fftSize, c.expectedFftSize) << c.name;
        EXPECT_EQ (f->channels, c.channels) << c.name;
        EXPECT_TRUE (f->clickCandidates.empty()) << c.name;

        if (c.noise == 0.0f || c.length == 0)
        {
            for (const auto level : f->levelDb)
                EXPECT_EQ (level, -100.0f) << c.name;
            EXPECT_EQ (f->quietLevelDb, -100.0f) << c.name;
            EXPECT_EQ (f->loudLevelDb, -100.0f) << c.name;
            EXPECT_EQ (f->medianPitchHz, 0.0f) << c.name;
            EXPECT_TRUE (f->noisePower.empty()) << c.name;
            EXPECT_TRUE (f->roomEcho.empty()) << c.name;
        }
    }

    // A reader that fails leaves nothing in the buffers: the pass sees silence.
    const RecordingReader failing = [] (std::int64_t, std::int32_t, float* const*, std::int32_t) {};
    const auto f = computeCleanupFeatures (failing, 2, 100000, 48000.0, 480, nullptr);
    ASSERT_NE (f, nullptr);
    expectWellFormed (*f, "failing reader");
    EXPECT_EQ (f->loudLevelDb, -100.0f);
    EXPECT_TRUE (f->clickCandidates.empty());
}

TEST (CleanupFeaturesPass, NonFiniteSamplesCountAsSilence)
{
    // One NaN, or an infinity, would otherwise poison every filter for the
    // rest of the recording: the record is the one with a 0 there.
    auto speech = speechWithClicks();
    ASSERT_FALSE (speech.empty());
    speech[0].resize (200000);
    auto zeroed = speech;
    zeroed[0][50000] = 0.0f;
    zeroed[0][120000] = 0.0f;
    auto damaged = speech;
    damaged[0][50000] = std::numeric_limits<float>::quiet_NaN();
    damaged[0][120000] = -std::numeric_limits<float>::infinity();

    const auto expected = analyse (zeroed, 48000.0);
    const auto got = analyse (damaged, 48000.0);
    ASSERT_NE (got, nullptr);
    expectWellFormed (*got, "damaged");
    expectSameRecords (*got, *expected);
}

TEST (CleanupFeaturesPass, HelperThreadsGiveTheSameRecord)
{
    const auto speech = speechWithClicks();
    ASSERT_FALSE (speech.empty());
    // Stereo, the right channel quieter and late, so every part has work.
    Audio stereo { speech[0], std::vector<float> (speech[0].size(), 0.0f) };
    for (size_t i = 113; i < speech[0].size(); ++i)
        stereo[1][i] = 0.7f * speech[0][i - 113];

    const auto alone = analyse (stereo, 48000.0, 0);
    const auto helped = analyse (stereo, 48000.0, 2);
    ASSERT_NE (alone, nullptr);
    ASSERT_NE (helped, nullptr);
    ASSERT_FALSE (alone->clickCandidates.empty());
    expectSameRecords (*alone, *helped);
}

TEST (CleanupFeaturesPass, ClicksInSpeechAreMarkedAndRepaired)
{
    // The spikes of the clicks fixture (0.8 at samples 96000 and 264000) are
    // candidates covering them, marked at sensitivity 50; the repair takes
    // each down by at least 20 dB and stays within 0.02 of the recording
    // without it.
    Audio clean;
    const auto audio = speechWithClicks (&clean);
    ASSERT_FALSE (audio.empty());
    const auto f = analyse (audio, 48000.0);
    ASSERT_NE (f, nullptr);
    expectWellFormed (*f, "speech with clicks");
    EXPECT_GT (f->medianPitchHz, 0.0f);
    EXPECT_FALSE (f->noisePower.empty());

    const auto map = computeClickMap (f, 50.0f);
    for (const auto at : { 96000, 264000 })
    {
        const ClickCandidate* marked = nullptr;
        for (size_t m = 0; m < map->candidates.size(); ++m)
        {
            const auto& c = f->clickCandidates[(size_t) map->candidates[m]];
            if (c.position <= at && at < c.position + c.width)
                marked = &c;
        }
        ASSERT_NE (marked, nullptr) << at;
        EXPECT_LE (marked->strongSamples, 2) << at;

        const auto before = std::abs (audio[0][(size_t) at] - clean[0][(size_t) at]);
        const auto after = std::abs (marked->replacement[0][(size_t) (at - marked->position)] - clean[0][(size_t) at]);
        EXPECT_LE (after, 0.1f * before) << at;
        for (int i = 0; i < marked->width; ++i)
            EXPECT_NEAR (marked->replacement[0][(size_t) i], clean[0][(size_t) (marked->position + i)], 0.02f) << at;
    }
}

TEST (CleanupFeaturesPass, ClicksInPinkNoiseAreMarked)
{
    auto audio = pinkNoiseFromSox (4.0);
    ASSERT_EQ (audio.size(), 1u);
    const auto clean = audio;
    const std::vector<std::int64_t> spikes { 30000, 70000, 110000, 150000 };
    for (const auto at : spikes)
        audio[0][(size_t) at] += 0.3f;

    const auto f = analyse (audio, 48000.0);
    ASSERT_NE (f, nullptr);
    const auto map = computeClickMap (f, 50.0f);
    for (const auto at : spikes)
    {
        bool marked = false;
        for (const auto& [start, end] : map->stretches)
            marked = marked || (start <= at && at < end);
        EXPECT_TRUE (marked) << at;
    }
}
