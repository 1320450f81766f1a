#include "render/TapDotProduct.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    #include <immintrin.h>
    #define VELLORA_TAP_DOT_X86 1
#else
    #define VELLORA_TAP_DOT_X86 0
#endif

namespace
{
constexpr std::int32_t granule = TapDotProduct::granule;
constexpr int batch = TapDotProduct::batch;

//==============================================================================
float dotPortable (const float* taps, const float* x, std::int32_t n) noexcept
{
    float lanes[granule] {};
    for (std::int32_t k = 0; k < n; k += granule)
        for (std::int32_t j = 0; j < granule; ++j)
            lanes[j] += taps[k + j] * x[k + j];

    float sum = 0.0f;
    for (float lane : lanes)
        sum += lane;
    return sum;
}

void onePortable (const float* const* taps, const float* const* x, std::int32_t n, float* sums) noexcept
{
    for (int j = 0; j < batch; ++j)
        sums[j] = dotPortable (taps[j], x[j], n);
}

void twoPortable (const float* const* taps, const float* const* x0, const float* const* x1, std::int32_t n,
                  float* sums0, float* sums1) noexcept
{
    onePortable (taps, x0, n, sums0);
    onePortable (taps, x1, n, sums1);
}

#if VELLORA_TAP_DOT_X86
//==============================================================================
// Eight running sums in flight (four frames, one or two channels, or two sums
// per frame), so that the multiply-adds do not wait for one another; the
// four frames' lanes are then added up together.

/** The lane sums of four 8-lane vectors, in one fixed order for each. */
__attribute__ ((target ("avx2"))) inline void storeSums (__m256 a, __m256 b, __m256 c, __m256 d, float* sums) noexcept
{
    const __m256 ab = _mm256_hadd_ps (a, b), cd = _mm256_hadd_ps (c, d);
    const __m256 abcd = _mm256_hadd_ps (ab, cd);
    _mm_storeu_ps (sums, _mm_add_ps (_mm256_castps256_ps128 (abcd), _mm256_extractf128_ps (abcd, 1)));
}

__attribute__ ((target ("avx2,fma"))) void oneAvx2 (const float* const* taps, const float* const* x, std::int32_t n,
                                                    float* sums) noexcept
{
    __m256 a[batch], b[batch];
    for (int j = 0; j < batch; ++j)
        a[j] = b[j] = _mm256_setzero_ps();
    for (std::int32_t k = 0; k < n; k += 16)
        for (int j = 0; j < batch; ++j)
        {
            a[j] = _mm256_fmadd_ps (_mm256_loadu_ps (taps[j] + k), _mm256_loadu_ps (x[j] + k), a[j]);
            b[j] = _mm256_fmadd_ps (_mm256_loadu_ps (taps[j] + k + 8), _mm256_loadu_ps (x[j] + k + 8), b[j]);
        }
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
    return _mm256_add_ps (_mm512_castps512_ps256 (v), _mm512_castps512_ps256 (_mm512_shuffle_f32x4 (v, v, 0x4e)));
}

__attribute__ ((target ("avx512f"))) void oneAvx512 (const float* const* taps, const float* const* x, std::int32_t n,
                                                     float* sums) noexcept
{
    __m512 a[batch];
    for (int j = 0; j < batch; ++j)
        a[j] = _mm512_setzero_ps();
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
            const __m512 t = _mm512_loadu_ps (taps[j] + k);
            a[j] = _mm512_fmadd_ps (t, _mm512_loadu_ps (x0[j] + k), a[j]);
            b[j] = _mm512_fmadd_ps (t, _mm512_loadu_ps (x1[j] + k), b[j]);
        }
    storeSums (halvesAdded (a[0]), halvesAdded (a[1]), halvesAdded (a[2]), halvesAdded (a[3]), sums0);
    storeSums (halvesAdded (b[0]), halvesAdded (b[1]), halvesAdded (b[2]), halvesAdded (b[3]), sums1);
}
#pragma GCC diagnostic pop
#endif
} // namespace

TapDotProduct TapDotProduct::forThisProcessor() noexcept
{
#if VELLORA_TAP_DOT_X86
    if (__builtin_cpu_supports ("avx512f"))
        return { oneAvx512, twoAvx512 };
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        return { oneAvx2, twoAvx2 };
#endif
    return { onePortable, twoPortable };
}
