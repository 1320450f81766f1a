#include "analysis/RealFft.h"

#include "analysis/Sse2.h"
#include "analysis/VectorDispatch.h"

#include <cmath>
#include <vector>

namespace vellora
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

/** The butterflies of a complex transform of m values whose input sits in
    bit-reversed order, as separate real and imaginary arrays: the first two
    stages as one pass of four-point transforms (their twiddles are 1 and -i,
    which need no multiplication), then one stage per doubling with the
    twiddles of the table. Each stage's inner loop runs over neighbouring
    values, so it vectorises.
*/
VELLORA_ALWAYS_INLINE void butterflies (float* __restrict re, float* __restrict im, const float* __restrict twRe,
                                        const float* __restrict twIm, std::size_t m) noexcept
{
    if (m == 2)
    {
        const float r0 = re[0], i0 = im[0];
        re[0] = r0 + re[1];
        im[0] = i0 + im[1];
        re[1] = r0 - re[1];
        im[1] = i0 - im[1];
        return;
    }

    for (std::size_t s = 0; s < m; s += 4)
    {
        const float a0r = re[s] + re[s + 1], a0i = im[s] + im[s + 1];
        const float a1r = re[s] - re[s + 1], a1i = im[s] - im[s + 1];
        const float a2r = re[s + 2] + re[s + 3], a2i = im[s + 2] + im[s + 3];
        const float a3r = re[s + 2] - re[s + 3], a3i = im[s + 2] - im[s + 3];
        re[s] = a0r + a2r;
        im[s] = a0i + a2i;
        re[s + 2] = a0r - a2r;
        im[s + 2] = a0i - a2i;
        // a3 times -i
        re[s + 1] = a1r + a3i;
        im[s + 1] = a1i - a3r;
        re[s + 3] = a1r - a3i;
        im[s + 3] = a1i + a3r;
    }

    for (std::size_t h = 4; h < m; h <<= 1)
    {
        const float* __restrict wr = twRe + h;
        const float* __restrict wi = twIm + h;
        for (std::size_t s = 0; s < m; s += 2 * h)
        {
            float* __restrict ar = re + s;
            float* __restrict ai = im + s;
            float* __restrict br = re + s + h;
            float* __restrict bi = im + s + h;
            for (std::size_t k = 0; k < h; ++k)
            {
                const float tr = br[k] * wr[k] - bi[k] * wi[k];
                const float ti = br[k] * wi[k] + bi[k] * wr[k];
                br[k] = ar[k] - tr;
                bi[k] = ai[k] - ti;
                ar[k] = ar[k] + tr;
                ai[k] = ai[k] + ti;
            }
        }
    }
}

void butterfliesPlain (float* re, float* im, const float* twRe, const float* twIm, std::size_t m) noexcept
{
    butterflies (re, im, twRe, twIm, m);
}

#if VELLORA_VECTOR_DISPATCH
VELLORA_EXACT_TARGET ("avx2") void butterfliesAvx2 (float* re, float* im, const float* twRe, const float* twIm,
                                                    std::size_t m) noexcept
{
    butterflies (re, im, twRe, twIm, m);
}
#endif

using Butterflies = void (*) (float*, float*, const float*, const float*, std::size_t) noexcept;

const Butterflies runButterflies = []
{
#if VELLORA_VECTOR_DISPATCH
    if (cpuHasAvx2())
        return Butterflies (&butterfliesAvx2);
#endif
    return Butterflies (&butterfliesPlain);
}();
} // namespace

//==============================================================================
struct RealFft::Tables
{
    std::vector<std::int32_t> reversed; // position of value j after the bit reversal of m = N/2 values
    std::vector<float> stageRe, stageIm; // twiddle k of the stage of half-length h at index h + k
    std::vector<float> cosines, sines;   // e^(-2 pi i k / N) for k = 0 .. N/2
    std::vector<float> workRe, workIm;   // the complex transform of N/2 values
};

