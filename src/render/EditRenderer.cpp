#include "render/EditRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double quarterTurn = 1.5707963267948966; // pi / 2

/** The gain of the frame at `offset` samples into the section: its own gain,
    shaped by a quarter sine over the fade-in and the fade-out. The sines are
    taken at the middle of each sample so that the two halves of a crossfade
    are exactly complementary in power.
*/
float gainAt (const EditSection& section, std::int64_t offset) noexcept
{
    auto g = section.gain;
    if (offset < section.fadeIn)
        g *= (float) std::sin (((double) offset + 0.5) / (double) section.fadeIn * quarterTurn);
    if (offset >= section.length - section.fadeOut)
        g *= (float) std::sin (((double) (section.length - offset) - 0.5) / (double) section.fadeOut * quarterTurn);
    return g;
}

/** Adds scratch frames [from, to), each with its own faded gain, into the
    output frames that start `outStart` frames further on.
*/
void addFaded (const EditSection& section, std::int64_t firstOffset, std::int32_t from, std::int32_t to,
               float* const* output, std::int32_t outStart, const float* const* scratch,
               std::int32_t numChannels) noexcept
{
    for (auto k = from; k < to; ++k)
    {
        const auto g = gainAt (section, firstOffset + k);
        for (std::int32_t c = 0; c < numChannels; ++c)
            output[c][outStart + k] += g * scratch[c][k];
    }
}
} // namespace

void renderEdit (std::span<const EditSection> sections,
                 std::int64_t position,
                 std::int32_t numFrames,
                 float* const* output,
                 float* const* scratch,
                 std::int32_t numChannels,
                 BlockReader source)
{
    if (numFrames <= 0 || numChannels <= 0)
        return;

    for (std::int32_t c = 0; c < numChannels; ++c)
        std::memset (output[c], 0, sizeof (float) * (size_t) numFrames);

    const auto end = position + numFrames;

    // The first section starting after the block; two before it, a section
    // whose fade-out still overlaps the block's first frame may begin.
    const auto after = std::upper_bound (sections.begin(), sections.end(), position,
                                         [] (std::int64_t p, const EditSection& s) { return p < s.outputStart; });
    auto index = std::max<std::ptrdiff_t> (0, (after - sections.begin()) - 2);

    for (; index < (std::ptrdiff_t) sections.size() && sections[(size_t) index].outputStart < end; ++index)
    {
        const auto& section = sections[(size_t) index];
        const auto a = std::max (position, section.outputStart);
        const auto b = std::min (section.outputStart + section.length, end);
        if (a >= b)
            continue;

        const auto count = (std::int32_t) (b - a);
        const auto firstOffset = a - section.outputStart; // position inside the section of the first frame read
        source (section.sourceStart + firstOffset, count, scratch, numChannels);

        const auto outStart = (std::int32_t) (a - position);

        // Frames between the fade-in and the fade-out carry the plain gain and
        // take the fast path; the rest are shaped one by one.
        const auto toFrame = [&] (std::int64_t offset)
        { return (std::int32_t) std::clamp<std::int64_t> (offset - firstOffset, 0, count); };
        const auto plainFrom = toFrame (section.fadeIn);
        const auto plainTo = std::max (plainFrom, toFrame (section.length - section.fadeOut));

        addFaded (section, firstOffset, 0, plainFrom, output, outStart, scratch, numChannels);
        for (std::int32_t c = 0; c < numChannels; ++c)
        {
            auto* o = output[c] + outStart;
            const auto* s = scratch[c];
            const auto g = section.gain;
            for (auto k = plainFrom; k < plainTo; ++k)
                o[k] += g * s[k];
        }
        addFaded (section, firstOffset, plainTo, count, output, outStart, scratch, numChannels);
    }
}
