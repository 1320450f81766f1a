#include "analysis/Fft.h"

#include "analysis/Sse2.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if VELLORA_HAS_SSE2 && (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    #include <immintrin.h>
    #define VELLORA_FFT_AVX 1
#else
    #define VELLORA_FFT_AVX 0
#endif

namespace
{
//==============================================================================
// Each stage of the transform multiplies by twiddles that come from a running
// product of the stage's step twiddle, rounded to float at every step. That
// sequence depends only on the stage's length, so it is worked out once here,
// with exactly the same float operations, and the stages read it from a table:
// every output is bit for bit what the running product gives, and the butterflies
// of a stage no longer wait on each other, so they can run several at a time.

constexpr std::size_t tabledHalfLog2 = 14;                    // stages of up to 32768 points
constexpr std::size_t tabledTwiddles = std::size_t (2) << tabledHalfLog2;

/** Twiddle k of the stage whose butterflies span `half`, at index half + k (so
    that vector loads stay aligned), each stored twice over for two butterflies
    side by side: (re, re) and (-im, im). */
struct TwiddleTable
{
    alignas (32) float real[2 * tabledTwiddles];
    alignas (32) float imag[2 * tabledTwiddles];

    // The swaps that put n values in bit-reversed order, n = 2^m up to the table's
    // size: pairs (i, j) with i < j, those of size 2^m from swapStart[m] on.
    static constexpr std::size_t largestLog2 = tabledHalfLog2 + 1;
    std::uint16_t swaps[2 * tabledTwiddles];
    std::uint32_t swapStart[largestLog2 + 2];
};

TwiddleTable makeTwiddleTable()
{
    static constexpr double minusTwoPi = -6.283185307179586;
    TwiddleTable t {};
    std::size_t pairs = 0;
    for (std::size_t m = 0; m <= TwiddleTable::largestLog2; ++m)
    {
        t.swapStart[m] = static_cast<std::uint32_t> (pairs);
        for (std::size_t i = 1; i < (std::size_t (1) << m); ++i)
        {
            std::size_t j = 0;
            for (std::size_t b = 0; b < m; ++b)
                j |= ((i >> b) & 1) << (m - 1 - b);
            if (i < j)
            {
                t.swaps[2 * pairs] = static_cast<std::uint16_t> (i);
                t.swaps[2 * pairs + 1] = static_cast<std::uint16_t> (j);
                ++pairs;
            }
        }
    }
    t.swapStart[TwiddleTable::largestLog2 + 1] = static_cast<std::uint32_t> (pairs);
    for (std::size_t half = 1; half <= (std::size_t (1) << tabledHalfLog2); half <<= 1)
    {
        const double a = minusTwoPi / static_cast<double> (2 * half);
        const float stepRe = static_cast<float> (std::cos (a));
        const float stepIm = static_cast<float> (std::sin (a));
        float wRe = 1.0f, wIm = 0.0f;
        for (std::size_t k = 0; k < half; ++k)
        {
            const auto at = 2 * (half + k);
            t.real[at] = t.real[at + 1] = wRe;
            t.imag[at] = -wIm;
            t.imag[at + 1] = wIm;
            const float nextRe = wRe * stepRe - wIm * stepIm;
            wIm = wRe * stepIm + wIm * stepRe;
            wRe = nextRe;
        }
    }
    return t;
}

const TwiddleTable& twiddles()
{
    static const TwiddleTable table = makeTwiddleTable(); // static storage: nothing is allocated
    return table;
}

// Made while the program loads, so that no transform waits for it later.
[[maybe_unused]] const TwiddleTable& loadedTwiddles = twiddles();

/** A stage whose twiddles are not in the table, with the running product
    itself, in the precision of Sample (float or double). */
template <typename Sample>
void runningProductStage (Sample* x, std::size_t n, std::size_t half) noexcept
{
    static constexpr double minusTwoPi = -6.283185307179586;
    const double a = minusTwoPi / static_cast<double> (2 * half);
    const Sample stepRe = static_cast<Sample> (std::cos (a));
    const Sample stepIm = static_cast<Sample> (std::sin (a));

    for (std::size_t s = 0; s < n; s += 2 * half)
    {
        Sample wRe = 1, wIm = 0;
        for (std::size_t k = 0; k < half; ++k)
        {
            Sample* top = x + 2 * (s + k);
            Sample* bottom = x + 2 * (s + k + half);
            const Sample vRe = bottom[0] * wRe - bottom[1] * wIm;
            const Sample vIm = bottom[0] * wIm + bottom[1] * wRe;
            const Sample uRe = top[0], uIm = top[1];
            top[0] = uRe + vRe;
            top[1] = uIm + vIm;
            bottom[0] = uRe - vRe;
            bottom[1] = uIm - vIm;

            const Sample nextRe = wRe * stepRe - wIm * stepIm;
            wIm = wRe * stepIm + wIm * stepRe;
            wRe = nextRe;
        }
    }
}

/** Puts the values in bit-reversed order, the reversed index kept as a counter
    that adds from the top bit downwards. */
template <typename Value>
void bitReverseByCounter (std::vector<Value>& data) noexcept
{
    const std::size_t n = data.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }
}

