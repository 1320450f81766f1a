#pragma once

#include <bit>
#include <cstdint>

//==============================================================================
/*
    Quick forms of exp2 and tanh for the compressor and tone stage, which needs
    one of each per sample: written so that the compiler can run a whole block
    of them in vector registers, unlike the library's calls. Each is within
    about 1e-7 of the true value (relative for exp2, and for tanh near 0;
    absolute for tanh elsewhere), the precision of a float sample, and depends
    on its argument alone, so a sample's result never depends on the block it
    came in.
*/
namespace approximate
{
/** 2 to the power x, for x in -126 .. 126 (held there beyond). */
inline float exp2 (float x) noexcept
{
    // Plain selections rather than std::clamp, which the vectoriser does not take.
    x = x < -126.0f ? -126.0f : (x > 126.0f ? 126.0f : x);

    // x = n + f with n a whole number and f in [-0.5, 0.5]; truncation of a
    // positive number is the floor, and vectorises where floor() does not.
    const auto n = (std::int32_t) (x + 126.5f) - 126;
    const float f = x - (float) n;

    // 2^f on [-0.5, 0.5], fitted in double over 200,001 points.
    float p = 1.5465317212e-04f;
    p = p * f + 1.3395279788e-03f;
    p = p * f + 9.6180399313e-03f;
    p = p * f + 5.5503406808e-02f;
    p = p * f + 2.4022651101e-01f;
    p = p * f + 6.9314720006e-01f;
    p = p * f + 1.0f;

    return p * std::bit_cast<float> ((n + 127) << 23);
}

/** The hyperbolic tangent. */
inline float tanh (float x) noexcept
{
    constexpr float polynomialUpTo = 0.625f, saturatedFrom = 9.0f;
    constexpr float twiceLog2e = 2.8853900817779268f;

    const float magnitude = x < 0.0f ? -x : x;
    const float a = magnitude < saturatedFrom ? magnitude : saturatedFrom;

    // Near 0 an odd polynomial keeps quiet samples exact to a float's precision.
    const float a2 = a * a;
    float p = -5.8105713834e-03f;
    p = p * a2 + 2.0731613734e-02f;
    p = p * a2 - 5.3767337016e-02f;
    p = p * a2 + 1.3331761906e-01f;
    p = p * a2 - 3.3333293157e-01f;
    const float near = a + a * a2 * p;

    // Further out, 1 - 2 / (e^2a + 1).
    const float far = 1.0f - 2.0f / (exp2 (twiceLog2e * a) + 1.0f);

    const float t = a < polynomialUpTo ? near : far;
    return x < 0.0f ? -t : t;
}
} // namespace approximate
