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
    // The loudness grows with the power: one logarithm, of the largest.
    double largest = 0.0;
    for (const auto w : windows)
        largest = std::max (largest, w);
    return powerToLufs (largest);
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

    // The two percentiles, each picked where a sort would put it.
    const auto last = (double) (levels.size() - 1);
    const auto low = levels.begin() + std::lround (last * rangeLow);
    const auto high = levels.begin() + std::lround (last * rangeHigh);
    std::nth_element (levels.begin(), high, levels.end());
    std::nth_element (levels.begin(), low, high);
    return *high - *low;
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
    blockPowersInto (powers, loudness, mask, offsets, indexes);
    return powers;
}

void blockPowersInto (std::vector<double>& powers, std::span<const float> loudness, std::span<const std::uint8_t> mask,
                      std::span<const float> offsets, std::vector<std::int32_t>* indexes)
{
    powers.clear();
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
}

namespace
{
/** Running sums of the powers: sums[i] is the sum of the first i. */
std::vector<double> runningSums (std::span<const double> powers)
{
    std::vector<double> sums;
    sums.reserve (powers.size() + 1);
    double sum = 0.0;
    sums.push_back (sum);
    for (const auto p : powers)
        sums.push_back (sum += p);
    return sums;
}

/** The window means of windowMeans, from the running sums of the powers. */
std::vector<double> meansFromSums (const std::vector<double>& sums, int length, int step)
{
    const auto n = (std::int64_t) sums.size() - 1;
    if (n <= 0)
        return {};

    length = std::max (1, length);
    step = std::max (1, step);
    if (n < length)
        return { std::max (0.0, sums.back()) / (double) n };

    std::vector<double> means;
    means.reserve ((std::size_t) ((n - length) / step + 1));
    for (std::int64_t k = 0; k + length <= n; k += step)
        // Never below 0: the difference of two running sums may round below it.
        means.push_back (std::max (0.0, sums[(std::size_t) (k + length)] - sums[(std::size_t) k]) / (double) length);
    return means;
}

/** The sums of each whole step of powers. */
std::vector<double> stepSums (std::span<const double> powers)
{
    std::vector<double> steps (powers.size() / windowStepBlocks);
    for (size_t c = 0; c < steps.size(); ++c)
    {
        double sum = 0.0;
        for (size_t i = c * windowStepBlocks; i < (c + 1) * windowStepBlocks; ++i)
            sum += powers[i];
        steps[c] = sum;
    }
    return steps;
}

/** The means of the windows of `length` powers one step apart, from the step
    sums (the windows of windowMeans with the step of the gating windows); one
    mean of all when the powers are fewer than one window.
*/
std::vector<double> stepWindowMeans (std::span<const double> powers, const std::vector<double>& steps, int length)
{
    if (powers.size() < (size_t) length)
    {
        double sum = 0.0;
        for (const auto p : powers)
            sum += p;
        return { sum / (double) powers.size() };
    }

    const auto perWindow = (size_t) (length / windowStepBlocks);
    std::vector<double> windows (steps.size() - perWindow + 1);
    double sum = 0.0;
    for (size_t c = 0; c < perWindow; ++c)
        sum += steps[c];
    for (size_t k = 0;; ++k)
    {
        windows[k] = std::max (0.0, sum) / (double) length;
        if (k + 1 >= windows.size())
            break;
        sum += steps[k + perWindow] - steps[k];
    }
    return windows;
}

/** The loudness of the loudest window of `length` powers, one block apart. */
float loudestWindow (std::span<const double> powers, int length)
{
    const auto n = powers.size();
    double sum = 0.0;
    for (size_t i = 0; i < std::min (n, (size_t) length); ++i)
        sum += powers[i];
    if (n <= (size_t) length)
        return powerToLufs (sum / (double) n);

    // The loudness grows with the power: one logarithm, of the largest sum.
    auto largest = sum;
    for (size_t i = (size_t) length; i < n; ++i)
    {
        sum += powers[i] - powers[i - (size_t) length];
        largest = std::max (largest, sum);
    }
    return powerToLufs (largest / (double) length);
}

float gatedLoudness (std::span<const double> windows)
{
    int count = 0;
    const auto absoluteMean = meanAbove (windows, absoluteGatePower, count);
    if (count == 0)
        return nothingLufs;

    const auto gated = meanAbove (windows, std::max (absoluteGatePower, absoluteMean * relativeGate), count);
    return count > 0 ? powerToLufs (gated) : nothingLufs;
}
} // namespace

std::vector<double> windowMeans (std::span<const double> powers, int length, int step)
{
    return meansFromSums (runningSums (powers), length, step);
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

    return gatedLoudness (stepWindowMeans (powers, stepSums (powers), momentaryBlocks));
}

LoudnessMeasurement measureLoudness (std::span<const float> loudness, std::span<const float> truePeaks,
                                     std::span<const std::uint8_t> mask, bool gate, std::span<const float> offsets)
{
    LoudnessMeasurement m;
    const auto powers = blockPowers (loudness, mask, offsets);
    if (powers.empty())
        return m;

    m.measured = true;
    const auto steps = stepSums (powers);
    m.integratedLufs = gate ? gatedLoudness (stepWindowMeans (powers, steps, momentaryBlocks))
                            : integratedLoudness (powers, false);
    m.momentaryMaxLufs = loudestWindow (powers, momentaryBlocks);

    const auto shortTerm = stepWindowMeans (powers, steps, shortTermBlocks);
    m.shortTermMaxLufs = loudestOf (shortTerm);
    m.loudnessRangeLu = loudnessRange (shortTerm);

    for (std::size_t i = 0; i < truePeaks.size(); ++i)
        if (plays (mask, i))
            m.truePeakMaxDb = std::max (m.truePeakMaxDb, truePeaks[i] + offsetOf (offsets, i));

    return m;
}
} // namespace vellora
