// The three event maps held for the open recording: when a map is replaced,
// the marks they show, and how far the breaths lie under the talking.

#include "GainEventTestFeatures.h"

#include "analysis/BreathDepth.h"
#include "analysis/GainEventMaps.h"

#include <gtest/gtest.h>

using namespace vellora;
using namespace vellora::test;

namespace
{
/** Talking with a breath in a pause and two harsh bursts before words. */
std::shared_ptr<const CleanupFeatures> talkWithEvents()
{
    // Voice runs over frames 20 to 60 and 170 to 200, with a 0.4 s breath in the pause between
    // them.
    auto f = quietFrames (400);
    voiced (f, 20, 60);
    breath (f, 100, 140);
    voiced (f, 170, 200);
    // Each burst is a single frame loud above 2 kHz and quieter in 90 to 500 Hz, with voice
    // starting two frames later. The test below expects both to be marked with the default
    // settings.
    for (int at : { 260, 320 })
    {
        f.above2kDb[(std::size_t) at] = -25.0f;
        f.band90To500Db[(std::size_t) at] = -40.0f;
        voiced (f, at + 2, at + 12, -45.0f);
    }
    return share (f);
}

// The three tools' settings and the picked voice, as one update takes them; voice 0 is Auto.
struct ToolBlocks
{
    CleanToolSettings plosives = defaultCleanToolSettings (cleanPlosives);
    CleanToolSettings breaths = defaultCleanToolSettings (cleanBreaths);
    CleanToolSettings consonants = defaultCleanToolSettings (cleanConsonants);
    std::int32_t voice = 0;
};

bool update (GainEventMaps& maps, const std::shared_ptr<const CleanupFeatures>& f, const ToolBlocks& b)
{
    return maps.update (f, b.plosives, b.breaths, b.consonants, b.voice);
}
} // namespace

TEST (GainEventMaps, AMapIsReplacedOnlyWhenWhatItTurnsDownChanges)
{
    const auto features = talkWithEvents();

    struct Case
    {
        const char* what;
        void (*change) (ToolBlocks&);
        bool plosives, breaths, consonants;
    };
    const Case cases[] = {
        { "nothing of theirs (another tool's slider)", [] (ToolBlocks&) {}, false, false, false },
        { "the breaths' reduction", [] (ToolBlocks& b) { b.breaths.B = 9.0f; }, false, true, false },
        { "the consonants' reduction", [] (ToolBlocks& b) { b.consonants.B = 8.0f; }, false, false, true },
        // no plosive is marked, but the band it would filter at moved
        { "the plosives' band", [] (ToolBlocks& b) { b.plosives.C = 200.0f; }, true, false, false },
        { "the picked voice", [] (ToolBlocks& b) { b.voice = 6; }, true, false, true },
        { "switching a tool on", [] (ToolBlocks& b) { b.breaths.On = true; }, false, false, false },
    };

    // Every case starts from fresh maps, so the first update must report a change. After the
    // setting changes, a map counts as replaced when its shared pointer differs from the one held
    // before.
    for (const auto& c : cases)
    {
        GainEventMaps maps;
        ToolBlocks blocks;
        ASSERT_TRUE (update (maps, features, blocks));
        ASSERT_FALSE (maps.marksOf (cleanBreaths)->empty());
        ASSERT_EQ (maps.marksOf (cleanConsonants)->size(), 2u);

        const auto before = std::array { maps.mapOf (cleanPlosives), maps.mapOf (cleanBreaths),
                                         maps.mapOf (cleanConsonants) };
        // The picked voice replaces the plosive and consonant maps but leaves the breath map as it
        // was.
        c.change (blocks);
        const auto changed = update (maps, features, blocks);

        EXPECT_EQ (maps.mapOf (cleanPlosives) != before[0], c.plosives) << c.what;
        EXPECT_EQ (maps.mapOf (cleanBreaths) != before[1], c.breaths) << c.what;
        EXPECT_EQ (maps.mapOf (cleanConsonants) != before[2], c.consonants) << c.what;
        // The update's result must be true exactly when at least one of the three maps was
        // replaced.
        EXPECT_EQ (changed, c.plosives || c.breaths || c.consonants) << c.what;
    }
}