RealFft::RealFft (std::int32_t n) : size (n), half (n / 2), tables (std::make_unique<Tables>())
{
    const auto m = (std::size_t) half;
    auto& t = *tables;

    t.reversed.resize (m);
    int bits = 0;
    while ((std::size_t (1) << bits) < m)
        ++bits;
    for (std::size_t j = 0; j < m; ++j)
    {
        std::size_t r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((j >> b) & 1) << (bits - 1 - b);
        t.reversed[j] = (std::int32_t) r;
    }

    t.stageRe.assign (m, 0.0f);
    t.stageIm.assign (m, 0.0f);
    for (std::size_t h = 1; h < m; h <<= 1)
        for (std::size_t k = 0; k < h; ++k)
        {
            const double a = -twoPi * (double) k / (double) (2 * h);
            t.stageRe[h + k] = (float) std::cos (a);
            t.stageIm[h + k] = (float) std::sin (a);
        }

    t.cosines.resize (m + 1);
    t.sines.resize (m + 1);
    for (std::size_t k = 0; k <= m; ++k)
    {
        const double a = -twoPi * (double) k / (double) n;
        t.cosines[k] = (float) std::cos (a);
        t.sines[k] = (float) std::sin (a);
    }

    t.workRe.assign (m, 0.0f);
    t.workIm.assign (m, 0.0f);
}

RealFft::~RealFft() = default;

void RealFft::transformHalf() noexcept
{
    auto& t = *tables;
    runButterflies (t.workRe.data(), t.workIm.data(), t.stageRe.data(), t.stageIm.data(), (std::size_t) half);
}

void RealFft::forward (const float* input, float* re, float* im) noexcept
{
    auto& t = *tables;
    const auto* reversed = t.reversed.data();
    for (std::int32_t j = 0; j < half; ++j)
    {
        t.workRe[(std::size_t) reversed[j]] = input[2 * j];
        t.workIm[(std::size_t) reversed[j]] = input[2 * j + 1];
    }
    finishForward (re, im);
}

void RealFft::forwardWindowed (const float* input, const float* window, float* re, float* im) noexcept
{
    auto& t = *tables;
    const auto* reversed = t.reversed.data();
    for (std::int32_t j = 0; j < half; ++j)
    {
        t.workRe[(std::size_t) reversed[j]] = input[2 * j] * window[2 * j];
        t.workIm[(std::size_t) reversed[j]] = input[2 * j + 1] * window[2 * j + 1];
    }
    finishForward (re, im);
}

void RealFft::finishForward (float* re, float* im) noexcept
{
    transformHalf();

    // The transform of the even samples plus i times that of the odd ones:
    // split them by symmetry and join them with the twiddles of N.
    auto& t = *tables;
    const float* __restrict zr = t.workRe.data();
    const float* __restrict zi = t.workIm.data();
    const float* __restrict c = t.cosines.data();
    const float* __restrict s = t.sines.data();
    float* __restrict outRe = re;
    float* __restrict outIm = im;
    outRe[0] = zr[0] + zi[0];
    outIm[0] = 0.0f;
    outRe[half] = zr[0] - zi[0];
    outIm[half] = 0.0f;
    for (std::int32_t k = 1; k < half; ++k)
    {
        const auto j = half - k;
        const float er = 0.5f * (zr[k] + zr[j]);
        const float ei = 0.5f * (zi[k] - zi[j]);
        const float odr = 0.5f * (zi[k] + zi[j]);
        const float odi = 0.5f * (zr[j] - zr[k]);
        outRe[k] = er + (c[k] * odr - s[k] * odi);
        outIm[k] = ei + (c[k] * odi + s[k] * odr);
    }
}

void RealFft::inverseWindowed (const float* re, const float* im, const float* window, float* output) noexcept
{
    auto& t = *tables;
    const auto* reversed = t.reversed.data();
    const float* c = t.cosines.data();
    const float* s = t.sines.data();

    // Back to the complex spectrum of N/2 values whose real parts are the even
    // samples and whose imaginary parts the odd ones (each doubled, which the
    // halves of the split would take back exactly), conjugated so that the
    // forward butterflies give the inverse.
    t.workRe[0] = re[0] + re[half];
    t.workIm[0] = -(re[0] - re[half]);
    for (std::int32_t k = 1; k < half; ++k)
    {
        const auto j = half - k;
        const float er = re[k] + re[j];
        const float ei = im[k] - im[j];
        const float dr = re[k] - re[j];
        const float di = im[k] + im[j];
        // (dr + i di) e^(2 pi i k / N)
        const float odr = c[k] * dr + s[k] * di;
        const float odi = c[k] * di - s[k] * dr;
        const auto r = (std::size_t) reversed[k];
        t.workRe[r] = er - odi;
        t.workIm[r] = -(ei + odr);
    }
    transformHalf();

    const float* zr = t.workRe.data();
    const float* zi = t.workIm.data();
    for (std::int32_t j = 0; j < half; ++j)
    {
        output[2 * j] = zr[j] * window[2 * j];
        output[2 * j + 1] = -zi[j] * window[2 * j + 1];
    }
}

} // namespace vellora
