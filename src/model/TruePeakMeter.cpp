#include "model/TruePeakMeter.h"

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
    // Row 0 stays zero: the sample itself needs no interpolation.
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
        for (int lane = 0; lane < 3; ++lane)
            coarse[m][lane] = table[2 * (lane + 1)][m];
}

void TruePeakMeter::prepare (int channels)
{
    numRings = std::max (1, channels);
    rings.assign (static_cast<std::size_t> (numRings) * ringSize, 0.0f);
    writePosition = 0;
    count = 0;
}

void TruePeakMeter::writeFlushZeros() noexcept
{
    for (int c = 0; c < numRings; ++c)
        write (c, 0.0f);
    ++writePosition;
}

float TruePeakMeter::peakAround (const float* ring, std::int64_t d, float e) const noexcept
{
    // The 33 samples d-16 .. d+16, unwrapped from the ring.
    float x[windowLength];
    for (int k = 0; k < windowLength; ++k)
        x[k] = ring[slotOf (d - lookAhead + k)];

    float b = 0.0f;
    for (int k = 0; k < windowLength; ++k)
        b = std::max (b, std::abs (x[k]));
    if (e < 0.5f * b)
        return e;

    // Position j eighths (j = 1 .. 15, not 8) lies at d - 1 + j/8: row j mod 8 over the
    // 32 samples from d - 16 when j < 8, or from d - 15 when j > 8, i.e. x[m] or x[m + 1].
    // The coarse positions 2, 4, 6 and 10, 12, 14 share rows and differ by that shift.
    float lower[4] = {}, upper[4] = {};
    for (int m = 0; m < numTaps; ++m)
    {
        const float xa = x[m], xb = x[m + 1];
        for (int lane = 0; lane < 4; ++lane)
        {
            lower[lane] += coarse[m][lane] * xa;
            upper[lane] += coarse[m][lane] * xb;
        }
    }

    const float coarseValues[6] = { lower[0], lower[1], lower[2], upper[0], upper[1], upper[2] };
    static constexpr int coarsePositions[6] = { 2, 4, 6, 10, 12, 14 };
    int best = oversampling;
    for (int i = 0; i < 6; ++i)
    {
        const float v = std::abs (coarseValues[i]);
        if (v > e)
        {
            e = v;
            best = coarsePositions[i];
        }
    }

    // Then the two neighbours of the best position.
    const int ja = best - 1, jb = best + 1;
    const bool useA = ja >= 1 && ja != oversampling;
    const bool useB = jb <= 2 * oversampling - 1 && jb != oversampling;
    const float* rowA = table[ja % oversampling];
    const float* rowB = table[jb % oversampling];
    const float* xA = x + (ja > oversampling ? 1 : 0);
    const float* xB = x + (jb > oversampling ? 1 : 0);
    float sumA = 0.0f, sumB = 0.0f;
    for (int m = 0; m < numTaps; ++m)
    {
        sumA += rowA[m] * xA[m];
        sumB += rowB[m] * xB[m];
    }
    if (useA)
        e = std::max (e, std::abs (sumA));
    if (useB)
        e = std::max (e, std::abs (sumB));
    return e;
}
