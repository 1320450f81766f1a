#pragma once

// Voices with known answers: a pulse train at a steady pitch through four
// formant resonators, and white noise.

#include <cmath>
#include <random>
#include <vector>

namespace vellora::test
{
/** A steady vowel: pulses every sampleRate / pitchHz samples (rounded) through
    two-pole resonators at the given formants, normalised to a peak of 0.5.
    With a jitter above 0 each period's pitch is drawn afresh within
    pitchHz x (1 +- jitter), which smooths the long-term spectrum between
    the harmonics as a real voice's wandering pitch does. */
inline std::vector<float> syntheticVowel (double sampleRate, double pitchHz, const std::vector<double>& formantsHz,
                                          double seconds, double jitter = 0.0, unsigned seed = 1)
{
    constexpr double pi = 3.141592653589793;
    const auto n = static_cast<std::size_t> (seconds * sampleRate);
    std::vector<double> x (n, 0.0);
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> wander (-jitter, jitter);
    for (double at = 0.0; at < static_cast<double> (n);
         at += sampleRate / (pitchHz * (jitter > 0.0 ? 1.0 + wander (random) : 1.0)))
        x[static_cast<std::size_t> (at)] = 1.0;

    // A glottal roll-off, then the resonators.
    for (std::size_t i = 1; i < n; ++i)
        x[i] += 0.9 * x[i - 1];
    for (const double f : formantsHz)
    {
        const double bandwidth = 50.0 + 0.03 * f;
        const double r = std::exp (-pi * bandwidth / sampleRate);
        const double c = 2.0 * r * std::cos (2.0 * pi * f / sampleRate);
        double y1 = 0.0, y2 = 0.0;
        for (auto& v : x)
        {
            const double y = v + c * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }

    double peak = 0.0;
    for (const auto v : x)
        peak = std::max (peak, std::abs (v));
    std::vector<float> out (n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<float> (0.5 * x[i] / peak);
    return out;
}

/** White noise, uniform in -amplitude .. amplitude. */
inline std::vector<float> whiteNoise (std::size_t n, float amplitude, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> out (n);
    for (auto& v : out)
        v = dist (random);
    return out;
}
} // namespace vellora::test
