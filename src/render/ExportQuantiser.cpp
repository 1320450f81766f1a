#include "render/ExportQuantiser.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double steps16 = 32768.0;
constexpr double steps24 = 8388608.0;
constexpr double unitOfDraw = 1.0 / 4294967296.0; // 2^-32: a 32-bit draw as a fraction of one step

/** One xorshift step of a dither generator; the new state is the draw. */
inline std::uint32_t nextDraw (std::uint32_t& x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}
} // namespace

ExportQuantiser::ExportQuantiser (std::int32_t bitDepth, std::int32_t numChannels)
    : isFloat (bitDepth == 32),
      dithered (bitDepth == 16),
      scale (bitDepth == 32 ? 0.0 : (bitDepth == 16 ? steps16 : steps24)),
      ditherStates ((std::size_t) std::max (1, numChannels))
{
    for (std::size_t c = 0; c < ditherStates.size(); ++c)
        ditherStates[c] = seedOf ((std::int32_t) c);
}

void ExportQuantiser::process (float* const* channels, std::int32_t numChannels, std::int32_t numFrames) noexcept
{
    const auto count = std::min<std::int32_t> (numChannels, (std::int32_t) ditherStates.size());
    for (std::int32_t c = 0; c < count; ++c)
        quantiseChannel (channels[c], numFrames, ditherStates[(std::size_t) c]);
}

void ExportQuantiser::quantiseChannel (float* samples, std::int32_t numFrames, std::uint32_t& state) noexcept
{
    if (isFloat)
    {
        for (std::int32_t i = 0; i < numFrames; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
        return;
    }

    const double largest = scale - 1.0;
    for (std::int32_t i = 0; i < numFrames; ++i)
    {
        const float x = samples[i];
        if (x == 0.0f)
            continue;
        if (! std::isfinite (x))
        {
            samples[i] = 0.0f;
            continue;
        }

        double v = (double) x * scale;
        if (dithered && v != std::floor (v))
        {
            const auto r1 = nextDraw (state);
            const auto r2 = nextDraw (state);
            v += (double) r2 * unitOfDraw + (double) r1 * unitOfDraw - 1.0;
        }

        double q = std::round (v); // halves away from zero
        if (q < -largest || q > largest)
        {
            ++clipped;
            q = std::clamp (q, -largest, largest);
        }
        samples[i] = (float) (q / scale);
    }
}
