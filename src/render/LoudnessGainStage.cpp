/*
 * Reads the stage before, then scales each frame by one gain from the leveler's curve at that
 * frame's timeline position; every channel of a frame gets the same gain, and when the stage is
 * not active the input passes through untouched.
 */
#include "render/LoudnessGainStage.h"

#include <algorithm>
#include <cmath>

LoudnessGainStage::LoudnessGainStage (BlockReader in, std::shared_ptr<const vellora::LoudnessCurve> c, bool on) noexcept
    : input (in),
      curve (std::move (c)),
      active (on && curve != nullptr && ! curve->gain.empty() && curve->samplesPerBlock >= 1)
{
}

float LoudnessGainStage::gainAt (std::int64_t p) const noexcept
{
    if (! active)
        return 1.0f;

    // Block i's centre sits at x = i; positions stay 64-bit and x double, so
    // hours of audio keep their place to the sample.
    const auto& gain = curve->gain;
    const auto last = (std::int64_t) gain.size() - 1;
    // With 4800 samples per block, p = 7200 gives x ≈ 1.0001, so the gain is almost exactly
    // gain[1]; clamping both indices holds the first gain before block 0's centre and the last
    // gain past the end.
    const auto x = ((double) p + 0.5) / (double) curve->samplesPerBlock - 0.5;
    const auto h = (std::int64_t) std::floor (x);
    const auto g0 = gain[(std::size_t) std::clamp<std::int64_t> (h, 0, last)];
    const auto g1 = gain[(std::size_t) std::clamp<std::int64_t> (h + 1, 0, last)];
    return g0 + (g1 - g0) * (float) (x - (double) h);
}

void LoudnessGainStage::process (std::int64_t start, std::int32_t count, float* const* channels,
                                 std::int32_t numChannels) const
{
    input (start, count, channels, numChannels);
    if (! active || count <= 0)
        return;

    for (std::int32_t i = 0; i < count; ++i)
    {
        const auto g = gainAt (start + i);
        for (std::int32_t c = 0; c < numChannels; ++c)
            channels[c][i] *= g;
    }
}