TEST (GainEventMaps, FeaturesGoneDropAllThree)
{
    GainEventMaps maps;
    update (maps, talkWithEvents(), {});
    ASSERT_NE (maps.mapOf (cleanBreaths), nullptr);

    // Losing the features drops every map, which counts as a change. A second update with no
    // features changes nothing and returns false.
    EXPECT_TRUE (update (maps, nullptr, {}));
    for (auto id : { cleanPlosives, cleanBreaths, cleanConsonants })
    {
        EXPECT_EQ (maps.mapOf (id), nullptr) << id;
        EXPECT_EQ (maps.marksOf (id), nullptr) << id;
    }
    EXPECT_FALSE (update (maps, nullptr, {}));
}

TEST (GainEventMaps, MarksStopAtTheEndOfTheRecording)
{
    // A breath running into the last, partial frame: its event reaches half a
    // frame past the recording, its mark stops at the last sample.
    auto f = quietFrames (100);
    voiced (f, 30, 59);
    breath (f, 60, 100);
    // Frame 99 holds only 100 samples, so the recording is 99 * 480 + 100 = 47620 samples long.
    f.length = 99 * hop + 100;

    GainEventMaps maps;
    update (maps, share (f), {});
    const auto& map = *maps.mapOf (cleanBreaths);
    ASSERT_EQ (map.events.size(), 1u);
    ASSERT_GT (map.events[0].second, f.length);

    const auto& marks = *maps.marksOf (cleanBreaths);
    ASSERT_EQ (marks.size(), 1u);
    // A mark keeps its event's start and is only cut short at its end.
    EXPECT_EQ (marks[0].first, map.events[0].first);
    EXPECT_EQ (marks[0].second, f.length);

    // only plosives, breaths and consonants have maps here
    for (std::int32_t id = 0; id < numCleanTools; ++id)
    {
        const bool own = id == cleanPlosives || id == cleanBreaths || id == cleanConsonants;
        EXPECT_EQ (GainEventMaps::isGainEventTool (id), own) << id;
        EXPECT_EQ (maps.mapOf (id) != nullptr, own) << id;
        EXPECT_EQ (maps.marksOf (id) != nullptr, own) << id;
    }
    // An id below the tool range gives no marks.
    EXPECT_EQ (maps.marksOf (-1), nullptr);
}

//==============================================================================
TEST (BreathDepth, TheMiddleBreathsDistanceUnderTheTalking)
{
    // Talking at -20 dB; each breath's loudest frame sets its depth. Breaths
    // are given in samples: frame k is [480 k, 480 k + 480).
    using Events = std::vector<std::pair<std::int64_t, std::int64_t>>;
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, float>> frameLevels; // frame, level dB
        Events breaths;
        std::optional<float> depth;
    };
    // Samples 4800 to 6240 cover frames 10, 11 and 12, since 6240 = 13 * 480. The loudest of them,
    // -35 dB, sits 15 dB under the talking, and one more sample reaches into frame 13. With
    // several breaths the depth is the middle one: the upper of two, so 10 and 20 give 20. A
    // breath past the 100 frames reads -100 dB, which gives 80.
    const Case cases[] = {
        { "no breath", {}, {}, std::nullopt },
        { "its loudest frame counts", { { 10, -40.0f }, { 11, -35.0f }, { 12, -38.0f } }, { { 4800, 6240 } }, 15.0f },
        { "a frame it only touches counts", { { 10, -40.0f }, { 13, -30.0f } }, { { 4800, 6241 } }, 10.0f },
        { "the frame at its end does not", { { 10, -40.0f }, { 13, -30.0f } }, { { 4800, 6240 } }, 20.0f },
        { "middle of three", { { 10, -30.0f }, { 20, -40.0f }, { 30, -50.0f } },
          { { 4800, 5280 }, { 9600, 10080 }, { 14400, 14880 } }, 20.0f },
        { "upper middle of two", { { 10, -30.0f }, { 20, -40.0f } }, { { 4800, 5280 }, { 9600, 10080 } }, 20.0f },
        { "past the frames: -100 dB", {}, { { 60000, 61000 } }, 80.0f },
    };

    for (const auto& c : cases)
    {
        auto f = quietFrames (100);
        // Every frame not set by a case sits at -60 dB.
        f.levelDb.assign (100, -60.0f);
        for (const auto& [frame, level] : c.frameLevels)
            f.levelDb[(std::size_t) frame] = level;

        // Only the events are filled in, since the depth is read from them and the frame levels.
        GainEventMap breaths;
        breaths.events = c.breaths;
        EXPECT_EQ (typicalBreathDepthDb (f, breaths), c.depth) << c.what;
    }
}
