/*
 * Holds the per-spectrum loops of the de-reverberation and picks a build of each for the running
 * processor. Each loop body is written once as an always-inlined function and instantiated as a
 * plain copy and, when vector dispatch is compiled in, as a copy built for AVX2. Pointers chosen
 * once from cpuHasAvx2() route the three public entry points to one copy or the other, so callers
 * never see the choice.
 */
#include "render/Dereverberation.h"

#include "analysis/VectorDispatch.h"
#include "render/SpectralMath.h"

namespace vellora::spectral
{
namespace
{
VELLORA_ALWAYS_INLINE void echoTapBody (const float* tr, const float* ti, const float* er, const float* ei,
                                        float* __restrict pr, float* __restrict pi, std::size_t k) noexcept
{
    for (std::size_t m = 1; m < k; ++m)
    {
        // conj(tap) × x: (tr − i·ti)(er + i·ei) has real part tr·er + ti·ei and imaginary part
        // tr·ei − ti·er. Bin 0 is skipped, since m starts at 1.
        pr[m] += tr[m] * er[m] + ti[m] * ei[m];
        pi[m] += tr[m] * ei[m] - ti[m] * er[m];
    }
}

/** subtractEcho() with every case worked out and then chosen, so that the
    compiler runs several bins at once; sqrt and division round as in the
    per-bin version, so the results are the same.
*/
// The results go to other arrays than the inputs, which lets the compiler run
// several bins at once.
VELLORA_ALWAYS_INLINE void subtractBody (const float* xr, const float* xi, const float* pr, const float* pi, float amount,
                                         float least, float* __restrict yr, float* __restrict yi, float* __restrict yp, std::size_t k) noexcept
{
    for (std::size_t m = 1; m < k; ++m)
    {
        // The echo, scaled by amount, is taken from the bin before its magnitude is bounded.
        const float r = xr[m] - amount * pr[m];
        const float i = xi[m] - amount * pi[m];
        const float before = __builtin_sqrtf (xr[m] * xr[m] + xi[m] * xi[m]);
        const float after = __builtin_sqrtf (r * r + i * i);
        // The result's magnitude is kept between least × before and before: a louder result is
        // scaled back to before, a too quiet one is raised to least × before. With before 1, least
        // 0.1 and after 0.02, scale is 5 and the magnitude 0.1.
        const bool louder = after > before;
        const bool quieter = after < least * before;
        // A bin left unscaled is multiplied by exactly 1, which changes nothing.
        const float scale = louder ? before / after : (quieter ? least * before / after : 1.0f);
        // At or below 1e-30 the raise would divide by almost nothing, so the input scaled by least
        // is used instead, which has the same floor magnitude.
        const bool vanished = ! louder && quieter && after <= 1e-30f;
        const float outR = vanished ? least * xr[m] : r * scale;
        const float outI = vanished ? least * xi[m] : i * scale;
        yr[m] = outR;
        yi[m] = outI;
        // yp is the power of the value just written.
        yp[m] = outR * outR + outI * outI;
    }
}

VELLORA_ALWAYS_INLINE void lateGainBody (const float* now, const float* lag, std::size_t k, float strength,
                                         float fallReach, float least, float* gains) noexcept
{
    for (std::size_t l = 0; l < k; ++l)
    {
        // pn sums three bins and qn nine; the brackets fix the order of the float additions, which
        // decides how they round.
        const float pn = (now[l - 1] + now[l]) + now[l + 1];
        const float pl = (lag[l - 1] + lag[l]) + lag[l + 1];
        const float qn = (((pn + now[l - 2]) + now[l + 2]) + (now[l - 3] + now[l + 3])) + (now[l - 4] + now[l + 4]);
        const float ql = (((pl + lag[l - 2]) + lag[l + 2]) + (lag[l - 3] + lag[l + 3])) + (lag[l - 4] + lag[l + 4]);
        // The late gain is multiplied into what gains already holds rather than replacing it.
        gains[l] *= lateReverbGain (pn, pl, qn, ql, strength, fallReach, least);
    }
}

void echoTapPlain (const float* tr, const float* ti, const float* er, const float* ei, float* __restrict pr,
                   float* __restrict pi, std::size_t k) noexcept
{
    echoTapBody (tr, ti, er, ei, pr, pi, k);
}

void subtractPlain (const float* xr, const float* xi, const float* pr, const float* pi, float amount, float least,
                    float* __restrict yr, float* __restrict yi, float* __restrict yp, std::size_t k) noexcept
{
    subtractBody (xr, xi, pr, pi, amount, least, yr, yi, yp, k);
}

void lateGainPlain (const float* now, const float* lag, std::size_t k, float strength, float fallReach, float least,
                    float* gains) noexcept
{
    lateGainBody (now, lag, k, strength, fallReach, least, gains);
}

#if VELLORA_VECTOR_DISPATCH
VELLORA_EXACT_TARGET ("avx2") void echoTapAvx2 (const float* tr, const float* ti, const float* er, const float* ei,
                                                float* __restrict pr, float* __restrict pi, std::size_t k) noexcept
{
    echoTapBody (tr, ti, er, ei, pr, pi, k);
}

VELLORA_EXACT_TARGET ("avx2") void subtractAvx2 (const float* xr, const float* xi, const float* pr, const float* pi,
                                                 float amount, float least, float* __restrict yr, float* __restrict yi, float* __restrict yp,
                                                 std::size_t k) noexcept
{
    subtractBody (xr, xi, pr, pi, amount, least, yr, yi, yp, k);
}

VELLORA_EXACT_TARGET ("avx2") void lateGainAvx2 (const float* now, const float* lag, std::size_t k, float strength,
                                                 float fallReach, float least, float* gains) noexcept
{
    lateGainBody (now, lag, k, strength, fallReach, least, gains);
}
#endif

#if VELLORA_VECTOR_DISPATCH
// The processor is tested once, when the statics are initialised; every later call goes through
// the chosen pointer.
const bool wide = vellora::cpuHasAvx2();
const auto runEchoTap = wide ? &echoTapAvx2 : &echoTapPlain;
const auto runSubtract = wide ? &subtractAvx2 : &subtractPlain;
const auto runLateGain = wide ? &lateGainAvx2 : &lateGainPlain;
#else
// Without dispatch compiled in, only the plain copies exist.
const auto runEchoTap = &echoTapPlain;
const auto runSubtract = &subtractPlain;
const auto runLateGain = &lateGainPlain;
#endif
} // namespace

// The entry points only forward through the pointers chosen above.
void addEchoTap (const float* tapRe, const float* tapIm, const float* xRe, const float* xIm, float* pRe, float* pIm,
                 std::size_t k) noexcept
{
    runEchoTap (tapRe, tapIm, xRe, xIm, pRe, pIm, k);
}

void subtractEchoes (const float* xRe, const float* xIm, const float* pRe, const float* pIm, float amount, float least,
                     float* yRe, float* yIm, float* yPower, std::size_t k) noexcept
{
    runSubtract (xRe, xIm, pRe, pIm, amount, least, yRe, yIm, yPower, k);
}

void applyLateReverbGains (const float* now, const float* lag, std::size_t k, float strength, float fallReach,
                           float least, float* gains) noexcept
{
    runLateGain (now, lag, k, strength, fallReach, least, gains);
}

} // namespace vellora::spectral
