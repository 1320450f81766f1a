#include "analysis/AutoThreshold.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr float lowestCountedDb = -99.0f; // levels at or below this are silence
constexpr float nothingMeasuredDb = -100.0f;
constexpr std::size_t fewestLevels = 10;
constexpr double quietPercentile = 0.10;
constexpr double loudPercentile = 0.95;
constexpr float shareOfRange = 0.25f;
constexpr float leastAboveQuietDb = 6.0f;
constexpr float mostBelowLoudDb = 35.0f;

constexpr int histogramBins = 101; // 1 dB bins, 0 .. 100 dB below full scale
constexpr double fewestHistogramLevels = 100.0;
constexpr int smoothingHalfWidth = 3;
constexpr double peakShare = 0.004;    // a population must hold this share of the levels
constexpr double valleyDepth = 0.75;   // the valley must be this much lower than the lower peak
constexpr int leastPeakDistance = 8;   // dB between the two populations

/** A level that takes part in the picking: above silence and finite. */
bool counts (float level) noexcept
{
    return level > lowestCountedDb && std::isfinite (level);
}

float limitThreshold (float t) noexcept
{
    return std::clamp (t, lowestAutoThresholdDb, highestAutoThresholdDb);
}
} // namespace

float percentileOf (std::vector<float>& values, double q)
{
    if (values.empty())
        return nothingMeasuredDb;
    const double last = static_cast<double> (values.size() - 1);
    double position = last * q;
    if (! (position > 0.0)) // a NaN fraction lands here too
        position = 0.0;
    const auto index = static_cast<std::size_t> (std::min (position, last));
    std::nth_element (values.begin(), values.begin() + static_cast<std::ptrdiff_t> (index), values.end());
    return values[index];
}

float pickThresholdFromPercentiles (const std::vector<float>& levels)
{
    std::vector<float> values;
    values.reserve (levels.size());
    for (float level : levels)
        if (counts (level))
            values.push_back (level);

    if (values.size() < fewestLevels)
        return fallbackAutoThresholdDb;

    const float quiet = percentileOf (values, quietPercentile);
    const float loud = percentileOf (values, loudPercentile);
    float t = quiet + std::max ((loud - quiet) * shareOfRange, leastAboveQuietDb);
    t = std::max (loud - mostBelowLoudDb, t);
    return limitThreshold (t);
}

float pickAutoThreshold (const std::vector<float>& levels)
{
    std::array<double, histogramBins> bins {};
    double n = 0.0;
    for (float level : levels)
    {
        if (! counts (level))
            continue;
        const long k = std::lround (-level);
        if (k < 0 || k >= histogramBins)
            continue;
        bins[static_cast<std::size_t> (k)] += 1.0;
        n += 1.0;
    }

    if (levels.empty() || n < fewestHistogramLevels)
        return pickThresholdFromPercentiles (levels);

    std::array<double, histogramBins> smooth {};
    for (int k = 0; k < histogramBins; ++k)
    {
        const int from = std::max (0, k - smoothingHalfWidth);
        const int to = std::min (histogramBins - 1, k + smoothingHalfWidth);
        double sum = 0.0;
        for (int j = from; j <= to; ++j)
            sum += bins[static_cast<std::size_t> (j)];
        smooth[static_cast<std::size_t> (k)] = sum / (to - from + 1);
    }

    // Peaks from the loud end down; the first two are the speaker and the leak,
    // a third (the room) must exist but is not needed further.
    int peaks[3] = {};
    int numPeaks = 0;
    for (int k = 1; k < histogramBins - 1 && numPeaks < 3; ++k)
    {
        const double s = smooth[static_cast<std::size_t> (k)];
        if (s >= smooth[static_cast<std::size_t> (k - 1)] && s > smooth[static_cast<std::size_t> (k + 1)]
            && s > peakShare * n)
            peaks[numPeaks++] = k;
    }
    if (numPeaks < 3)
        return pickThresholdFromPercentiles (levels);

    const int p0 = peaks[0], p1 = peaks[1];
    int valley = p0;
    for (int k = p0 + 1; k <= p1; ++k)
        if (smooth[static_cast<std::size_t> (k)] < smooth[static_cast<std::size_t> (valley)])
            valley = k;

    const double lowerPeak = std::min (smooth[static_cast<std::size_t> (p0)], smooth[static_cast<std::size_t> (p1)]);
    if (smooth[static_cast<std::size_t> (valley)] > valleyDepth * lowerPeak || p1 - p0 < leastPeakDistance)
        return pickThresholdFromPercentiles (levels);

    return limitThreshold (static_cast<float> (-valley));
}
