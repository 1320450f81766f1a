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

/** Rounds one sample to whole steps without dither, in double precision.

    a = x * scale is exact, and so is a + 0.5 (with a's sign) in double
    precision: truncating that rounds a to the nearest step, halves away from
    zero. (In single precision the sum itself may round: 0.49999997 steps
    plus a half becomes 1.0 and would give one step instead of none.) Zeros
    stay as they are (with their sign); samples that are not finite become 0.
    Returns the sample; raises `clipped` when the step lay beyond the largest
    code.
*/
inline float roundToSteps (float x, double scale, double inverse, double largest, std::uint64_t& clipped) noexcept
{
    if (! isFiniteBits (x))
        return 0.0f;
    if (x == 0.0f)
        return x;
    const double a = (double) x * scale;
    const double r = a + std::copysign (0.5, a);
    const double limit = largest + 0.5;
    clipped += std::abs (r) >= largest + 1.0 ? 1u : 0u;
    const double q = (double) (std::int32_t) std::clamp (r, -limit, limit);
    return (float) (q * inverse);
}

#if VELLORA_HAS_SSE2
/** roundToSteps for two samples held as doubles; adds to `over` minus one per clipped sample. */
inline __m128i roundPairToSteps (__m128d x, __m128d scale, __m128d limit, __m128d clipAt, __m128i& over) noexcept
{
    const __m128d signBit = _mm_set1_pd (-0.0), half = _mm_set1_pd (0.5);
    const __m128d a = _mm_mul_pd (x, scale);
    const __m128d r = _mm_add_pd (a, _mm_or_pd (_mm_and_pd (a, signBit), half));
    const __m128d clippedLanes = _mm_cmpge_pd (_mm_andnot_pd (signBit, r), clipAt);
    // A clipped lane's mask is all ones: -1 as a 64-bit integer.
    over = _mm_add_epi64 (over, _mm_castpd_si128 (clippedLanes));
    const __m128d clamped = _mm_min_pd (_mm_max_pd (r, _mm_sub_pd (_mm_setzero_pd(), limit)), limit);
    return _mm_cvttpd_epi32 (clamped); // the two codes in the low half
}
#endif

/** roundToSteps over a whole channel, four samples at a time where SSE2 is there. */
void roundChannelToSteps (float* samples, std::int32_t n, double scale, double largest, std::uint64_t& clipped) noexcept
{
    const double inverse = 1.0 / scale;
    std::int32_t i = 0;
#if VELLORA_HAS_SSE2
    const __m128d vScale = _mm_set1_pd (scale);
    const __m128d limit = _mm_set1_pd (largest + 0.5), clipAt = _mm_set1_pd (largest + 1.0);
    // The codes and their steps are exact in single precision (at most 2^23).
    const __m128 vInverse = _mm_set1_ps ((float) inverse);
    const __m128 exponent = _mm_castsi128_ps (_mm_set1_epi32 ((int) exponentBits));
    const __m128 zero = _mm_setzero_ps();
    __m128i over = _mm_setzero_si128(); // minus the number of clipped samples, per 64-bit lane
    for (; i + 4 <= n; i += 4)
    {
        __m128 x = _mm_loadu_ps (samples + i);
        x = _mm_and_ps (x, _mm_cmpneq_ps (_mm_and_ps (x, exponent), exponent)); // not finite: 0
        const __m128i low = roundPairToSteps (_mm_cvtps_pd (x), vScale, limit, clipAt, over);
        const __m128i high = roundPairToSteps (_mm_cvtps_pd (_mm_movehl_ps (x, x)), vScale, limit, clipAt, over);
        const __m128 q = _mm_mul_ps (_mm_cvtepi32_ps (_mm_unpacklo_epi64 (low, high)), vInverse);
        const __m128 isZero = _mm_cmpeq_ps (x, zero);
        _mm_storeu_ps (samples + i, _mm_or_ps (_mm_and_ps (isZero, x), _mm_andnot_ps (isZero, q)));
    }
    alignas (16) std::int64_t lanes[2];
    _mm_store_si128 (reinterpret_cast<__m128i*> (lanes), over);
    clipped += (std::uint64_t) -(lanes[0] + lanes[1]);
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
        roundChannelToSteps (samples, numFrames, scale, scale - 1.0, clipped);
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
