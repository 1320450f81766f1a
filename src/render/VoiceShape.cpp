/*
 * Works out the voice-shaping EQ curve in one of two ways. Set by hand, it copies the gains and
 * the high-pass corner. Otherwise it measures the voice's third-octave spectrum against a
 * reference speech curve, turns the difference into limited corrections, smooths them twice and
 * scales them by the Amount. The Body bell and the Presence step are then added on top. Both paths
 * end in summarizeVoiceShape, so the deepest-cut, biggest-boost and on fields always match the
 * final gains. No state is kept between calls.
 */
#include "render/VoiceShape.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float higherVoicePitchHz = 160.0f;
constexpr float lowerHighPassHz = 70.0f, higherHighPassHz = 100.0f;
constexpr float handGainLimitDb = 18.0f, handLowestHighPassHz = 20.0f, handHighestHighPassHz = 400.0f;
// The hand-set high-pass corner is read from the slot just past the last gain, so the block holds
// one value per band followed by the corner.
constexpr int handHighPassSlot = numThirdOctaves;
constexpr float matchLowHz = 250.0f, matchHighHz = 4000.0f;
constexpr float unknownPitchHz = 100.0f;
constexpr float lowestPitchLimitHz = 90.0f, pitchLimitShare = 0.8f;
constexpr float boostNeedsOverNoiseDb = 12.0f;
constexpr float airHz = 12000.0f, airBoostLimitDb = 1.0f;
constexpr float recommendedCutLimitDb = -8.0f, recommendedBoostLimitDb = 4.0f;
constexpr float bodyPresenceLimitDb = 12.0f;
constexpr double bodyCentreHz = 250.0, bodyWidthOctaves = 0.7;
constexpr double presenceStartHz = 1500.0;
constexpr float onBeyondDb = 0.05f;

// The two reference curves agree from the seventh band up and differ only in the six lowest, where
// the higher-voice curve falls away more steeply; the overall level does not matter because the
// matching offset absorbs it.
const ThirdOctaveArray lowerVoices { -16.0f, -11.0f, -6.0f, -2.0f, 0.0f, -1.0f, 1.5f, 2.5f, 3.0f, 4.0f, 4.5f, 3.5f, 1.5f,
                                     0.0f, -1.0f, -2.0f, -3.0f, -4.5f, -5.0f, -6.0f, -8.0f, -10.0f, -11.0f, -13.0f, -16.0f, -19.0f };
const ThirdOctaveArray higherVoices { -24.0f, -19.0f, -14.0f, -10.0f, -6.0f, -3.0f, 1.5f, 2.5f, 3.0f, 4.0f, 4.5f, 3.5f, 1.5f,
                                      0.0f, -1.0f, -2.0f, -3.0f, -4.5f, -5.0f, -6.0f, -8.0f, -10.0f, -11.0f, -13.0f, -16.0f, -19.0f };

/** The corrections that would bring the voice onto the reference shape, with
    the limits on cuts below the pitch, boosts over noise and boosts of air.
*/
ThirdOctaveArray corrections (const vellora::CleanupFeatures& features, bool higherVoice)
{
    const auto voice = thirdOctaveLevels (features.speechPower, features.sampleRate, features.fftSize);
    const auto noise = noiseThirdOctaveLevels (&features);
    const auto& reference = referenceSpeechCurve (higherVoice);

    // The mean of voice minus reference over bands centred from 250 Hz to 4 kHz inclusive becomes
    // an offset added to the reference, so a voice recorded 10 dB below the curve does not get 10
    // dB of boost everywhere.
    double offset = 0.0;
    int matched = 0;
    for (int i = 0; i < numThirdOctaves; ++i)
        if (thirdOctaveCentres[(size_t) i] >= matchLowHz && thirdOctaveCentres[(size_t) i] <= matchHighHz)
        {
            offset += (double) voice[(size_t) i] - reference[(size_t) i];
            ++matched;
        }
    // With no band in that range the sum stays 0 and the divisor is 1, so the offset is 0.
    offset /= std::max (matched, 1);

    const float pitch = features.medianPitchHz > 0.0f ? features.medianPitchHz : unknownPitchHz;
    // An unknown pitch becomes 100 Hz, giving max(90, 80) = 90 Hz; a 200 Hz voice gives 160 Hz.
    const float limitHz = std::max (lowestPitchLimitHz, pitchLimitShare * pitch);

    ThirdOctaveArray d {};
    for (int i = 0; i < numThirdOctaves; ++i)
    {
        const auto centre = thirdOctaveCentres[(size_t) i];
        // A positive value means the band needs a boost, a negative one a cut.
        auto v = (float) (offset + reference[(size_t) i] - voice[(size_t) i]);
        // Below the limit a boost is dropped and a cut is halved: -6 dB becomes -3 dB, and +3 dB
        // becomes 0.
        if (centre < limitHz)
            v = std::min (v, 0.0f) * 0.5f;
        // This check runs after the halving and can only drop a boost, so a band within 12 dB of
        // the noise floor gets cuts only.
        if (voice[(size_t) i] - noise[(size_t) i] < boostNeedsOverNoiseDb)
            v = std::min (v, 0.0f);
        // Above 12 kHz boosts are capped at +1 dB, while cuts pass unchanged.
        if (centre > airHz)
            v = std::min (v, airBoostLimitDb);
        d[(size_t) i] = v;
    }
    return d;
}

