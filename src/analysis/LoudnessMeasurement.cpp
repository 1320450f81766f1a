#include "analysis/LoudnessMeasurement.h"

#include <algorithm>
#include <cmath>

namespace vellora
{
namespace
{
constexpr double lufsOffset = 0.691;            // K-weighted mean square 1 reads -0.691 LUFS
constexpr float nothingLufs = -100.0f;          // a block or figure with nothing measured
constexpr double dbToPowerExponent = 0.23025850929940458; // ln(10) / 10
constexpr double relativeGate = 0.1;            // -10 LU below the absolutely gated mean
constexpr double rangeRelativeGate = 0.01;      // -20 LU, for the loudness range
constexpr double rangeLow = 0.1, rangeHigh = 0.95; // the percentiles the range spans

/** 10^((lufs + 0.691) / 10), the mean square a block loudness stands for. */
inline double lufsToPower (double lufs) noexcept
{
    return std::exp ((lufs + lufsOffset) * dbToPowerExponent);
}

inline bool lets (std::span<const std::uint8_t> mask, std::size_t i) noexcept
{
    return mask.empty() || (i < mask.size() && mask[i] != maskLeftOut);
}

inline bool plays (std::span<const std::uint8_t> mask, std::size_t i) noexcept
{
    return mask.empty() || (i < mask.size() && mask[i] == maskPlays);
}

inline float offsetOf (std::span<const float> offsets, std::size_t i) noexcept
{
    return i < offsets.size() ? offsets[i] : 0.0f;
}

float loudestOf (std::span<const double> windows) noexcept
{
    auto loudest = nothingLufs;
    for (const auto w : windows)
        loudest = std::max (loudest, powerToLufs (w));
    return loudest;
}

/** The mean of the windows above a gate (strictly); 0 when none is. */
double meanAbove (std::span<const double> windows, double gate, int& count) noexcept
{
    double sum = 0.0;
    count = 0;
    for (const auto w : windows)
    {
        if (w > gate)
        {
            sum += w;
            ++count;
        }
    }
    return count > 0 ? sum / count : 0.0;
}

float loudnessRange (std::span<const double> shortTerm)
{
    int count = 0;
    const auto mean = meanAbove (shortTerm, absoluteGatePower, count);
    if (count == 0)
        return 0.0f;

    const auto gate = std::max (absoluteGatePower, mean * rangeRelativeGate);
    std::vector<float> levels;
    for (const auto w : shortTerm)
        if (w > gate)
            levels.push_back (powerToLufs (w));
    if (levels.size() < 2)
        return 0.0f;

    std::sort (levels.begin(), levels.end());
    const auto last = (double) (levels.size() - 1);
    return levels[(std::size_t) std::lround (last * rangeHigh)] - levels[(std::size_t) std::lround (last * rangeLow)];
}
} // namespace

//==============================================================================
float powerToLufs (double power) noexcept
{
    return power > 0.0 ? (float) (10.0 * std::log10 (power) - lufsOffset) : nothingLufs;
}

std::vector<double> blockPowers (std::span<const float> loudness, std::span<const std::uint8_t> mask,
                                 std::span<const float> offsets, std::vector<std::int32_t>* indexes)
{
    std::vector<double> powers;
    powers.reserve (mask.empty() ? loudness.size() : std::min (loudness.size(), mask.size()));

    for (std::size_t i = 0; i < loudness.size(); ++i)
    {
        if (! lets (mask, i))
            continue;

        const auto l = loudness[i];
        const auto silent = ! (l > nothingLufs) || (! mask.empty() && mask[i] == maskSilent);
        powers.push_back (silent ? 0.0 : lufsToPower ((double) l + (double) offsetOf (offsets, i)));
        if (indexes != nullptr)
            indexes->push_back ((std::int32_t) i);
    }

    return powers;
}

std::vector<double> windowMeans (std::span<const double> powers, int length, int step)
{
    const auto n = (std::int64_t) powers.size();
    if (n == 0)
        return {};

    length = std::max (1, length);
    step = std::max (1, step);

    std::vector<double> sums ((std::size_t) n + 1, 0.0);
    for (std::int64_t i = 0; i < n; ++i)
        sums[(std::size_t) i + 1] = sums[(std::size_t) i] + powers[(std::size_t) i];

    if (n < length)
        return { std::max (0.0, sums.back()) / (double) n };

    std::vector<double> means;
    means.reserve ((std::size_t) ((n - length) / step + 1));
    for (std::int64_t k = 0; k + length <= n; k += step)
        // Never below 0: the difference of two running sums may round below it.
        means.push_back (std::max (0.0, sums[(std::size_t) (k + length)] - sums[(std::size_t) k]) / (double) length);
    return means;
}

float integratedLoudness (std::span<const double> powers, bool gate)
{
    if (powers.empty())
        return nothingLufs;

    if (! gate)
    {
        double sum = 0.0;
        for (const auto p : powers)
            sum += p;
        return powerToLufs (sum / (double) powers.size());
    }

    const auto windows = windowMeans (powers, momentaryBlocks, windowStepBlocks);
    int count = 0;
    const auto absoluteMean = meanAbove (windows, absoluteGatePower, count);
    if (count == 0)
        return nothingLufs;

    const auto gated = meanAbove (windows, std::max (absoluteGatePower, absoluteMean * relativeGate), count);
    return count > 0 ? powerToLufs (gated) : nothingLufs;
}

LoudnessMeasurement measureLoudness (std::span<const float> loudness, std::span<const float> truePeaks,
                                     std::span<const std::uint8_t> mask, bool gate, std::span<const float> offsets)
{
    LoudnessMeasurement m;
    const auto powers = blockPowers (loudness, mask, offsets);
    if (powers.empty())
        return m;

    m.measured = true;
    m.integratedLufs = integratedLoudness (powers, gate);
    m.momentaryMaxLufs = loudestOf (windowMeans (powers, momentaryBlocks, 1));

    const auto shortTerm = windowMeans (powers, shortTermBlocks, windowStepBlocks);
    m.shortTermMaxLufs = loudestOf (shortTerm);
    m.loudnessRangeLu = loudnessRange (shortTerm);

    for (std::size_t i = 0; i < truePeaks.size(); ++i)
        if (plays (mask, i))
            m.truePeakMaxDb = std::max (m.truePeakMaxDb, truePeaks[i] + offsetOf (offsets, i));

    return m;
}
} // namespace vellora
