#include "analysis/TruePeakMeter.h"

#include "analysis/Sse2.h"
#include "analysis/VectorDispatch.h"

#include <cfloat>

#if VELLORA_VECTOR_DISPATCH
    #include <immintrin.h>
#endif

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double kaiserBeta = 8.0;
constexpr double kaiserHalfWidth = 16.0;
constexpr int besselTerms = 40;
constexpr int centreTap = 15;

/** The modified Bessel function I0 from its power series. */
double besselI0 (double x)
{
    double term = 1.0, sum = 1.0;
    for (int k = 1; k < besselTerms; ++k)
    {
        const double f = x / (2.0 * k);
        term *= f * f;
        sum += term;
    }
    return sum;
}

double kaiserWindow (double t)
{
    const double r = t / kaiserHalfWidth;
    if (std::abs (r) >= 1.0)
        return 0.0;
    return besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / besselI0 (kaiserBeta);
}

double sinc (double t)
{
    if (std::abs (t) < 1e-12)
        return 1.0;
    return std::sin (pi * t) / (pi * t);
}
} // namespace

TruePeakMeter::TruePeakMeter()
{
    // Row r interpolates at r/8 of a sample; row 0 stays zero: the sample itself
    // needs no interpolation.
    float table[oversampling][numTaps] {};
    for (int r = 1; r < oversampling; ++r)
    {
        const double h = r / static_cast<double> (oversampling);
        double row[numTaps];
        double sum = 0.0;
        for (int m = 0; m < numTaps; ++m)
        {
            const double t = (m - centreTap) - h;
            row[m] = sinc (t) * kaiserWindow (t);
            sum += row[m];
        }
        for (int m = 0; m < numTaps; ++m)
            table[r][m] = static_cast<float> (row[m] / sum);
    }

    for (int m = 0; m < numTaps; ++m)
        for (int j = 0; j < numPositions; ++j)
            tapMajor[m][j] = table[j % oversampling][m];
}

void TruePeakMeter::prepare (int channels)
{
    numRings = std::max (1, channels);
    rings.assign (static_cast<std::size_t> (numRings) * storedRingSize, 0.0f);
    chunkCandidates.assign (static_cast<std::size_t> (numRings), 0u);
    writePosition = 0;
    count = 0;
}

void TruePeakMeter::writeFlushZeros() noexcept
{
    for (int c = 0; c < numRings; ++c)
        write (c, 0.0f);
    ++writePosition;
}

void TruePeakMeter::writeChunk (const float* const* channelData, int channels, int offset, int length) noexcept
{
    // The slots of the chunk run from `first` and wrap at most once: the chunk goes
    // whole from `first` (reaching into the second copy where it wraps), and the
    // other copy of each sample lies 64 places after or before it.
    const auto first = slotOf (writePosition);
    const auto beforeWrap = std::min (static_cast<std::size_t> (length), static_cast<std::size_t> (ringSize) - first);
    for (int c = 0; c < channels; ++c)
    {
        const float* in = channelData[c] + offset;
        float* ring = ringOf (c);
        float* whole = ring + first;
        for (int i = 0; i < length; ++i)
            whole[i] = std::abs (in[i]) <= FLT_MAX ? in[i] : 0.0f;
        std::copy (whole, whole + beforeWrap, ring + first + ringSize);
        std::copy (whole + beforeWrap, whole + length, ring);
    }
    writePosition += length;
    count += length;
}

std::uint32_t TruePeakMeter::candidatesAt (const float* x, int length) noexcept
{
    std::uint32_t mask = 0;
    int k = 0;
#if VELLORA_HAS_SSE2
    const __m128 signMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 quietest = _mm_set1_ps (quietestPeak);
    for (; k + 4 <= length; k += 4)
    {
        const __m128 left = _mm_and_ps (_mm_loadu_ps (x + k), signMask);
        const __m128 here = _mm_and_ps (_mm_loadu_ps (x + k + 1), signMask);
        const __m128 right = _mm_and_ps (_mm_loadu_ps (x + k + 2), signMask);
        const __m128 isCandidate = _mm_and_ps (_mm_cmpge_ps (here, quietest),
                                               _mm_and_ps (_mm_cmple_ps (left, here), _mm_cmple_ps (right, here)));
        mask |= static_cast<std::uint32_t> (_mm_movemask_ps (isCandidate)) << k;
    }
#endif
    for (; k < length; ++k)
    {
        const float e = std::abs (x[k + 1]);
        if (! (e < quietestPeak || std::abs (x[k]) > e || std::abs (x[k + 2]) > e))
            mask |= 1u << k;
    }
    return mask;
}

bool TruePeakMeter::mayRiseBetween (const float* x, float e) noexcept
{
    // Magnitudes never round, so the largest can be gathered in any order.
    float b = std::abs (x[windowLength - 1]);
#if VELLORA_HAS_SSE2
    {
        const __m128 signMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        __m128 largest = _mm_setzero_ps();
        for (int k = 0; k + 4 <= windowLength; k += 4)
            largest = _mm_max_ps (largest, _mm_and_ps (_mm_loadu_ps (x + k), signMask));
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, largest);
        for (float v : lanes)
            b = std::max (b, v);
    }
