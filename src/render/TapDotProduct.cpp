/*
 * Computes batches of float dot products between tap arrays and input arrays, picking at run time
 * between AVX-512, AVX2 with FMA and plain loops. The one kind gives each of batch frames its own
 * taps and input, the two kind runs the same taps against two inputs, and the across kind
 * multiplies a row-major block of taps against rows of inputs to give a grid of sums.
 * forThisProcessor packs one function of each kind, plus the across row width, into a
 * TapDotProduct. The vector functions carry per-function target attributes, so they build without
 * global instruction-set flags.
 */
#include "render/TapDotProduct.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    #include <immintrin.h>
    // Set only for GCC-compatible x86 builds; elsewhere only the portable functions exist.
    #define VELLORA_TAP_DOT_X86 1
#else
    #define VELLORA_TAP_DOT_X86 0
#endif

namespace
{
// Taken from TapDotProduct, so every variant uses the caller's granule and batch sizes.
constexpr std::int32_t granule = TapDotProduct::granule;
constexpr int batch = TapDotProduct::batch;

//==============================================================================
float dotPortable (const float* taps, const float* x, std::int32_t n) noexcept
{
    // n is read in whole granules, keeping granule separate running sums that are added only at
    // the end.
    float lanes[granule] {};
    for (std::int32_t k = 0; k < n; k += granule)
        for (std::int32_t j = 0; j < granule; ++j)
            lanes[j] += taps[k + j] * x[k + j];

    // The lanes are added in index order, so the same input always gives the same sum.
    float sum = 0.0f;
    for (float lane : lanes)
        sum += lane;
    return sum;
}

void onePortable (const float* const* taps, const float* const* x, std::int32_t n, float* sums) noexcept
{
    // Frame j pairs taps[j] with x[j]; sums receives batch results.
    for (int j = 0; j < batch; ++j)
        sums[j] = dotPortable (taps[j], x[j], n);
}

void twoPortable (const float* const* taps, const float* const* x0, const float* const* x1, std::int32_t n,
                  float* sums0, float* sums1) noexcept
{
    // Two separate passes over the same taps, one per input.
    onePortable (taps, x0, n, sums0);
    onePortable (taps, x1, n, sums1);
}

template <int lanes>
void acrossPortable (const float* taps, std::int32_t rows, const float* x0, const float* x1, float* s0, float* s1) noexcept
{
    // Taps hold across values per row and inputs hold lanes values per row; sum k*lanes + l is the
    // dot over rows of tap column k with input column l, so with 8 lanes s0[9] is the sum over r
    // of taps[r*across + 1] * x0[r*8 + 1].
    constexpr int across = TapDotProduct::across;
    float a[across][lanes] {}, b[across][lanes] {};
    for (std::int32_t r = 0; r < rows; ++r)
        for (int k = 0; k < across; ++k)
            for (int l = 0; l < lanes; ++l)
            {
                a[k][l] += taps[r * across + k] * x0[r * lanes + l];
                // x1 may be null, and then only s0 is written.
                if (x1 != nullptr)
                    b[k][l] += taps[r * across + k] * x1[r * lanes + l];
            }
    for (int k = 0; k < across; ++k)
        for (int l = 0; l < lanes; ++l)
        {
            s0[k * lanes + l] = a[k][l];
            if (x1 != nullptr)
                s1[k * lanes + l] = b[k][l];
        }
}

#if VELLORA_TAP_DOT_X86
//==============================================================================
// Each tap is broadcast to every lane and multiplied into a row of inputs
// that holds the same position of successive cycles: no adding up of lanes
// at the end, and rows read whole.

__attribute__ ((target ("avx2,fma"))) void acrossAvx2 (const float* taps, std::int32_t rows, const float* x0,
                                                       const float* x1, float* s0, float* s1) noexcept
{
    // Each row carries four taps, one per accumulator, so s0 receives 4 × 8 = 32 sums, tap k's
    // eight at s0[8k] onward.
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    if (x1 == nullptr)
    {
        // With no second input, the second set of loads and multiply-adds is skipped.
        for (std::int32_t r = 0; r < rows; ++r, taps += 4, x0 += 8)
        {
            const __m256 u = _mm256_loadu_ps (x0);
            a0 = _mm256_fmadd_ps (_mm256_broadcast_ss (taps), u, a0);
            a1 = _mm256_fmadd_ps (_mm256_broadcast_ss (taps + 1), u, a1);
            a2 = _mm256_fmadd_ps (_mm256_broadcast_ss (taps + 2), u, a2);
            a3 = _mm256_fmadd_ps (_mm256_broadcast_ss (taps + 3), u, a3);
        }
    }
    else
    {
        __m256 b0 = a0, b1 = a0, b2 = a0, b3 = a0;
        for (std::int32_t r = 0; r < rows; ++r, taps += 4, x0 += 8, x1 += 8)
        {
            // Each broadcast tap serves both inputs.
            const __m256 u = _mm256_loadu_ps (x0), v = _mm256_loadu_ps (x1);
            const __m256 t0 = _mm256_broadcast_ss (taps), t1 = _mm256_broadcast_ss (taps + 1);
            const __m256 t2 = _mm256_broadcast_ss (taps + 2), t3 = _mm256_broadcast_ss (taps + 3);
            a0 = _mm256_fmadd_ps (t0, u, a0);
            b0 = _mm256_fmadd_ps (t0, v, b0);
            a1 = _mm256_fmadd_ps (t1, u, a1);
            b1 = _mm256_fmadd_ps (t1, v, b1);
            a2 = _mm256_fmadd_ps (t2, u, a2);
            b2 = _mm256_fmadd_ps (t2, v, b2);
            a3 = _mm256_fmadd_ps (t3, u, a3);
            b3 = _mm256_fmadd_ps (t3, v, b3);
        }
        // s1 is written only on this branch, as in the portable version.
        _mm256_storeu_ps (s1, b0);
        _mm256_storeu_ps (s1 + 8, b1);
        _mm256_storeu_ps (s1 + 16, b2);
        _mm256_storeu_ps (s1 + 24, b3);
    }
    _mm256_storeu_ps (s0, a0);
    _mm256_storeu_ps (s0 + 8, a1);
    _mm256_storeu_ps (s0 + 16, a2);
    _mm256_storeu_ps (s0 + 24, a3);
}

//==============================================================================
// Eight running sums in flight (four frames, one or two channels, or two sums
// per frame), so that the multiply-adds do not wait for one another; the
// four frames' lanes are then added up together.

/** The lane sums of four 8-lane vectors, in one fixed order for each. */
__attribute__ ((target ("avx2"))) inline void storeSums (__m256 a, __m256 b, __m256 c, __m256 d, float* sums) noexcept
{
    // For 8-lane a: ab holds a0+a1, a2+a3, b0+b1, b2+b3 in its low half and the same for lanes 4
    // to 7 in its high half; abcd's low half holds the sums of lanes 0 to 3 of a, b, c and d, and
    // its high half those of lanes 4 to 7.
    const __m256 ab = _mm256_hadd_ps (a, b), cd = _mm256_hadd_ps (c, d);
    const __m256 abcd = _mm256_hadd_ps (ab, cd);
    // Adding the two halves leaves sums[0] to sums[3] as the full lane sums of a, b, c and d.
    _mm_storeu_ps (sums, _mm_add_ps (_mm256_castps256_ps128 (abcd), _mm256_extractf128_ps (abcd, 1)));
}

__attribute__ ((target ("avx2,fma"))) void oneAvx2 (const float* const* taps, const float* const* x, std::int32_t n,
                                                    float* sums) noexcept
{
    __m256 a[batch], b[batch];
    for (int j = 0; j < batch; ++j)
        a[j] = b[j] = _mm256_setzero_ps();
    // Each step takes 16 floats per frame, with a on the first eight and b on the second, giving
    // two independent chains per frame; n is read in whole steps of 16.
    for (std::int32_t k = 0; k < n; k += 16)
        for (int j = 0; j < batch; ++j)
        {
            a[j] = _mm256_fmadd_ps (_mm256_loadu_ps (taps[j] + k), _mm256_loadu_ps (x[j] + k), a[j]);
            b[j] = _mm256_fmadd_ps (_mm256_loadu_ps (taps[j] + k + 8), _mm256_loadu_ps (x[j] + k + 8), b[j]);
        }
    // Each frame's two chains are added before its lanes are summed.
    storeSums (_mm256_add_ps (a[0], b[0]), _mm256_add_ps (a[1], b[1]), _mm256_add_ps (a[2], b[2]),
               _mm256_add_ps (a[3], b[3]), sums);
}

__attribute__ ((target ("avx2,fma"))) void twoAvx2 (const float* const* taps, const float* const* x0,
                                                    const float* const* x1, std::int32_t n,
                                                    float* sums0, float* sums1) noexcept
{
    __m256 a[batch], b[batch];
    for (int j = 0; j < batch; ++j)
        a[j] = b[j] = _mm256_setzero_ps();
    // Here each step takes 8 floats, with one chain per frame and input sharing a single tap load.
    for (std::int32_t k = 0; k < n; k += 8)
        for (int j = 0; j < batch; ++j)
        {
            const __m256 t = _mm256_loadu_ps (taps[j] + k);
            a[j] = _mm256_fmadd_ps (t, _mm256_loadu_ps (x0[j] + k), a[j]);
            b[j] = _mm256_fmadd_ps (t, _mm256_loadu_ps (x1[j] + k), b[j]);
        }
    storeSums (a[0], a[1], a[2], a[3], sums0);
    storeSums (b[0], b[1], b[2], b[3], sums1);
}

//==============================================================================
// The compiler's own AVX-512 headers trip its uninitialised-value warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

/** The two 8-lane halves of a 16-lane vector added. */
__attribute__ ((target ("avx512f"))) inline __m256 halvesAdded (__m512 v) noexcept
{
    // The immediate 0x4e picks 128-bit blocks 2, 3, 0, 1, so the shuffle's low 256 bits are v's
    // upper half; the result's lane sum equals v's.
    return _mm256_add_ps (_mm512_castps512_ps256 (v), _mm512_castps512_ps256 (_mm512_shuffle_f32x4 (v, v, 0x4e)));
}

__attribute__ ((target ("avx512f"))) void oneAvx512 (const float* const* taps, const float* const* x, std::int32_t n,
                                                     float* sums) noexcept
{
    __m512 a[batch];
    for (int j = 0; j < batch; ++j)
        a[j] = _mm512_setzero_ps();
    // One 16-float multiply-add per frame per step; halvesAdded brings each to 8 lanes so
    // storeSums finishes as in the AVX2 path.
    for (std::int32_t k = 0; k < n; k += 16)
        for (int j = 0; j < batch; ++j)
            a[j] = _mm512_fmadd_ps (_mm512_loadu_ps (taps[j] + k), _mm512_loadu_ps (x[j] + k), a[j]);
    storeSums (halvesAdded (a[0]), halvesAdded (a[1]), halvesAdded (a[2]), halvesAdded (a[3]), sums);
}

__attribute__ ((target ("avx512f"))) void twoAvx512 (const float* const* taps, const float* const* x0,
                                                     const float* const* x1, std::int32_t n,
                                                     float* sums0, float* sums1) noexcept
{
    __m512 a[batch], b[batch];
    for (int j = 0; j < batch; ++j)
        a[j] = b[j] = _mm512_setzero_ps();
    for (std::int32_t k = 0; k < n; k += 16)
        for (int j = 0; j < batch; ++j)
        {
            // One tap load serves both inputs.
            const __m512 t = _mm512_loadu_ps (taps[j] + k);
            a[j] = _mm512_fmadd_ps (t, _mm512_loadu_ps (x0[j] + k), a[j]);
            b[j] = _mm512_fmadd_ps (t, _mm512_loadu_ps (x1[j] + k), b[j]);
        }
    storeSums (halvesAdded (a[0]), halvesAdded (a[1]), halvesAdded (a[2]), halvesAdded (a[3]), sums0);
    storeSums (halvesAdded (b[0]), halvesAdded (b[1]), halvesAdded (b[2]), halvesAdded (b[3]), sums1);
}
__attribute__ ((target ("avx512f"))) void acrossAvx512 (const float* taps, std::int32_t rows, const float* x0,
                                                        const float* x1, float* s0, float* s1) noexcept
{
    // Same layout as acrossAvx2 with 16 inputs per row, so s0 and s1 each take 4 × 16 = 64 sums.
    __m512 a0 = _mm512_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    if (x1 == nullptr)
    {
        for (std::int32_t r = 0; r < rows; ++r, taps += 4, x0 += 16)
        {
            const __m512 u = _mm512_loadu_ps (x0);
            a0 = _mm512_fmadd_ps (_mm512_set1_ps (taps[0]), u, a0);
            a1 = _mm512_fmadd_ps (_mm512_set1_ps (taps[1]), u, a1);
            a2 = _mm512_fmadd_ps (_mm512_set1_ps (taps[2]), u, a2);
            a3 = _mm512_fmadd_ps (_mm512_set1_ps (taps[3]), u, a3);
        }
    }
    else
    {
        __m512 b0 = a0, b1 = a0, b2 = a0, b3 = a0;
        for (std::int32_t r = 0; r < rows; ++r, taps += 4, x0 += 16, x1 += 16)
        {
            const __m512 u = _mm512_loadu_ps (x0), v = _mm512_loadu_ps (x1);
            const __m512 t0 = _mm512_set1_ps (taps[0]), t1 = _mm512_set1_ps (taps[1]);
            const __m512 t2 = _mm512_set1_ps (taps[2]), t3 = _mm512_set1_ps (taps[3]);
            a0 = _mm512_fmadd_ps (t0, u, a0);
            b0 = _mm512_fmadd_ps (t0, v, b0);
            a1 = _mm512_fmadd_ps (t1, u, a1);
            b1 = _mm512_fmadd_ps (t1, v, b1);
            a2 = _mm512_fmadd_ps (t2, u, a2);
            b2 = _mm512_fmadd_ps (t2, v, b2);
            a3 = _mm512_fmadd_ps (t3, u, a3);
            b3 = _mm512_fmadd_ps (t3, v, b3);
        }
        _mm512_storeu_ps (s1, b0);
        _mm512_storeu_ps (s1 + 16, b1);
        _mm512_storeu_ps (s1 + 32, b2);
        _mm512_storeu_ps (s1 + 48, b3);
    }
    _mm512_storeu_ps (s0, a0);
    _mm512_storeu_ps (s0 + 16, a1);
    _mm512_storeu_ps (s0 + 32, a2);
    _mm512_storeu_ps (s0 + 48, a3);
}
#pragma GCC diagnostic pop
#endif
} // namespace

TapDotProduct TapDotProduct::forThisProcessor() noexcept
{
#if VELLORA_TAP_DOT_X86
    // The processor is queried at run time; AVX-512F is tried first.
    if (__builtin_cpu_supports ("avx512f"))
        return { oneAvx512, twoAvx512, acrossAvx512, 16 };
    // The AVX2 functions use fused multiply-adds, so they need FMA as well.
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        return { oneAvx2, twoAvx2, acrossAvx2, 8 };
#endif
    // The last value is the row width and per-tap sum count the chosen across function uses: 16
    // for AVX-512 and 8 otherwise.
    return { onePortable, twoPortable, acrossPortable<8>, 8 };
}
