#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

//==============================================================================
/*
    The logarithm, the exponential and the exponential integral of single-
    precision values, written so that a loop over many bins vectorises: no
    branch, no call, only arithmetic on the float's bits and selections. Each
    is within a few units of the last place of float (the exponential integral
    within a few parts in 10^7), and gives the same result on every processor.

    The spectral stage runs them on every bin of every frame: a library call
    per value would cost more than the transforms.
*/
namespace vellora::spectral
{
/** x when it is above `least`, else `least`; a NaN gives `least`. */
inline float atLeast (float x, float least) noexcept { return x > least ? x : least; }

/** x when it is below `most`, else `most`; a NaN gives `most`. */
inline float atMost (float x, float most) noexcept { return x < most ? x : most; }

/** ln x for a positive, finite, normal x (at least 1.2e-38). */
inline float logOf (float x) noexcept
{
    constexpr float sqrtHalf = 0.707106781186547524f;
    const auto bits = std::bit_cast<std::uint32_t> (x);
    auto e = (float) ((std::int32_t) ((bits >> 23) & 0xffu) - 126);
    auto m = std::bit_cast<float> ((bits & 0x807fffffu) | 0x3f000000u); // x = m 2^e, m in [0.5, 1)
    const bool small = m < sqrtHalf;
    e = small ? e - 1.0f : e;
    const float f = small ? (m + m) - 1.0f : m - 1.0f;
    const float z = f * f;
    float y = 7.0376836292e-2f;
    y = y * f - 1.1514610310e-1f;
    y = y * f + 1.1676998740e-1f;
    y = y * f - 1.2420140846e-1f;
    y = y * f + 1.4249322787e-1f;
    y = y * f - 1.6668057665e-1f;
    y = y * f + 2.0000714765e-1f;
    y = y * f - 2.4999993993e-1f;
    y = y * f + 3.3333331174e-1f;
    y = y * f * z;
    y = y + e * -2.12194440e-4f;
    y = y - 0.5f * z;
    return (f + y) + e * 0.693359375f;
}

/** e^x; below -87 (and for a NaN) it gives about 1.6e-38, above 88 about
    1.7e38: never infinity, never 0. */
inline float expOf (float x) noexcept
{
    constexpr float log2e = 1.44269504088896341f;
    constexpr float roundingShift = 12582912.0f; // 1.5 x 2^23: adding and taking it away rounds to a whole number
    x = x > -87.0f ? x : -87.0f; // a NaN too
    x = x < 88.0f ? x : 88.0f;
    const float n = (x * log2e + roundingShift) - roundingShift;
    float r = x - n * 0.693359375f;
    r = r - n * -2.12194440e-4f;
    const float z = r * r;
    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * z + r + 1.0f;
    const auto scale = std::bit_cast<float> ((std::uint32_t) ((std::int32_t) n + 127) << 23);
    return p * scale;
}

/** The exponential integral E1(v) = integral from v to infinity of e^-t / t dt,
    for v > 0 (a value of at least 1e-7 keeps it finite in float): a
    polynomial in v plus -ln v up to 1, a rational function of v times
    e^-v / v beyond.
*/
inline float exponentialIntegral (float v) noexcept
{
    // Up to 1: E1(v) + ln v as a polynomial, within 2e-7.
    float p = 1.07857e-3f;
    p = p * v - 9.76004e-3f;
    p = p * v + 5.519968e-2f;
    p = p * v - 0.24991055f;
    p = p * v + 0.99999193f;
    p = p * v - 0.57721566f;
    const float near = p - logOf (v);

    // Beyond 1: v e^v E1(v) as a ratio of two quartics, within 2e-8.
    const float a = (((v + 8.5733287401f) * v + 18.0590169730f) * v + 8.6347608925f) * v + 0.2677737343f;
    const float b = (((v + 9.5733223454f) * v + 25.6329561486f) * v + 21.0996530827f) * v + 3.9584969228f;
    const float far = expOf (-v) / v * (a / b);

    return v <= 1.0f ? near : far;
}


/** The noise reduction's gain of one bin, before its floor: the minimum
    mean-square error estimate of the log amplitude, from the bin's power and
    the mean power around it (3 x 3 cells of bins and frames) against the
    noise power. At most 1; about 0.041 where the power is the noise's, close
    to 1 well above it.

    @param power         |X|^2 of the bin
    @param meanPower     the mean power of the cells around it
    @param inverseNoise  1 / the noise power of the bin
*/
inline float logSpectralAmplitudeGain (float power, float meanPower, float inverseNoise) noexcept
{
    const float gamma = atLeast (power * inverseNoise, 1e-6f);                       // a-posteriori SNR
    const float xi = atLeast (atLeast (meanPower, 1e-20f) * inverseNoise - 1.0f, 0.003f); // a-priori SNR
    const float ratio = xi / (1.0f + xi);
    const float v = gamma * ratio;
    // Worked out for every v and then chosen, so that a loop over the bins
    // has no branch and runs several bins at once.
    const float integral = exponentialIntegral (atLeast (v, 1e-6f));
    const float e = v < 1e-6f ? 14.0f : integral;
    return atMost (ratio * expOf (0.5f * e), 1.0f);
}

/** One bin of the de-reverberation: the spectrum x less `amount` times the
    predicted echo p, never louder than x and never below `least` times its
    magnitude (where the difference vanishes, `least` times x).
*/
inline void subtractEcho (float xr, float xi, float pr, float pi, float amount, float least, float& yr,
                          float& yi) noexcept
{
    float r = xr - amount * pr;
    float i = xi - amount * pi;
    const float before = std::sqrt (xr * xr + xi * xi);
    const float after = std::sqrt (r * r + i * i);
    if (after > before)
    {
        const float scale = before / after;
        r *= scale;
        i *= scale;
    }
    else if (after < least * before)
    {
        if (after <= 1e-30f)
        {
            r = least * xr;
            i = least * xi;
        }
        else
        {
            const float scale = least * before / after;
            r *= scale;
            i *= scale;
        }
    }
    yr = r;
    yi = i;
}

/** The late-reverberation gain of one bin: how far to turn it down for what
    still rings from the frames about 50 ms before, more so where the energy
    falls as the room's decay predicts.

    @param pn, pl     the power of the bin and its two neighbours, summed over
                      the frame and its neighbours (pn) and over the two lagged frames (pl)
    @param qn, ql     the same over four bins either side
    @param strength   tail weight x over-subtraction x the room's decay over the lag
    @param fallReach  how far the energy falls over the lag when the room alone decays it
    @param least      the gain's floor
*/
inline float lateReverbGain (float pn, float pl, float qn, float ql, float strength, float fallReach,
                             float least) noexcept
{
    const float r = (qn / 3.0f) / atLeast (ql * 0.5f, 1e-20f);
    const float fall = (1.0f - r) / fallReach;
    const float falling = fall < 0.0f ? 0.0f : (1.0f < fall ? 1.0f : fall);
    const float g2 = 1.0f - (0.5f * falling + 0.5f) * strength * (pl / 6.0f) / atLeast (pn / 9.0f, 1e-20f);
    return atLeast (__builtin_sqrtf (atLeast (g2, 0.0f)), least);
}

} // namespace vellora::spectral