/** A stage with tabled twiddles, one butterfly at a time. */
void scalarStage (float* x, std::size_t n, std::size_t half, const float* wr, const float* wi) noexcept
{
    for (std::size_t s = 0; s < n; s += 2 * half)
        for (std::size_t k = 0; k < half; ++k)
        {
            float* top = x + 2 * (s + k);
            float* bottom = top + 2 * half;
            const float wRe = wr[2 * k], wIm = wi[2 * k + 1];
            const float vRe = bottom[0] * wRe - bottom[1] * wIm;
            const float vIm = bottom[0] * wIm + bottom[1] * wRe;
            const float uRe = top[0], uIm = top[1];
            top[0] = uRe + vRe;
            top[1] = uIm + vIm;
            bottom[0] = uRe - vRe;
            bottom[1] = uIm - vIm;
        }
}

#if VELLORA_HAS_SSE2
/** Two butterflies at a time: v = b w as (br wr + bi (-wi), bi wr + br wi), which
    rounds exactly as br wr - bi wi and br wi + bi wr do. half must be even. */
void sseStage (float* x, std::size_t n, std::size_t half, const float* wr, const float* wi) noexcept
{
    for (std::size_t s = 0; s < n; s += 2 * half)
        for (std::size_t k = 0; k < half; k += 2)
        {
            float* top = x + 2 * (s + k);
            float* bottom = top + 2 * half;
            const __m128 u = _mm_loadu_ps (top);
            const __m128 b = _mm_loadu_ps (bottom);
            const __m128 swapped = _mm_shuffle_ps (b, b, _MM_SHUFFLE (2, 3, 0, 1));
            const __m128 v = _mm_add_ps (_mm_mul_ps (b, _mm_load_ps (wr + 2 * k)),
                                         _mm_mul_ps (swapped, _mm_load_ps (wi + 2 * k)));
            _mm_storeu_ps (top, _mm_add_ps (u, v));
            _mm_storeu_ps (bottom, _mm_sub_ps (u, v));
        }
}

/** The first stage (butterflies of neighbours, twiddle 1), two at a time. n must be
    a multiple of 4. */
void sseFirstStage (float* x, std::size_t n, const float* wr, const float* wi) noexcept
{
    const __m128 wRe = _mm_set1_ps (wr[0]);
    const __m128 wIm = _mm_setr_ps (wi[0], wi[1], wi[0], wi[1]);
    for (std::size_t s = 0; s < n; s += 4)
    {
        float* p = x + 2 * s;
        const __m128 a = _mm_loadu_ps (p);     // x0, x1
        const __m128 c = _mm_loadu_ps (p + 4); // x2, x3
        const __m128 u = _mm_movelh_ps (a, c); // x0, x2
        const __m128 b = _mm_movehl_ps (c, a); // x1, x3
        const __m128 swapped = _mm_shuffle_ps (b, b, _MM_SHUFFLE (2, 3, 0, 1));
        const __m128 v = _mm_add_ps (_mm_mul_ps (b, wRe), _mm_mul_ps (swapped, wIm));
        const __m128 top = _mm_add_ps (u, v), bottom = _mm_sub_ps (u, v);
        _mm_storeu_ps (p, _mm_movelh_ps (top, bottom));
        _mm_storeu_ps (p + 4, _mm_movehl_ps (bottom, top));
    }
}
#endif

#if VELLORA_FFT_AVX
/** Four butterflies at a time, the same arithmetic as `sseStage`. half must be a
    multiple of 4. */
