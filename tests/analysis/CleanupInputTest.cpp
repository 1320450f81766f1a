// Whatever the recording, the clean-up pass leaves a record that keeps its
// invariants: one value per frame, spectra of their set sizes, finite numbers.

#include "SyntheticVoice.h"
#include "support/MemoryRecording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vellora;
using namespace vellora::test;

namespace
{
/** A quarter of faint noise, then a vowel, on every channel (quieter on later ones). */
MemoryRecording voiceRecording (double rate, int channels, double seconds)
{
    // A vowel at 140 Hz with four formants. The tests below expect the median pitch to come within
    // 3 Hz of that 140.
    auto voice = syntheticVowel (rate, 140.0, { 700.0, 1220.0, 2600.0, 3500.0 }, seconds);
    const auto noise = whiteNoise (voice.size(), 0.001f, 9);
    // For the first quarter of the length the vowel is replaced by 0, so the 0.001 noise stands
    // alone there. With 3 s at 48 kHz the boundary is sample 36000.
    for (std::size_t i = 0; i < voice.size(); ++i)
        voice[i] = (static_cast<double> (i) < 0.25 * seconds * rate ? 0.0f : voice[i]) + noise[i];
    MemoryRecording recording;
    for (int c = 0; c < channels; ++c)
    {
        recording.channels.push_back (voice);
        // Channel c is scaled by 1 - 0.1c, so the sixth channel of a six-channel case plays at
        // half the level of the first.
        for (auto& v : recording.channels.back())
            v *= 1.0f - 0.1f * static_cast<float> (c);
    }
    return recording;
}

bool allFinite (const std::vector<float>& values)
{
    return std::all_of (values.begin(), values.end(), [] (float v) { return std::isfinite (v); });
}

// Checks the record against the sizes implied by length and hop, whatever was measured: per-frame
// vectors of frameCountFor entries, lowSpectrum of frames times lowSpectrumBins, and spectra of
// fftSize / 2 + 1 bins, all finite.
void expectInvariants (const CleanupFeatures& r, int channels, std::int64_t length, int hop)
{
    const auto frames = static_cast<std::size_t> (CleanupFeatures::frameCountFor (length, hop));
    EXPECT_EQ (r.fftSize, r.sampleRate > 60000.0 ? 4096 : 2048);
    for (const auto* v : { &r.levelDb, &r.voicing, &r.pitchHz })
    {
        EXPECT_EQ (v->size(), frames);
        EXPECT_TRUE (allFinite (*v));
    }
    EXPECT_EQ (r.lowSpectrum.size(), frames * static_cast<std::size_t> (r.lowSpectrumBins));
    EXPECT_TRUE (allFinite (r.lowSpectrum));
    EXPECT_TRUE (std::all_of (r.voicing.begin(), r.voicing.end(), [] (float v) { return v >= 0.0f && v <= 1.0f; }));
    // A pitch of 0 marks a frame without one; any other value must lie within 60 to 420 Hz.
    EXPECT_TRUE (std::all_of (r.pitchHz.begin(), r.pitchHz.end(), [] (float v) { return v == 0.0f || (v >= 60.0f && v <= 420.0f); }));

    const auto bins = static_cast<std::size_t> (r.fftSize / 2 + 1);
    // noisePower and roomEcho may be empty, as for silence or a short recording. When filled, they
    // must hold one spectrum per channel.
    if (! r.noisePower.empty())
    {
        EXPECT_EQ (r.noisePower.size(), static_cast<std::size_t> (channels));
        for (const auto& spectrum : r.noisePower)
        {
            EXPECT_EQ (spectrum.size(), bins);
            EXPECT_TRUE (allFinite (spectrum));
        }
    }
    for (const auto* v : { &r.speechPower, &r.speechDb })
    {
        EXPECT_TRUE (v->empty() || v->size() == bins);
        EXPECT_TRUE (allFinite (*v));
    }
    if (! r.roomEcho.empty())
    {
        EXPECT_EQ (r.roomEcho.size(), static_cast<std::size_t> (channels));
        for (const auto& taps : r.roomEcho)
        {
            // Ten complex values per bin, and the first ten of all of them must be exactly zero.
            ASSERT_EQ (taps.size(), bins * 10);
            for (std::size_t k = 0; k < 10; ++k)
                EXPECT_EQ (taps[k], std::complex<float>());
            EXPECT_TRUE (std::all_of (taps.begin(), taps.end(), [] (auto v) { return std::isfinite (v.real()) && std::isfinite (v.imag()); }));
        }
    }
    EXPECT_TRUE (std::isfinite (r.medianPitchHz) && std::isfinite (r.formantSpacingHz));
}
} // namespace