/** One pass of 1-2-1 smoothing across bands; the end bands stand in for their missing neighbour. */
ThirdOctaveArray smoothed (const ThirdOctaveArray& d)
{
    ThirdOctaveArray g {};
    for (int i = 0; i < numThirdOctaves; ++i)
    {
        // Clamping the index makes an end band its own missing neighbour: with d starting {4, 0,
        // ...}, the first band becomes 0.25*4 + 0.5*4 + 0.25*0 = 3.
        const auto below = d[(size_t) std::max (i - 1, 0)];
        const auto above = d[(size_t) std::min (i + 1, numThirdOctaves - 1)];
        g[(size_t) i] = 0.25f * below + 0.5f * d[(size_t) i] + 0.25f * above;
    }
    return g;
}
} // namespace

const ThirdOctaveArray& referenceSpeechCurve (bool higherVoice) noexcept
{
    return higherVoice ? higherVoices : lowerVoices;
}

VoiceShape compareWithReferenceSpectrum (const vellora::CleanupFeatures* features, const CleanToolSettings& block)
{
    VoiceShape shape;

    // Set by hand, the gains and corner are used within their limits, and the Amount, Body and
    // Presence settings are not applied.
    if (block.Manual)
    {
        for (int i = 0; i < numThirdOctaves; ++i)
            shape.gainsDb[(size_t) i] = std::clamp (block.Values[(size_t) i], -handGainLimitDb, handGainLimitDb);
        const auto corner = block.Values[handHighPassSlot];
        // A corner under 20 Hz means no high-pass; a corner of 500 Hz is lowered to 400 Hz.
        shape.highPassHz = corner >= handLowestHighPassHz ? std::min (corner, handHighestHighPassHz) : 0.0f;
        summarizeVoiceShape (shape);
        return shape;
    }

    const float amount = std::clamp (block.A, 0.0f, 100.0f) / 100.0f;
    // Without a voice spectrum, or at Amount 0, the gains stay 0 and no high-pass is set, so only
    // Body and Presence can shape the curve.
    if (hasVoiceSpectrum (features) && amount > 0.0f)
    {
        const bool higherVoice = features->medianPitchHz >= higherVoicePitchHz;
        shape.highPassHz = higherVoice ? higherHighPassHz : lowerHighPassHz;
        // On interior bands, two 1-2-1 passes act as one 1-4-6-4-1 kernel over 16, spreading a
        // single-band correction over five bands.
        const auto g = smoothed (smoothed (corrections (*features, higherVoice)));
        // The limit applies before the Amount scales: a smoothed +6 dB at Amount 50 is clamped to
        // +4 and then becomes +2 dB.
        for (int i = 0; i < numThirdOctaves; ++i)
            shape.gainsDb[(size_t) i] = amount * std::clamp (g[(size_t) i], recommendedCutLimitDb, recommendedBoostLimitDb);
    }

    // Body is a bell in log frequency around 250 Hz, presence a smooth step
    // from 1.5 kHz to 6 kHz and above.
    const float body = std::clamp (block.B, -bodyPresenceLimitDb, bodyPresenceLimitDb);
    const float presence = std::clamp (block.C, -bodyPresenceLimitDb, bodyPresenceLimitDb);
    for (int i = 0; i < numThirdOctaves; ++i)
    {
        const double f = thirdOctaveCentres[(size_t) i];
        // The body weight is a Gaussian in octaves: 1 at 250 Hz, and about exp(-0.5*(1/0.7)^2),
        // roughly 0.36, one octave away at 125 Hz or 500 Hz.
        const double b = std::log2 (f / bodyCentreHz) / bodyWidthOctaves;
        const double bodyWeight = std::exp (-0.5 * b * b);
        // The presence value p is 0 up to 1.5 kHz, 0.5 at 3 kHz and 1 from 6 kHz; the smoothstep
        // p*p*(3-2p) gives weight 0.5 at 3 kHz and flattens at both ends.
        const double p = std::clamp (0.5 * std::log2 (f / presenceStartHz), 0.0, 1.0);
        const double presenceWeight = p * p * (3.0 - 2.0 * p);
        shape.gainsDb[(size_t) i] += (float) (bodyWeight * body + presenceWeight * presence);
    }

    summarizeVoiceShape (shape);
    return shape;
}

void summarizeVoiceShape (VoiceShape& shape) noexcept
{
    // Starting both records at 0 means only negative gains count as cuts and only positive ones as
    // boosts, so an all-flat curve leaves all four fields at 0.
    shape.deepestCutHz = shape.deepestCutDb = 0.0f;
    shape.biggestBoostHz = shape.biggestBoostDb = 0.0f;

    for (int i = 0; i < numThirdOctaves; ++i)
    {
        const auto gain = shape.gainsDb[(size_t) i];
        if (gain < shape.deepestCutDb)
        {
            shape.deepestCutDb = gain;
            shape.deepestCutHz = thirdOctaveCentres[(size_t) i];
        }
        if (gain > shape.biggestBoostDb)
        {
            shape.biggestBoostDb = gain;
            shape.biggestBoostHz = thirdOctaveCentres[(size_t) i];
        }
    }

    // Gains within 0.05 dB either way do not turn the curve on by themselves, while any high-pass
    // does.
    shape.on = shape.highPassHz > 0.0f || shape.deepestCutDb < -onBeyondDb || shape.biggestBoostDb > onBeyondDb;
}