VELLORA_EXACT_TARGET ("avx") void avxStage (float* x, std::size_t n, std::size_t half, const float* wr,
                                                const float* wi) noexcept
{
    for (std::size_t s = 0; s < n; s += 2 * half)
        for (std::size_t k = 0; k < half; k += 4)
        {
            float* top = x + 2 * (s + k);
            float* bottom = top + 2 * half;
            const __m256 u = _mm256_loadu_ps (top);
            const __m256 b = _mm256_loadu_ps (bottom);
            const __m256 swapped = _mm256_permute_ps (b, 0xB1);
            const __m256 v = _mm256_add_ps (_mm256_mul_ps (b, _mm256_load_ps (wr + 2 * k)),
                                            _mm256_mul_ps (swapped, _mm256_load_ps (wi + 2 * k)));
            _mm256_storeu_ps (top, _mm256_add_ps (u, v));
            _mm256_storeu_ps (bottom, _mm256_sub_ps (u, v));
        }
}

/** Eight butterflies at a time, the same arithmetic again. half must be a multiple of 8. */
VELLORA_EXACT_TARGET ("avx512f") void avx512Stage (float* x, std::size_t n, std::size_t half, const float* wr,
                                                      const float* wi) noexcept
{
    for (std::size_t s = 0; s < n; s += 2 * half)
        for (std::size_t k = 0; k < half; k += 8)
        {
            float* top = x + 2 * (s + k);
            float* bottom = top + 2 * half;
            const __m512 u = _mm512_loadu_ps (top);
            const __m512 b = _mm512_loadu_ps (bottom);
            const __m512 swapped = _mm512_shuffle_ps (b, b, 0xB1);
            const __m512 v = _mm512_add_ps (_mm512_mul_ps (b, _mm512_loadu_ps (wr + 2 * k)),
                                            _mm512_mul_ps (swapped, _mm512_loadu_ps (wi + 2 * k)));
            _mm512_storeu_ps (top, _mm512_add_ps (u, v));
            _mm512_storeu_ps (bottom, _mm512_sub_ps (u, v));
        }
}

const bool hasAvx = [] { __builtin_cpu_init(); return __builtin_cpu_supports ("avx") != 0; }();
const bool hasAvx512 = [] { __builtin_cpu_init(); return __builtin_cpu_supports ("avx512f") != 0; }();
#endif
} // namespace

void fft (std::vector<std::complex<float>>& data) noexcept
{
    const std::size_t n = data.size();
    if (n < 2)
        return;

    const auto& table = twiddles();

    // Bit-reversed order: each value moves as one 64-bit word, by a list of
    // swaps made while the program loads.
    if (n <= tabledTwiddles)
    {
        std::size_t m = 0;
        while ((std::size_t (1) << m) < n)
            ++m;
        auto* bytes = reinterpret_cast<unsigned char*> (data.data());
        const std::uint16_t* pair = table.swaps + 2 * table.swapStart[m];
        const std::uint16_t* end = table.swaps + 2 * table.swapStart[m + 1];
        for (; pair != end; pair += 2)
        {
            std::uint64_t a, b;
            std::memcpy (&a, bytes + 8 * std::size_t (pair[0]), 8);
            std::memcpy (&b, bytes + 8 * std::size_t (pair[1]), 8);
            std::memcpy (bytes + 8 * std::size_t (pair[0]), &b, 8);
            std::memcpy (bytes + 8 * std::size_t (pair[1]), &a, 8);
        }
    }
    else
    {
        bitReverseByCounter (data);
    }

    float* x = reinterpret_cast<float*> (data.data());
    for (std::size_t half = 1; half < n; half <<= 1)
    {
        if (half > (std::size_t (1) << tabledHalfLog2))
        {
            runningProductStage (x, n, half);
            continue;
        }
        const float* wr = table.real + 2 * half;
        const float* wi = table.imag + 2 * half;
#if VELLORA_FFT_AVX
        if (hasAvx512 && half >= 8)
        {
            avx512Stage (x, n, half, wr, wi);
            continue;
        }
        if (hasAvx && half >= 4)
        {
            avxStage (x, n, half, wr, wi);
            continue;
        }
#endif
#if VELLORA_HAS_SSE2
        if (half >= 2)
        {
            sseStage (x, n, half, wr, wi);
            continue;
        }
        if (n >= 4)
        {
            sseFirstStage (x, n, wr, wi);
            continue;
        }
#endif
        scalarStage (x, n, half, wr, wi);
    }
}

void fftDouble (std::vector<std::complex<double>>& data) noexcept
{
    const std::size_t n = data.size();
    if (n < 2)
        return;

    bitReverseByCounter (data);
    double* x = reinterpret_cast<double*> (data.data());
    for (std::size_t half = 1; half < n; half <<= 1)
        runningProductStage (x, n, half);
}
