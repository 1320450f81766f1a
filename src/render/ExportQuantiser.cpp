#include "render/ExportQuantiser.h"

#include "analysis/Sse2.h"
#include "render/RecordingReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
constexpr double steps16 = 32768.0;
constexpr double steps24 = 8388608.0;
constexpr double unitOfDraw = 1.0 / 4294967296.0; // 2^-32: a 32-bit draw as a fraction of one step

constexpr std::uint32_t exponentBits = 0x7f800000u; // all set: an infinity or a NaN

inline bool isFiniteBits (float x) noexcept
{
    return (std::bit_cast<std::uint32_t> (x) & exponentBits) != exponentBits;
}

/** Rounds one sample to whole steps without dither, in single precision.

    The scale is a power of two, so a = x * scale is exact, and below 2^23 so
    is a + 0.5 (with a's sign): truncating that rounds a to the nearest
    step, halves away from zero, exactly as rounding in double precision
    would. Zeros stay as they are (with their sign); samples that are not
    finite become 0. Returns the sample; raises `clipped` when the step
    lay beyond the largest code.
*/
inline float roundToSteps (float x, float scale, float inverse, float largest, std::uint64_t& clipped) noexcept
{
    if (! isFiniteBits (x))
        return 0.0f;
    if (x == 0.0f)
        return x;
    const float a = x * scale;
    const float r = a + std::copysign (0.5f, a);
    const float limit = largest + 0.5f;
    clipped += std::abs (r) >= largest + 1.0f ? 1u : 0u;
    const float q = (float) (std::int32_t) std::clamp (r, -limit, limit);
    return q * inverse;
}

/** roundToSteps over a whole channel, four samples at a time where SSE2 is there. */
void roundChannelToSteps (float* samples, std::int32_t n, float scale, float largest, std::uint64_t& clipped) noexcept
{
    const float inverse = 1.0f / scale;
    std::int32_t i = 0;
#if VELLORA_HAS_SSE2
    const __m128 vScale = _mm_set1_ps (scale), vInverse = _mm_set1_ps (inverse);
    const __m128 signBit = _mm_set1_ps (-0.0f), half = _mm_set1_ps (0.5f);
    const __m128 limit = _mm_set1_ps (largest + 0.5f), clipAt = _mm_set1_ps (largest + 1.0f);
    const __m128 exponent = _mm_castsi128_ps (_mm_set1_epi32 ((int) exponentBits));
    const __m128 zero = _mm_setzero_ps();
    __m128i over = _mm_setzero_si128(); // minus the number of clipped samples, per lane
    for (; i + 4 <= n; i += 4)
    {
        __m128 x = _mm_loadu_ps (samples + i);
        x = _mm_and_ps (x, _mm_cmpneq_ps (_mm_and_ps (x, exponent), exponent)); // not finite: 0
        const __m128 a = _mm_mul_ps (x, vScale);
        const __m128 r = _mm_add_ps (a, _mm_or_ps (_mm_and_ps (a, signBit), half));
        over = _mm_add_epi32 (over, _mm_castps_si128 (_mm_cmpge_ps (_mm_andnot_ps (signBit, r), clipAt)));
        const __m128 clamped = _mm_min_ps (_mm_max_ps (r, _mm_sub_ps (zero, limit)), limit);
        const __m128 q = _mm_mul_ps (_mm_cvtepi32_ps (_mm_cvttps_epi32 (clamped)), vInverse);
        const __m128 isZero = _mm_cmpeq_ps (x, zero);
        _mm_storeu_ps (samples + i, _mm_or_ps (_mm_and_ps (isZero, x), _mm_andnot_ps (isZero, q)));
    }
    alignas (16) std::int32_t lanes[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (lanes), over);
    clipped += (std::uint64_t) -((std::int64_t) lanes[0] + lanes[1] + lanes[2] + lanes[3]);
#endif
    for (; i < n; ++i)
        samples[i] = roundToSteps (samples[i], scale, inverse, largest, clipped);
}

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
        zeroNonFinite (samples, numFrames);
        return;
    }

    if (! dithered)
    {
        roundChannelToSteps (samples, numFrames, (float) scale, (float) (scale - 1.0), clipped);
        return;
    }

    const double largest = scale - 1.0;
    for (std::int32_t i = 0; i < numFrames; ++i)
    {
        const float x = samples[i];
        if (x == 0.0f)
            continue;
        if (! isFiniteBits (x))
        {
            samples[i] = 0.0f;
            continue;
        }

        double v = (double) x * scale;
        if (v != std::floor (v))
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