#else
    for (int k = 0; k + 1 < windowLength; ++k)
        b = std::max (b, std::abs (x[k]));
#endif
    return ! (e < 0.5f * b);
}

float TruePeakMeter::peakAround (const float* x, float e) const noexcept
{
    return mayRiseBetween (x, e) ? interpolatedPeak (x, e) : e;
}

float TruePeakMeter::interpolatedPeak (const float* x, float e) const noexcept
{
    // Position j eighths lies at d - 1 + j/8: row j mod 8 over the 32 samples from
    // d - 16 when j < 8 (x[m]), from d - 15 when j > 8 (x[m + 1]). Every position is
    // summed in tap order, as one would sum it alone; they are only summed side by side.
    alignas (16) float sums[numPositions] = {};
#if VELLORA_HAS_SSE2
    {
        __m128 s0 = _mm_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        for (int m = 0; m < numTaps; ++m)
        {
            const float* coefficients = tapMajor[m];
            const __m128 early = _mm_set1_ps (x[m]), late = _mm_set1_ps (x[m + 1]);
            s0 = _mm_add_ps (s0, _mm_mul_ps (_mm_load_ps (coefficients), early));
            s1 = _mm_add_ps (s1, _mm_mul_ps (_mm_load_ps (coefficients + 4), early));
            s2 = _mm_add_ps (s2, _mm_mul_ps (_mm_load_ps (coefficients + 8), late));
            s3 = _mm_add_ps (s3, _mm_mul_ps (_mm_load_ps (coefficients + 12), late));
        }
        _mm_store_ps (sums, s0);
        _mm_store_ps (sums + 4, s1);
        _mm_store_ps (sums + 8, s2);
        _mm_store_ps (sums + 12, s3);
    }
#else
    for (int m = 0; m < numTaps; ++m)
    {
        const float* coefficients = tapMajor[m];
        const float early = x[m], late = x[m + 1];
        for (int j = 0; j < oversampling; ++j)
            sums[j] += coefficients[j] * early;
        for (int j = oversampling; j < numPositions; ++j)
            sums[j] += coefficients[j] * late;
    }
#endif
    return bestOf (sums, e);
}

float TruePeakMeter::bestOf (const float* sums, float e) noexcept
{
    // The coarse positions first, then the two neighbours of the best one.
    int best = oversampling;
    for (int j : { 2, 4, 6, 10, 12, 14 })
    {
        const float v = std::abs (sums[j]);
        if (v > e)
        {
            e = v;
            best = j;
        }
    }
    for (int j : { best - 1, best + 1 })
        if (j >= 1 && j < numPositions && j != oversampling)
            e = std::max (e, std::abs (sums[j]));
    return e;
}

#if VELLORA_VECTOR_DISPATCH
namespace
{
/** The 16 interpolated sums of two windows side by side, eight positions a lane
    group: each sum grows tap by tap exactly as in interpolatedPeak. */
VELLORA_EXACT_TARGET ("avx2")
void sumsOfTwoAvx2 (const float (*tapMajor)[16], const float* xa, const float* xb, float* sumsA, float* sumsB) noexcept
{
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, b0 = a0, b1 = a0;
    for (int m = 0; m < 32; ++m)
    {
        const __m256 early = _mm256_loadu_ps (tapMajor[m]), late = _mm256_loadu_ps (tapMajor[m] + 8);
        a0 = _mm256_add_ps (a0, _mm256_mul_ps (early, _mm256_set1_ps (xa[m])));
        a1 = _mm256_add_ps (a1, _mm256_mul_ps (late, _mm256_set1_ps (xa[m + 1])));
        b0 = _mm256_add_ps (b0, _mm256_mul_ps (early, _mm256_set1_ps (xb[m])));
        b1 = _mm256_add_ps (b1, _mm256_mul_ps (late, _mm256_set1_ps (xb[m + 1])));
    }
    _mm256_storeu_ps (sumsA, a0);
    _mm256_storeu_ps (sumsA + 8, a1);
    _mm256_storeu_ps (sumsB, b0);
    _mm256_storeu_ps (sumsB + 8, b1);
}
} // namespace
#endif

void TruePeakMeter::interpolateTwo (const float* xa, float ea, const float* xb, float eb, float& peakA,
                                    float& peakB) const noexcept
{
#if VELLORA_VECTOR_DISPATCH
    if (vellora::cpuHasAvx2())
    {
        static_assert (numTaps == 32 && numPositions == 16);
        float sumsA[numPositions], sumsB[numPositions];
        sumsOfTwoAvx2 (tapMajor, xa, xb, sumsA, sumsB);
        peakA = bestOf (sumsA, ea);
        peakB = bestOf (sumsB, eb);
        return;
    }
#endif
    peakA = interpolatedPeak (xa, ea);
    peakB = interpolatedPeak (xb, eb);
}
