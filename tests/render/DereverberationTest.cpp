#include "render/Dereverberation.h"
#include "render/SpectralMath.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace vellora::spectral;

// The loops over a whole spectrum run several bins at once; bin for bin they
// must give exactly what the per-bin formulas give, whatever the processor,
// so that the sound does not depend on where it is rendered.
TEST (Dereverberation, TheSpectrumLoopsGiveWhatTheBinFormulasGive)
{
    constexpr std::size_t k = 1025;
    std::mt19937 random (5);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    const auto spectrum = [&] (float scale) {
        std::vector<float> v (k);
        for (auto& x : v)
            x = scale * value (random);
        return v;
    };

    const auto xr = spectrum (1.0f), xi = spectrum (1.0f), tr = spectrum (0.6f), ti = spectrum (0.6f);
    const auto er = spectrum (1.0f), ei = spectrum (1.0f);
    auto pr = spectrum (0.5f), pi = spectrum (0.5f);
    // Bins where the echo is all there is, so that nothing is left.
    for (std::size_t m = 7; m < k; m += 50)
    {
        pr[m] = xr[m];
        pi[m] = xi[m];
    }

    // The prediction: p += conj(tap) x, from bin 1 on.
    auto sumRe = pr, sumIm = pi;
    addEchoTap (tr.data(), ti.data(), er.data(), ei.data(), sumRe.data(), sumIm.data(), k);
    EXPECT_EQ (sumRe[0], pr[0]);
    for (std::size_t m = 1; m < k; ++m)
    {
        ASSERT_EQ (sumRe[m], pr[m] + (tr[m] * er[m] + ti[m] * ei[m])) << m;
        ASSERT_EQ (sumIm[m], pi[m] + (tr[m] * ei[m] - ti[m] * er[m])) << m;
    }

    // The echo taken away, at a weight that leaves bins louder, quieter and
    // at the floor.
    for (const auto amount : { 0.4f, 1.0f, 1.9f })
    {
        std::vector<float> yr (k, -7.0f), yi (k, -7.0f), yp (k, -7.0f);
        subtractEchoes (xr.data(), xi.data(), pr.data(), pi.data(), amount, 0.2f, yr.data(), yi.data(), yp.data(), k);
        EXPECT_EQ (yr[0], -7.0f) << "bin 0 is left alone";
        for (std::size_t m = 1; m < k; ++m)
        {
            float r = 0.0f, i = 0.0f;
            subtractEcho (xr[m], xi[m], pr[m], pi[m], amount, 0.2f, r, i);
            ASSERT_EQ (yr[m], r) << amount << ", bin " << m;
            ASSERT_EQ (yi[m], i) << amount << ", bin " << m;
            ASSERT_EQ (yp[m], r * r + i * i) << amount << ", bin " << m;
        }
    }

    // The late-reverberation gain, from powers with four repeated bins either side.
    constexpr std::size_t reach = 4;
    std::vector<float> now (k + 2 * reach), lag (k + 2 * reach);
    for (std::size_t l = 0; l < k + 2 * reach; ++l)
    {
        now[l] = std::abs (value (random)) + (l % 9 == 0 ? 1e-30f : 0.0f);
        lag[l] = l % 13 == 0 ? 0.0f : 3.0f * std::abs (value (random));
    }
    const auto gains = spectrum (1.0f);
    auto applied = gains;
    applyLateReverbGains (now.data() + reach, lag.data() + reach, k, 0.25f, 0.77f, 0.44f, applied.data());
    for (std::size_t l = 0; l < k; ++l)
    {
        const auto at = l + reach;
        const auto sum = [] (const std::vector<float>& p, std::size_t at) { return (p[at - 1] + p[at]) + p[at + 1]; };
        const auto wide = [&] (const std::vector<float>& p, float three) {
            return (((three + p[at - 2]) + p[at + 2]) + (p[at - 3] + p[at + 3])) + (p[at - 4] + p[at + 4]);
        };
        const auto pn = sum (now, at), pl = sum (lag, at);
        ASSERT_EQ (applied[l], gains[l] * lateReverbGain (pn, pl, wide (now, pn), wide (lag, pl), 0.25f, 0.77f, 0.44f)) << l;
    }
}
