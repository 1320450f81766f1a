/*
 * Designs second-order high-pass and low-pass sections for BiquadSection. Both designers share
 * sectionAngle, which clamps the cutoff and gives cos w and alpha = sin w / 2q, and they differ
 * only in their feed-forward coefficients. Every coefficient is divided by a0 = 1 + alpha. The
 * section's state is left untouched.
 */
#include "analysis/BiquadSection.h"

#include <algorithm>
#include <cmath>

namespace
{
/** cos w and alpha of a section at a cutoff held to 1 Hz .. 0.45 x the rate. */
struct SectionAngle
{
    double c, alpha;
};

SectionAngle sectionAngle (double sampleRate, double cutoff, double q)
{
    static constexpr double twoPi = 6.283185307179586;
    static constexpr double highestCutoffFraction = 0.45;
    static constexpr double lowestCutoffHz = 1.0;

    double fc = cutoff;
    if (fc > highestCutoffFraction * sampleRate)
        fc = highestCutoffFraction * sampleRate;
    else if (! (fc >= lowestCutoffHz)) // a NaN cutoff lands here too
        fc = lowestCutoffHz;

    // For example, a 1 kHz cutoff at 48 kHz gives w = 2π × 1000 / 48000 ≈ 0.131 rad.
    const double w = twoPi * fc / sampleRate;
    return { std::cos (w), std::sin (w) / (2.0 * q) };
}
} // namespace

void designButterworthSection (BiquadSection& section, double sampleRate, double cutoff, double q)
{
    const auto [c, alpha] = sectionAngle (sampleRate, cutoff, q);
    const double a0 = 1.0 + alpha;

    section.b0 = static_cast<float> ((1.0 + c) / 2.0 / a0);
    // With b1 = -2 × b0, the coefficients b0 + b1 + b2 sum to 0, which places a zero at DC.
    section.b1 = static_cast<float> (-(1.0 + c) / a0);
    section.b2 = section.b0;
    section.a1 = static_cast<float> (-2.0 * c / a0);
    section.a2 = static_cast<float> ((1.0 - alpha) / a0);
}

void designButterworthLowPass (BiquadSection& section, double sampleRate, double cutoff, double q)
{
    const auto [c, alpha] = sectionAngle (sampleRate, cutoff, q);
    const double a0 = 1.0 + alpha;

    section.b0 = static_cast<float> ((1.0 - c) / 2.0 / a0);
    // The coefficients b0 + b1 + b2 sum to 2(1 - c) / a0, which equals 1 + a1 + a2, so the gain at
    // DC is exactly 1.
    section.b1 = static_cast<float> ((1.0 - c) / a0);
    section.b2 = section.b0;
    section.a1 = static_cast<float> (-2.0 * c / a0);
    section.a2 = static_cast<float> ((1.0 - alpha) / a0);
}
