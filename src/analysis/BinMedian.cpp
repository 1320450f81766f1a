#include "analysis/BinMedian.h"

#include "analysis/VectorDispatch.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vellora
{
namespace
{
constexpr int lanes = 8; // bins worked on at once: two SSE registers or one AVX register

#if defined(__GNUC__)
// Floats the compiler works on as one: comparisons and selections lane by lane.
template <int width>
struct LanesOf;
template <>
struct LanesOf<4>
{
    typedef float type __attribute__ ((vector_size (16)));
};
template <>
struct LanesOf<8>
{
    typedef float type __attribute__ ((vector_size (32)));
};
#endif

/** Sorts medianRowsMost rows of `width` values lane by lane (the rows beyond
    `count` filled with infinity, so they sort last) and writes the value of
    rank count / 2: an odd-even transposition sort, all in registers.
*/
template <int width>
VELLORA_ALWAYS_INLINE void medianOfLanes (const float* const* rows, int count, std::int32_t at, float* out) noexcept
{
#if defined(__GNUC__)
    using Lanes = typename LanesOf<width>::type;
    Lanes v[medianRowsMost];
    for (int j = 0; j < medianRowsMost; ++j)
    {
        if (j < count)
            std::memcpy (&v[j], rows[j] + at, sizeof (Lanes));
        else
            for (int l = 0; l < width; ++l)
                v[j][l] = std::numeric_limits<float>::infinity();
    }

    for (int pass = 0; pass < medianRowsMost; ++pass)
        for (int j = pass % 2; j + 1 < medianRowsMost; j += 2)
        {
            const Lanes a = v[j], b = v[j + 1];
            const auto less = a < b;
            v[j] = less ? a : b;
            v[j + 1] = less ? b : a;
        }

    std::memcpy (out + at, &v[count / 2], sizeof (Lanes));
#else
    float v[medianRowsMost][width];
    for (int j = 0; j < medianRowsMost; ++j)
        for (int l = 0; l < width; ++l)
            v[j][l] = j < count ? rows[j][at + l] : std::numeric_limits<float>::infinity();

    for (int pass = 0; pass < medianRowsMost; ++pass)
        for (int j = pass % 2; j + 1 < medianRowsMost; j += 2)
            for (int l = 0; l < width; ++l)
            {
                const float a = v[j][l], b = v[j + 1][l];
                v[j][l] = a < b ? a : b;
                v[j + 1][l] = a < b ? b : a;
            }

    for (int l = 0; l < width; ++l)
        out[at + l] = v[count / 2][l];
#endif
}

template <int width>
VELLORA_ALWAYS_INLINE void medianBody (const float* const* rows, int count, std::int32_t whole, float* median) noexcept
{
    for (std::int32_t at = 0; at < whole; at += width)
        medianOfLanes<width> (rows, count, at, median);
}

void medianPlain (const float* const* rows, int count, std::int32_t whole, float* median) noexcept
{
    medianBody<4> (rows, count, whole, median);
}

#if VELLORA_VECTOR_DISPATCH
VELLORA_EXACT_TARGET ("avx2") void medianAvx2 (const float* const* rows, int count, std::int32_t whole,
                                               float* median) noexcept
{
    medianBody<8> (rows, count, whole, median);
}
#endif

using MedianRun = void (*) (const float* const*, int, std::int32_t, float*) noexcept;

const MedianRun runMedian = []
{
#if VELLORA_VECTOR_DISPATCH
    if (cpuHasAvx2())
        return MedianRun (&medianAvx2);
#endif
    return MedianRun (&medianPlain);
}();
} // namespace

void medianAcrossRows (const float* const* rows, int count, std::int32_t bins, float* median) noexcept
{
    count = std::clamp (count, 1, medianRowsMost);
    if (bins <= 0)
        return;
    const auto whole = bins - bins % lanes;
    runMedian (rows, count, whole, median);
    if (whole == bins)
        return;

    // The last few bins, through a copy padded to a full set of lanes.
    float tail[medianRowsMost][lanes] {};
    const float* tailRows[medianRowsMost] {};
    for (int j = 0; j < count; ++j)
    {
        std::copy (rows[j] + whole, rows[j] + bins, tail[j]);
        tailRows[j] = tail[j];
    }
    float out[lanes] {};
    medianOfLanes<lanes> (tailRows, count, 0, out);
    std::copy (out, out + (bins - whole), median + whole);
}

} // namespace vellora
