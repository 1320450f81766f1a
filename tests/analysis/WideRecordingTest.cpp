// Passes over a recording of very many channels answer a stop after little
// work: what they read before giving up is counted in samples (frames times
// channels), whatever the number of channels.

#include "analysis/BleedTrackFeatures.h"
#include "analysis/CleanupFeaturesPass.h"
#include "analysis/HumTrack.h"
#include "analysis/RecordingReader.h"
#include "analysis/RoomEcho.h"
#include "analysis/SibilanceFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace vellora;

namespace
{
constexpr std::int32_t wideChannels = 1000;
constexpr double rate = 8000.0;
constexpr std::int64_t wideLength = 30 * 8000;
// A stop is heard within a few blocks of half a million samples (2 MB of floats):
// the recording holds 240 million.
constexpr std::int64_t littleWork = 4 * 524288;

/** A made-up recording of many channels of loud noise that counts the
    samples it is asked for; null channel buffers are skipped. */
struct CountingReader
{
    std::int64_t* asked;

    void operator() (std::int64_t start, std::int32_t frames, float* const* channels, std::int32_t numChannels) const
    {
        *asked += (std::int64_t) frames * numChannels;
        for (std::int32_t c = 0; c < numChannels; ++c)
            if (channels[c] != nullptr)
                for (std::int32_t i = 0; i < frames; ++i)
                {
                    auto x = (std::uint32_t) ((start + i) * 2654435761u + (std::uint32_t) c * 40503u);
                    x ^= x >> 15;
                    channels[c][i] = (float) (x % 2001) / 2000.0f - 0.5f;
                }
    }
};

/** What the cleanup pass would have found of a recording loud all through:
    every second is one the room-echo model learns from. */
CleanupFeatures loudAllThrough()
{
    CleanupFeatures record;
    record.sampleRate = rate;
    record.channels = wideChannels;
    record.hop = 80;
    record.length = wideLength;
    record.levelDb.assign ((std::size_t) (wideLength / record.hop), -20.0f);
    record.loudLevelDb = -20.0f;
    record.quietLevelDb = -60.0f;
    return record;
}
} // namespace

TEST (WideRecording, EveryPassStopsAfterReadingLittleMoreThanOneReadsWorth)
{
    const std::vector<Interval> wholeRecording { { 0, wideLength } };
    const auto record = loudAllThrough();

    struct Case
    {
        const char* what;
        std::function<void (const RecordingReader&, const StopQuery&)> run;
    };

    const Case cases[] = {
        { "the clean-up features",
          [] (const RecordingReader& r, const StopQuery& stop) { computeCleanupFeatures (r, wideChannels, wideLength, rate, 80, stop); } },
        { "the room echo",
          [&] (const RecordingReader& r, const StopQuery& stop) { learnRoomEcho (r, wideChannels, wideLength, record, stop); } },
        { "the other speaker's track",
          [] (const RecordingReader& r, const StopQuery& stop) { bleedTrackFeatures (r, wideChannels, wideLength, rate, 0.02, stop); } },
        { "the hum tracking",
          [&] (const RecordingReader& r, const StopQuery& stop) { trackHum (r, wideChannels, wideLength, rate, 50.0, wholeRecording, stop); } },
        { "the sibilance levels",
          [] (const RecordingReader& r, const StopQuery& stop)
          { computeSibilanceFeatures (r, wideChannels, wideLength, rate, 480, 4000.0, stop); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::int64_t asked = 0;
        bool stopSeen = false;
        // Told to stop as soon as anything has been read.
        c.run (CountingReader { &asked }, [&] { return stopSeen = asked > 0; });

        EXPECT_TRUE (stopSeen);
        EXPECT_GT (asked, 0);
        EXPECT_LE (asked, littleWork) << "read before the stop was heard, of "
                                              << wideLength * wideChannels << " samples";
    }
}
