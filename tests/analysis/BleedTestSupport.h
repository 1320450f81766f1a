#pragma once

// The two-microphone conversation made by tests/support/make-bleed-fixture.sh,
// and band envelopes of a made-up conversation with a known delay and leak.

#include "ClickTestSupport.h"
#include "analysis/BleedTrackFeatures.h"
#include "support/ReferenceTools.h"
#include "support/TestData.h"

#include <cmath>
#include <random>

namespace vellora::test
{
/** The conversation's two tracks, read into memory. */
struct BleedConversation
{
    Audio a, b;
    double rateA = 0.0, rateB = 0.0;
};

/** Makes the conversation with sox: A hears B 50 ms late at `aHearsB` dB, B
    hears A 30 ms late at `bHearsA` dB; B at `rateB` Hz. Empty tracks (with a
    failure noted) when sox is missing. */
inline BleedConversation makeBleedConversation (double aHearsB = -20.0, double bHearsA = -24.0, double rateB = 48000.0)
{
    TempFolder folder;
    const auto a = folder / "guest speaker 1.wav", b = folder / "guest speaker 2.wav";
    runProgram ({ "bash", juce::String (VELLORA_SOURCE_DIR) + "/tests/support/make-bleed-fixture.sh",
                  dataFile ("speech-48k-mono.wav").getFullPathName(), a.getFullPathName(), b.getFullPathName(),
                  juce::String (aHearsB), juce::String (bHearsA), juce::String (rateB) });
    BleedConversation out;
    if (! a.existsAsFile() || ! b.existsAsFile())
    {
        ADD_FAILURE() << "sox is needed (scripts/setup.sh)";
        return out;
    }
    out.a = readWav (a, &out.rateA);
    out.b = readWav (b, &out.rateB);
    return out;
}

/** The features of a track in memory on the frame period of a recording. */
inline BleedTrackFeatures featuresOfTrack (const Audio& audio, double rate, double framePeriod, const StopQuery& stop = {})
{
    AudioReader reader { &audio };
    return bleedTrackFeatures (std::ref (reader), (std::int32_t) audio.size(),
                               audio.empty() ? 0 : (std::int64_t) audio[0].size(), rate, framePeriod, stop);
}

/** Band envelopes of a made-up conversation of 10 ms frames: the other
    speaker (B) talks in turns of `turn` frames, every second turn (its last
    fifth a pause), with a
    level that follows a syllable rhythm and wanders from frame to frame and
    band to band; this recording (A) talks in the other turns and hears B
    `delay` frames late at `leakDb`, over a floor of -90 dB per band. */
struct MadeUpConversation
{
    struct Options
    {
        std::int32_t frames = 6000;
        std::int32_t delay = 5;
        float leakDb = -20.0f;
        std::int32_t turn = 500;
        bool otherSilent = false;   // B holds nothing at all (-200 dB)
        bool otherFirst = false;    // B has the first turn
    };

    BleedTrackFeatures a, b;

    explicit MadeUpConversation (const Options& o)
    {
        for (auto* f : { &a, &b })
        {
            f->framePeriod = 0.01;
            f->frameCount = o.frames;
            f->bandLevels.assign ((std::size_t) o.frames * BleedTrackFeatures::bands, -200.0f);
        }
        std::mt19937 random (3);
        std::normal_distribution<float> wander (0.0f, 6.0f);
        std::uniform_real_distribution<double> pace (0.15, 0.35); // syllables of 180 to 420 ms
        // Each turn ends in a pause: a fifth of it holds only the floor.
        const auto talking = [&o] (std::int32_t f, int who)
        { return (f / o.turn + (o.otherFirst ? 1 : 0)) % 2 == who && f % o.turn < o.turn * 4 / 5; };
        const auto power = [] (double db) { return std::pow (10.0, db / 10.0); };
        constexpr float floorDb = -90.0f;

        double phase = 0.0;
        for (std::int32_t f = 0; f < o.frames; ++f)
        {
            phase += pace (random);
            const auto syllable = 12.0f * (float) std::sin (phase);
            for (int band = 0; band < BleedTrackFeatures::bands; ++band)
                b.bandLevels[(std::size_t) f * BleedTrackFeatures::bands + (std::size_t) band] =
                    o.otherSilent ? -200.0f : talking (f, 1) ? -35.0f + syllable + wander (random) : floorDb + wander (random) * 0.2f;
        }
        for (std::int32_t f = 0; f < o.frames; ++f)
        {
            phase += pace (random);
            const auto syllable = 12.0f * (float) std::sin (phase);
            for (int band = 0; band < BleedTrackFeatures::bands; ++band)
            {
                auto total = power (floorDb + wander (random) * 0.2f);
                if (talking (f, 0))
                    total += power (-30.0f + syllable + wander (random));
                const auto other = f - o.delay;
                if (other >= 0 && other < o.frames)
                    total += power (b.level (other, band) + o.leakDb);
                a.bandLevels[(std::size_t) f * BleedTrackFeatures::bands + (std::size_t) band] = (float) (10.0 * std::log10 (total));
            }
        }
    }
};
} // namespace vellora::test
