/*
 * Stores the energy vectors of pause frames band by band, with each band's values for every pause
 * frame side by side, so comparing one frame against a run of pause frames walks contiguous
 * memory. Frames must be added in increasing order. A search uses only those already added, split
 * into the ranges before and after the frame and clear of it by `apart`. The dot products come
 * from one inline body, compiled for AVX2 when the processor has it and plain otherwise. The best
 * few are kept by insertion into a short sorted list.
 */
#include "analysis/PauseFrameSearch.h"

#include "analysis/VectorDispatch.h"

#include <algorithm>

namespace vellora
{
namespace
{
/** The dot products of `mine` with `count` frames' energies, kept band after
    band `stride` values apart: summed band by band in order, as a plain loop
    over one frame's bands would.
*/
VELLORA_ALWAYS_INLINE void dotProducts (const float* energies, std::size_t stride, const float* mine, std::size_t count,
                                        float* out) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = 0.0f;
    // Bands on the outside and frames on the inside, so the inner loop runs over consecutive
    // memory.
    for (int b = 0; b < PauseFrameSearch::bands; ++b)
    {
        const float m = mine[b];
        const float* row = energies + (std::size_t) b * stride;
        for (std::size_t i = 0; i < count; ++i)
            out[i] += m * row[i];
    }
}

void dotProductsPlain (const float* energies, std::size_t stride, const float* mine, std::size_t count,
                       float* out) noexcept
{
    dotProducts (energies, stride, mine, count, out);
}

#if VELLORA_VECTOR_DISPATCH
// The same body, compiled for AVX2 so the inner loop can use wider vectors.
VELLORA_EXACT_TARGET ("avx2") void dotProductsAvx2 (const float* energies, std::size_t stride, const float* mine,
                                                    std::size_t count, float* out) noexcept
{
    dotProducts (energies, stride, mine, count, out);
}
#endif

using DotProducts = void (*) (const float*, std::size_t, const float*, std::size_t, float*) noexcept;

// Chosen once, when the program's statics are initialised.
const DotProducts runDotProducts = []
{
#if VELLORA_VECTOR_DISPATCH
    if (cpuHasAvx2())
        return DotProducts (&dotProductsAvx2);
#endif
    return DotProducts (&dotProductsPlain);
}();
} // namespace

PauseFrameSearch::PauseFrameSearch (const std::vector<bool>& pause)
{
    // Built in frame order, so pauseFrames is ascending, which the binary searches rely on.
    for (std::size_t f = 0; f < pause.size(); ++f)
        if (pause[f])
            pauseFrames.push_back ((std::int64_t) f);
    energies.assign (pauseFrames.size() * bands, 0.0f);
    // Scratch space for one range's products, sized for every pause frame.
    products.assign (pauseFrames.size(), 0.0f);
}

void PauseFrameSearch::add (std::int64_t frame, const std::array<float, bands>& energy) noexcept
{
    // Only the next expected pause frame is taken. Non-pause or out-of-order frames are ignored,
    // and kept counts those stored.
    if (kept >= pauseFrames.size() || pauseFrames[kept] != frame)
        return;
    for (int b = 0; b < bands; ++b)
        energies[(std::size_t) b * pauseFrames.size() + kept] = energy[(std::size_t) b];
    ++kept;
}

int PauseFrameSearch::findMostAlike (std::int64_t frame, const std::array<float, bands>& energy, std::int64_t from,
                                     std::int64_t to, std::int64_t apart,
                                     std::array<std::int64_t, mostAlike>& alike) noexcept
{
    const auto begin = pauseFrames.begin(), end = pauseFrames.begin() + (std::ptrdiff_t) kept;
    // The position of the first added pause frame at or after g, so [indexOf(a), indexOf(b + 1))
    // holds those in [a, b].
    const auto indexOf = [&] (std::int64_t g) { return (std::size_t) (std::lower_bound (begin, end, g) - begin); };

    // The candidates: [from, frame - apart] and [frame + apart, to].
    const auto lowEnd = std::min (to, frame - apart);
    // Starting at least at lowEnd + 1 keeps the two ranges from overlapping. E.g. frame 100, apart
    // 47, from 0 and to 200 give [0, 53] and [147, 200].
    const auto highStart = std::max ({ from, frame + apart, lowEnd + 1 });
    const std::size_t ranges[2][2] = { { indexOf (from), indexOf (lowEnd + 1) }, { indexOf (highStart), indexOf (to + 1) } };

    int found = 0;
    std::array<float, mostAlike> similarity {};
    for (const auto& range : ranges)
    {
        if (range[1] <= range[0])
            continue;
        const auto count = range[1] - range[0];
        // Offsetting by range[0] moves into every band row at once, because the stride is the full
        // pause-frame count.
        runDotProducts (energies.data() + range[0], pauseFrames.size(), energy.data(), count, products.data());
        for (std::size_t i = 0; i < count; ++i)
        {
            const float dot = products[i];
            // When the list is full, a product no greater than the worst kept one is dropped, so
            // ties keep the earlier frame.
            if (found == mostAlike && ! (dot > similarity[mostAlike - 1]))
                continue;
            // If the list is full, the worst slot is reused, and the insertion below keeps
            // similarity in descending order.
            auto at = found < mostAlike ? found++ : mostAlike - 1;
            while (at > 0 && dot > similarity[(std::size_t) at - 1])
            {
                similarity[(std::size_t) at] = similarity[(std::size_t) at - 1];
                alike[(std::size_t) at] = alike[(std::size_t) at - 1];
                --at;
            }
            similarity[(std::size_t) at] = dot;
            alike[(std::size_t) at] = pauseFrames[range[0] + i];
        }
    }
    // Returns at most mostAlike, with alike[0] the most similar frame.
    return found;
}

} // namespace vellora
