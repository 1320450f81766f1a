/*
 * Gives a band's dB response from its analogue prototype at s = j·hz/f0. Gaussian bumps use a
 * closed-form curve and other kinds a first- or second-order transfer function. For the 24 and 48
 * dB cuts the dB is multiplied by their section count, and every result is floored at -200.
 */
#include "render/EqBand.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr double floorDb = -200.0;
constexpr double absentDb = 0.05;       // bells, shelves and bumps weaker than this count as absent
constexpr double narrowestGaussianQ = 0.3;
constexpr double lowestQ = 0.1, highestQ = 30.0;
constexpr double smallestMagnitude = 1e-10;

bool isLowCut (std::int32_t kind) noexcept
{
    return kind == EqBand::lowCut12 || kind == EqBand::lowCut6 || kind == EqBand::lowCut24 || kind == EqBand::lowCut48;
}

/** The second-order sections a cut repeats: 2 for the 24 dB cuts, 4 for the 48 dB ones. */
int sectionsOf (std::int32_t kind) noexcept
{
    const auto slope = cutSlopeDb (kind);
    // Non-cut kinds report 12, so they also give 1.
    return slope == 24 ? 2 : (slope == 48 ? 4 : 1);
}
} // namespace

int cutSlopeDb (std::int32_t kind) noexcept
{
    switch (kind)
    {
        case EqBand::lowCut6:
        case EqBand::highCut6:   return 6;
        case EqBand::lowCut24:
        case EqBand::highCut24:  return 24;
        case EqBand::lowCut48:
        case EqBand::highCut48:  return 48;
        default:                 return 12;
    }
}

double EqBand::gainAt (double hz) const noexcept
{
    // The negated test also catches NaN.
    if (! (hz > 0.0))
        return isLowCut (kind) ? floorDb : 0.0;

    const double f0 = frequencyHz;
    if (! (f0 > 0.0))
        return 0.0;

    const double gain = gainDb;
    // The negated test makes a NaN gain count as absent.
    if (! isCut (kind) && ! (std::abs (gain) >= absentDb))
        return 0.0;

    if (kind == gaussian)
    {
        // The dB curve is a Gaussian in log frequency that falls to half its
        // peak half a bandwidth either side of the centre.
        const double q0 = std::max ((double) q, narrowestGaussianQ);
        // For Q 1 this is about 1.39 octaves. At log2(hz/f0) = 0.694, h ≈ 1.18 and the curve is
        // exactly half the peak.
        const double octaves = (2.0 / std::log (2.0)) * std::asinh (1.0 / (2.0 * q0));
        const double h = std::log2 (hz / f0) * std::sqrt (2.0 * std::log (2.0)) / (octaves / 2.0);
        return gain * std::exp (-h * h / 2.0);
    }

    const double qc = std::clamp ((double) q, lowestQ, highestQ);
    // a² is the linear gain. At a bell's centre s² + 1 = 0, so h = a², e.g. 6 dB gives a² ≈ 2.
    const double a = std::pow (10.0, gain / 40.0);
    const std::complex<double> s (0.0, hz / f0);
    const std::complex<double> one (1.0, 0.0);

    std::complex<double> h = one;
    switch (kind)
    {
        case bell:
            h = (s * s + (a / qc) * s + one) / (s * s + s / (a * qc) + one);
            break;
        case lowShelf:
        {
            const double k = std::sqrt (a) / qc;
            h = a * (s * s + k * s + a) / (a * s * s + k * s + one);
            break;
        }
        case highShelf:
        {
            const double k = std::sqrt (a) / qc;
            h = a * (a * s * s + k * s + one) / (s * s + k * s + a);
            break;
        }
        case lowCut12:
        case lowCut24:
        case lowCut48:
            // At the corner the magnitude is qc, so Q 0.7071 gives -3 dB per section.
            h = s * s / (s * s + s / qc + one);
            break;
        case highCut12:
        case highCut24:
        case highCut48:
            h = one / (s * s + s / qc + one);
            break;
        case lowCut6:
            h = s / (s + one);
            break;
        case highCut6:
            h = one / (s + one);
            break;
        // Unknown kinds keep h = 1, which is 0 dB.
        default:
            break;
    }

    // The 1e-10 floor avoids log of zero.
    const double db = 20.0 * sectionsOf (kind) * std::log10 (std::max (std::abs (h), smallestMagnitude));
    return std::max (db, floorDb);
}
