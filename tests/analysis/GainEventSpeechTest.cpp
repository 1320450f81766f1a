// The plosive, breath and consonant maps on real speech, with one of each
// put into the speech recording at a known place.

#include "ClickTestSupport.h"

#include "analysis/CleanupFeaturesPass.h"
#include "analysis/GainEventMap.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vellora;
using namespace vellora::test;

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

/** Noise band-passed between two frequencies by fourth-order Butterworth filters. */
std::vector<float> bandNoise (std::int64_t length, float rms, double low, double high, unsigned seed)
{
    auto x = gaussianNoise (length, rms, seed);
    BiquadSection h1, h2, l1, l2;
    designButterworthSection (h1, rate, low, butterworthQ1);
    designButterworthSection (h2, rate, low, butterworthQ2);
    designButterworthLowPass (l1, rate, high, butterworthQ1);
    designButterworthLowPass (l2, rate, high, butterworthQ2);
    for (auto& s : x)
        s = l2.process (l1.process (h2.process (h1.process (s))));
    return x;
}

void addAt (std::vector<float>& audio, double seconds, const std::vector<float>& sound)
{
    const auto at = (size_t) std::lround (seconds * rate);
    for (size_t i = 0; i < sound.size() && at + i < audio.size(); ++i)
        audio[at + i] += sound[i];
}

bool markedAt (const GainEventMap& map, double seconds)
{
    const auto at = (std::int64_t) std::lround (seconds * rate);
    for (const auto& [start, end] : map.events)
        if (start <= at && at < end)
            return true;
    return false;
}
} // namespace

TEST (GainEventSpeech, EachInsertedSoundIsMarkedAtItsPlace)
{
    auto audio = readWav (dataFile ("speech-48k-mono.wav"));
    ASSERT_FALSE (audio.empty());
    auto& x = audio[0];

    // A plosive's thump: 60 ms of 35 Hz, rising fast and dying away, just
    // before the word that starts at 9.74 s.
    std::vector<float> thump ((size_t) (0.06 * rate));
    for (size_t i = 0; i < thump.size(); ++i)
    {
        const double t = (double) i / rate;
        thump[i] = (float) (0.25 * std::sin (2.0 * pi * 35.0 * t) * std::exp (-t / 0.02) * std::min (1.0, t / 0.002));
    }
    constexpr double thumpAt = 9.68;
    addAt (x, thumpAt, thump);

    // A breath: 0.4 s of airy noise in the middle of the 1.6 s pause.
    constexpr double breathFrom = 8.5, breathSeconds = 0.4;
    auto air = bandNoise ((std::int64_t) (breathSeconds * rate), 0.006f, 1800.0, 4000.0, 7);
    for (size_t i = 0; i < air.size(); ++i)  // faded in and out over 40 ms
        air[i] *= (float) std::min ({ 1.0, (double) i / (0.04 * rate), (double) (air.size() - i) / (0.04 * rate) });
    addAt (x, breathFrom, air);

    // A harsh consonant: 20 ms of 2.5 to 4.5 kHz just before the word at 4.84 s.
    constexpr double burstAt = 4.79;
    addAt (x, burstAt, bandNoise ((std::int64_t) (0.02 * rate), 0.12f, 2500.0, 4500.0, 11));

    AudioReader reader { &audio };
    const auto features = computeCleanupFeatures (std::ref (reader), 1, (std::int64_t) x.size(), rate, 480, nullptr, 0);
    ASSERT_NE (features, nullptr);

    CleanToolSettings plosives = defaultCleanToolSettings (cleanPlosives);
    CleanToolSettings breaths = defaultCleanToolSettings (cleanBreaths);
    CleanToolSettings consonants = defaultCleanToolSettings (cleanConsonants);

    const auto plosiveMap = computePlosiveMap (features, plosives, 0);
    const auto breathMap = computeBreathMap (features, breaths);
    const auto consonantMap = computeConsonantMap (features, consonants, 0);

    EXPECT_TRUE (markedAt (*plosiveMap, thumpAt + 0.02)) << plosiveMap->events.size() << " plosives";
    EXPECT_TRUE (markedAt (*breathMap, breathFrom + breathSeconds / 2)) << breathMap->events.size() << " breaths";
    EXPECT_TRUE (markedAt (*consonantMap, burstAt + 0.01)) << consonantMap->events.size() << " consonants";

    // and none of them where nothing was put in the room tone before the first word
    for (const auto* map : { plosiveMap.get(), breathMap.get(), consonantMap.get() })
        EXPECT_FALSE (markedAt (*map, 0.25));
}

TEST (GainEventSpeech, TheEventsRecordingIsMarkedWhereItsSoundsWerePut)
{
    // The recording the window script exports: its sounds lie at the samples
    // that speech-events.py names.
    auto audio = readWav (dataFile ("speech-events-48k-mono.wav"));
    ASSERT_FALSE (audio.empty());
    const auto length = (std::int64_t) audio[0].size();

    AudioReader reader { &audio };
    const auto features = computeCleanupFeatures (std::ref (reader), 1, length, rate, 480, nullptr, 0);
    ASSERT_NE (features, nullptr);

    const auto plosives = computePlosiveMap (features, defaultCleanToolSettings (cleanPlosives), 0);
    const auto breaths = computeBreathMap (features, defaultCleanToolSettings (cleanBreaths));
    const auto consonants = computeConsonantMap (features, defaultCleanToolSettings (cleanConsonants), 0);

    struct Case { const char* what; const GainEventMap* map; std::int64_t from, to; };
    const Case cases[] = {
        { "the thump", plosives.get(), 464640 + 480, 464640 + 1440 },
        { "the breath's middle", breaths.get(), 408000 + 4800, 427200 - 4800 },
        { "the harsh burst", consonants.get(), 229920 + 240, 229920 + 720 },
    };
    for (const auto& c : cases)
        for (auto at = c.from; at < c.to; at += 240)
            EXPECT_TRUE (markedAt (*c.map, (double) at / rate)) << c.what << " at sample " << at;

    // The room tone before the first word stays as it is.
    for (const auto* map : { plosives.get(), breaths.get(), consonants.get() })
        for (const auto& event : map->events)
            EXPECT_GE (event.first, 24000) << "an event in the room tone before the first word";
}
