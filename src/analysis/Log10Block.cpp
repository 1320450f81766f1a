/*
 * Takes base-10 logarithms of arrays of doubles by reading each value's exponent and mantissa from
 * its bit pattern, folding the mantissa into [sqrt(1/2), sqrt(2)) and summing an odd atanh series
 * for its natural log. log10Block runs a four-wide AVX2 loop when the processor reported AVX2 at
 * static initialization. The scalar log10One then handles what is left, or every value when there
 * is no AVX2.
 */
#include "analysis/Log10Block.h"

#include "analysis/Sse2.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#if VELLORA_HAS_SSE2 && (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    #include <immintrin.h>
    // Enabled only for GCC or Clang on x86, since the dispatch relies on __builtin_cpu_supports.
    #define VELLORA_LOG_AVX2 1
#else
    #define VELLORA_LOG_AVX2 0
#endif

namespace vellora
{
namespace
{
// x = m 2^e with m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh(s) with s = (m - 1) / (m + 1),
// |s| < 0.172, whose series up to s^17 leaves less than one part in 10^15.
constexpr double sqrt2 = 1.4142135623730951;
constexpr double ln2 = 0.6931471805599453;
constexpr double log10e = 0.4342944819032518;
constexpr double twoPow52 = 4503599627370496.0;
constexpr std::uint64_t mantissaMask = 0x000FFFFFFFFFFFFFull;
constexpr std::uint64_t unitExponent = 0x3FF0000000000000ull;
constexpr std::uint64_t twoPow52Bits = 0x4330000000000000ull;

double series (double z) noexcept
{
    return 1.0 + z * (1.0 / 3 + z * (1.0 / 5 + z * (1.0 / 7 + z * (1.0 / 9 + z * (1.0 / 11 + z * (1.0 / 13 + z * (1.0 / 15 + z * (1.0 / 17))))))));
}

double log10One (double x) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, 8);
    // The exponent field as a double, read through the bits of 2^52 + field.
    const std::uint64_t exponentBits = (bits >> 52) | twoPow52Bits;
    // Keeps the 52 fraction bits under a zero exponent, so m lies in [1, 2).
    const std::uint64_t mantissaBits = (bits & mantissaMask) | unitExponent;
    double exponentField, m;
    std::memcpy (&exponentField, &exponentBits, 8);
    std::memcpy (&m, &mantissaBits, 8);
    // Removing 2^52 and the bias of 1023 leaves the true exponent; for x = 8 the field is 1026, so
    // e = 3.
    double e = exponentField - (twoPow52 + 1023.0);
    // Folding keeps |s| small: for x = 3, e = 1 and m = 1.5 become m = 0.75 and e = 2.
    if (m > sqrt2)
    {
        m = m * 0.5;
        e = e + 1.0;
    }
    const double f = m - 1.0;
    // Written with f = m - 1, this is (m - 1) / (m + 1).
    const double s = f / (2.0 + f);
    return (e * ln2 + 2.0 * s * series (s * s)) * log10e;
}

#if VELLORA_LOG_AVX2
/** Four at a time, each with the operations of `log10One` in the same order. */
VELLORA_EXACT_TARGET ("avx2") int log10Avx2 (const double* values, double* out, int n) noexcept
{
    const __m256i mask = _mm256_set1_epi64x (static_cast<long long> (mantissaMask));
    const __m256i unit = _mm256_set1_epi64x (static_cast<long long> (unitExponent));
    const __m256i magic = _mm256_set1_epi64x (static_cast<long long> (twoPow52Bits));
    const __m256d bias = _mm256_set1_pd (twoPow52 + 1023.0);
    const __m256d one = _mm256_set1_pd (1.0), two = _mm256_set1_pd (2.0), half = _mm256_set1_pd (0.5);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m256i bits = _mm256_castpd_si256 (_mm256_loadu_pd (values + i));
        __m256d e = _mm256_sub_pd (_mm256_castsi256_pd (_mm256_or_si256 (_mm256_srli_epi64 (bits, 52), magic)), bias);
        __m256d m = _mm256_castsi256_pd (_mm256_or_si256 (_mm256_and_si256 (bits, mask), unit));
        const __m256d high = _mm256_cmp_pd (m, _mm256_set1_pd (sqrt2), _CMP_GT_OQ);
        m = _mm256_blendv_pd (m, _mm256_mul_pd (m, half), high);
        e = _mm256_blendv_pd (e, _mm256_add_pd (e, one), high);
        const __m256d f = _mm256_sub_pd (m, one);
        const __m256d s = _mm256_div_pd (f, _mm256_add_pd (two, f));
        const __m256d z = _mm256_mul_pd (s, s);
        __m256d p = _mm256_set1_pd (1.0 / 17);
        // Horner steps from 1/17 outward, the same order as series, so the lanes round as the
        // scalar path does.
        for (const double c : { 1.0 / 15, 1.0 / 13, 1.0 / 11, 1.0 / 9, 1.0 / 7, 1.0 / 5, 1.0 / 3, 1.0 })
            p = _mm256_add_pd (_mm256_set1_pd (c), _mm256_mul_pd (z, p));
        const __m256d lnx = _mm256_add_pd (_mm256_mul_pd (e, _mm256_set1_pd (ln2)), _mm256_mul_pd (_mm256_mul_pd (two, s), p));
        _mm256_storeu_pd (out + i, _mm256_mul_pd (lnx, _mm256_set1_pd (log10e)));
    }
    // Returns how many values were done, a multiple of 4; the rest go to the scalar loop.
    return i;
}

const bool hasAvx2 = [] { __builtin_cpu_init(); return __builtin_cpu_supports ("avx2") != 0; }();
#endif
} // namespace

void log10Block (const double* values, double* out, int n) noexcept
{
    int i = 0;
#if VELLORA_LOG_AVX2
    if (hasAvx2)
        i = log10Avx2 (values, out, n);
#endif
    // Resumes where the AVX2 loop stopped, or starts at 0 without it.
    for (; i < n; ++i)
        out[i] = log10One (values[i]);
}

} // namespace vellora