TEST (CleanupInput, EveryRateAndChannelCountKeepsTheRecordWhole)
{
    struct Case
    {
        double rate;
        int channels;
        double seconds;
        bool voiced, echoModel;
    };
    const Case cases[] = {
        { 48000.0, 1, 3.0, true, true },
        { 8000.0, 1, 12.0, true, true },   // nothing decimated
        { 22050.0, 2, 3.0, true, true },
        { 44100.0, 2, 3.0, true, true },
        { 96000.0, 1, 3.0, true, true },   // transforms of 4096 above 60 kHz
        { 192000.0, 2, 2.5, true, true },
        { 48000.0, 3, 3.0, true, true },
        { 48000.0, 6, 3.0, true, true },
        { 48000.0, 1, 1.5, true, false },  // too short for the room-echo model
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.channels << " channels, " << c.seconds << " s");
        const auto recording = voiceRecording (c.rate, c.channels, c.seconds);
        // lround rounds halves away from zero, so the hop is 221 samples at 22050 Hz and 441 at
        // 44100 Hz.
        const auto hop = static_cast<int> (std::lround (c.rate * 0.01));
        const auto features = cleanupFeaturesOf (recording, c.rate);
        ASSERT_NE (features, nullptr);
        const auto& r = *features;
        expectInvariants (r, c.channels, recording.length(), hop);
        EXPECT_NEAR (r.medianPitchHz, 140.0f, 3.0f);
        // The room-echo model must be present exactly where the case expects it: in every case of
        // 2.5 s or longer, and not in the 1.5 s one.
        EXPECT_EQ (r.roomEcho.empty(), ! c.echoModel);
        EXPECT_FALSE (r.noisePower.empty());
        EXPECT_FALSE (r.speechPower.empty());
    }
}

TEST (CleanupInput, EmptySilentAndDamagedRecordings)
{
    // No length: every default.
    {
        // An empty recording has no frames, so every per-frame vector is empty and both levels
        // keep their default of -100.
        const MemoryRecording none;
        const auto features = cleanupFeaturesOf (none, 48000.0);
        ASSERT_NE (features, nullptr);
        const auto& r = *features;
        expectInvariants (r, 1, 0, 480);
        EXPECT_TRUE (r.levelDb.empty() && r.lowSpectrum.empty() && r.noisePower.empty() && r.speechPower.empty() && r.roomEcho.empty());
        EXPECT_EQ (r.quietLevelDb, -100.0f);
        EXPECT_EQ (r.loudLevelDb, -100.0f);
    }

    // Digital silence: nothing measured anywhere.
    {
        const MemoryRecording silence { { std::vector<float> (3 * 48000, 0.0f), std::vector<float> (3 * 48000, 0.0f) } };
        const auto features = cleanupFeaturesOf (silence, 48000.0);
        ASSERT_NE (features, nullptr);
        const auto& r = *features;
        expectInvariants (r, 2, silence.length(), 480);
        EXPECT_TRUE (std::all_of (r.levelDb.begin(), r.levelDb.end(), [] (float v) { return v == -100.0f; }));
        EXPECT_EQ (r.quietLevelDb, -100.0f);
        EXPECT_EQ (r.loudLevelDb, -100.0f);
        EXPECT_EQ (r.medianPitchHz, 0.0f);
        EXPECT_TRUE (r.noisePower.empty() && r.speechPower.empty() && r.roomEcho.empty());
    }

    // NaN and infinite samples here and there count as silence and spoil nothing else.
    {
        auto recording = voiceRecording (48000.0, 2, 3.0);
        const float nan = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
        // At every 7919th sample from 1000 on, channel 0 gets a NaN. Three samples later, channel
        // 1 gets an infinity whose sign follows the parity of i / 7919 (+inf at 1000, -inf at
        // 8919). Over 144000 samples that is 19 damaged samples per channel.
        for (std::size_t i = 1000; i < recording.channels[0].size(); i += 7919)
        {
            recording.channels[0][i] = nan;
            recording.channels[1][i + 3] = (i / 7919) % 2 == 0 ? infinity : -infinity;
        }
        const auto features = cleanupFeaturesOf (recording, 48000.0);
        ASSERT_NE (features, nullptr);
        const auto& r = *features;
        expectInvariants (r, 2, recording.length(), 480);
        // The pitch and the room-echo model must come through the damage just as in the clean 48
        // kHz case.
        EXPECT_NEAR (r.medianPitchHz, 140.0f, 3.0f);
        EXPECT_FALSE (r.roomEcho.empty());
    }
}
