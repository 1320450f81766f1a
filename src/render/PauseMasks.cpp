#include "render/PauseMasks.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr std::int32_t farFromSpeech = 1048576;        // frames: "no speech anywhere near"
constexpr std::int64_t longAfterSpeech = 1073741824;   // frames since the last word, before the first one
constexpr double speechAboveLoudDb = -16.0, speechAboveQuietDb = 12.0;

/** The speech test of each frame, 1 while talking (bytes: the masks of an
    hour are hundreds of thousands of frames, built on every playback rebuild).
*/
std::vector<std::uint8_t> speechFrames (const vellora::CleanupFeatures& features, const SpeechMask& speechMask)
{
    const auto frames = features.levelDb.size();
    std::vector<std::uint8_t> speech (frames, 0);
    if (speechMask != nullptr)
    {
        const auto& mask = *speechMask;
        const auto n = std::min (frames, mask.size());
        for (std::size_t k = 0; k < n; ++k)
            speech[k] = mask[k] != 0 ? 1 : 0;
        return speech;
    }

    const auto threshold = std::max (features.loudLevelDb + speechAboveLoudDb, features.quietLevelDb + speechAboveQuietDb);
    for (std::size_t k = 0; k < frames; ++k)
        speech[k] = features.levelDb[k] >= threshold ? 1 : 0; // NaN counts as quiet
    return speech;
}

/** Frames in a number of seconds, rounded; 0 for a rate or time that is not a number. */
double framesIn (double seconds, const vellora::CleanupFeatures& features) noexcept
{
    const auto hop = std::max<std::int32_t> (features.hop, 1);
    const auto frames = seconds * features.sampleRate / (double) hop;
    return std::isfinite (frames) ? frames : 0.0;
}
} // namespace

std::vector<float> pauseOnlyMask (const vellora::CleanupFeatures& features, const SpeechMask& speechMask,
                                  double rampSeconds)
{
    const auto speech = speechFrames (features, speechMask);
    const auto frames = speech.size();

    auto ramp = (std::int64_t) std::llround (std::clamp (framesIn (rampSeconds, features), 0.0, (double) farFromSpeech));
    if (ramp < 3)
        ramp = 2;

    // The distance to the nearest speech frame: from the left first, then
    // from the right, turned into the weight on the way back.
    std::vector<std::int32_t> fromLeft (frames);
    auto d = farFromSpeech;
    for (std::size_t k = 0; k < frames; ++k)
    {
        d = speech[k] != 0 ? 0 : std::min (d + 1, farFromSpeech);
        fromLeft[k] = d;
    }

    std::vector<float> weights (frames);
    d = farFromSpeech;
    for (std::size_t k = frames; k-- > 0;)
    {
        d = speech[k] != 0 ? 0 : std::min (d + 1, farFromSpeech);
        const auto distance = std::min (fromLeft[k], d);
        weights[k] = std::clamp ((float) (distance - 1) / (float) ramp, 0.0f, 1.0f);
    }
    return weights;
}

std::vector<float> reverbTailMask (const vellora::CleanupFeatures& features, double roomSeconds,
                                   const SpeechMask& speechMask)
{
    const auto speech = speechFrames (features, speechMask);
    const auto frames = speech.size();

    const auto room = std::isnan (roomSeconds) ? 0.1 : std::clamp (roomSeconds, 0.1, 3.0);
    const auto full = std::max<std::int64_t> (std::llround (std::clamp (framesIn (room, features), 0.0, (double) farFromSpeech)), 5);
    const auto flat = full * 3 / 4;
    const auto fall = full - flat < 2 ? 1 : full - flat;

    std::vector<float> weights (frames, 0.0f);
    auto since = longAfterSpeech;
    for (std::size_t k = 0; k < frames; ++k)
    {
        since = speech[k] ? 0 : std::min (since + 1, longAfterSpeech);
        if (since <= full)
            weights[k] = since < flat ? 1.0f : (float) (full - since) / (float) fall;
    }
    return weights;
}
