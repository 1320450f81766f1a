/*
 * Applies the bleed map to blocks from the stage before, in place: the input is read into the
 * output first, then zeroed, gated to the marked stretches with their margins, or muted inside
 * each stretch. Listening gates before muting, so with both switches the margins are heard around
 * a silenced stretch. Stretch positions and all lengths are in samples.
 */
#include "render/BleedMuteStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double pi = 3.141592653589793;

std::int64_t samplesOf (double seconds, double sampleRate)
{
    // Rounds to whole samples, never under 1: at 48 kHz the fade is 384, the margin 4800 and the
    // ramp 480.
    return std::max<std::int64_t> (1, std::lround (seconds * sampleRate));
}
} // namespace

BleedMuteStage::BleedMuteStage (BlockReader in, double sampleRate, std::shared_ptr<const vellora::BleedMap> bleedMap,
                                bool isOn, bool isListened)
    : input (in),
      map (std::move (bleedMap)),
      on (isOn),
      listen (isListened),
      active ((isOn || isListened) && map != nullptr && ! map->stretches.empty()),
      fade (samplesOf (fadeSeconds, sampleRate)),
      listenMargin (samplesOf (listenMarginSeconds, sampleRate)),
      listenRamp (samplesOf (listenRampSeconds, sampleRate))
{
}

void BleedMuteStage::process (std::int64_t start, std::int32_t count, float* const* output, std::int32_t n) const
{
    input (start, count, output, n);
    if (count <= 0)
        return;

    if (! active)
    {
        // Listening to the bleed with nothing marked plays nothing.
        if (listen)
            for (std::int32_t c = 0; c < n; ++c)
                std::memset (output[c], 0, sizeof (float) * (std::size_t) count);
        return;
    }

    if (listen)
        keepOnlyTheMarks (start, count, output, n);
    if (on)
        muteTheMarks (start, count, output, n);
}

void BleedMuteStage::keepOnlyTheMarks (std::int64_t s, std::int32_t count, float* const* output,
                                       std::int32_t n) const noexcept
{
    const auto& stretches = map->stretches;
    // The binary search needs the stretches ordered so that their ends rise; it skips each stretch
    // whose margin ends at or before the block's start.
    const auto first = std::partition_point (stretches.begin(), stretches.end(),
                                             [&] (const auto& st) { return st.second + listenMargin <= s; });
    const auto ramp = (double) listenRamp;

    for (std::int32_t i = 0; i < count; ++i)
    {
        const auto p = s + i;
        double g = 0.0;
        for (auto it = first; it != stretches.end() && it->first - listenMargin <= p; ++it)
            if (it->second + listenMargin > p)
                g = std::max (g, (double) std::min ({ listenRamp, it->second + listenMargin - p,
                                                      p - (it->first - listenMargin) + 1 }) / ramp);
        const auto gain = (float) std::min (g, 1.0);
        for (std::int32_t c = 0; c < n; ++c)
            output[c][i] *= gain;
    }
}

void BleedMuteStage::muteTheMarks (std::int64_t s, std::int32_t count, float* const* output,
                                   std::int32_t n) const noexcept
{
    const auto& stretches = map->stretches;
    auto it = std::partition_point (stretches.begin(), stretches.end(), [&] (const auto& st) { return st.second <= s; });
    const auto end = s + count;

    for (auto q = s; q < end && it != stretches.end() && it->first < end; ++it)
    {
        const auto [a, b] = *it;
        const auto from = std::max (q, a), to = std::min (end, b);
        // Each fade is at most half the stretch: a 1-sample stretch is simply silenced, and a
        // 2-sample one gets 0.5 on both samples.
        const auto f = std::min ((b - a) / 2, fade);
        for (auto p = from; p < to; ++p)
        {
            const auto d = p - a;
            float gain = 0.0f;
            if (f > 0 && d < f)
                gain = (float) (0.5 + 0.5 * std::cos ((double) (d + 1) * pi / (double) (f + 1)));
            else if (f > 0 && b - 1 - p < f)
                gain = (float) (0.5 + 0.5 * std::cos ((double) (b - p) * pi / (double) (f + 1)));
            for (std::int32_t c = 0; c < n; ++c)
                output[c][p - s] *= gain;
        }
        if (to < b)
            break; // the block ends inside this stretch
        // Moving q past the part already done keeps an overlapping next stretch from scaling the
        // same samples twice.
        q = to;
    }
}
