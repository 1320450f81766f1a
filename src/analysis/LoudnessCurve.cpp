#include "analysis/LoudnessCurve.h"

#include "analysis/LoudnessMeasurement.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace vellora
{
namespace
{
constexpr float quietLimit = -70.0f;            // blocks at or below this say nothing about the voice, LUFS / dBTP
constexpr float noPeak = -100.0f;               // a block with no true peak measured
constexpr double lufsOffset = 0.691;
constexpr double dbToPowerExponent = 0.23025850929940458; // ln(10) / 10
constexpr float dbToGainExponent = 0.11512925464970229f;  // ln(10) / 20

// Evening out: the voice's local level is the mean of the summed blocks in a
// window of 100 blocks either side, widened up to 800 until it holds 20.
constexpr int firstHalfWidth = 100, lastHalfWidth = 800, fewestLocalBlocks = 20;
// The smoothing's pole: a time constant of 25 blocks (250 ms).
const float smoothing = std::exp (-0.04f);

// Stray peaks: the voice's loud peaks are the 90th percentile of its block
// peaks; a cut spreads 130 ms either side, full over the first 30 ms.
constexpr int fewestPeaks = 50;
constexpr double peakPercentile = 0.9;
constexpr int spreadBlocks = 13, fullSpreadBlocks = 3;
constexpr float spreadFade = 11.0f;
constexpr float strayRunDb = 1.0f;

// The target loop stops once the prediction moves by less than this, dB.
constexpr float targetSettledDb = 0.01f;
constexpr float cutChangedDb = 0.01f;

// A short-term cut fades out at this much per block on both sides, dB.
constexpr float cutReleaseDb = 0.05f;

inline bool counts (std::span<const std::uint8_t> mask, std::size_t i) noexcept
{
    return mask.empty() || (i < mask.size() && mask[i] == maskPlays);
}

inline double lufsToPower (double lufs) noexcept
{
    return std::exp ((lufs + lufsOffset) * dbToPowerExponent);
}

//==============================================================================
void evenOut (std::vector<float>& g, std::span<const float> loudness, std::span<const std::uint8_t> speech,
              std::span<const std::uint8_t> mask, const LoudnessTargets& targets)
{
    const auto n = g.size();

    // Running sums of the power and the count of the blocks the voice's level is made of.
    std::vector<double> power (n + 1, 0.0);
    std::vector<std::int32_t> count (n + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto used = speech[i] != 0 && counts (mask, i) && loudness[i] > quietLimit;
        power[i + 1] = power[i] + (used ? lufsToPower (loudness[i]) : 0.0);
        count[i + 1] = count[i] + (used ? 1 : 0);
    }

    if (count[n] == 0)
        return;

    const auto overall = powerToLufs (power[n] / count[n]);
    const auto tolerance = std::max (0.0f, targets.tolerance);

    std::vector<std::uint8_t> set (n, 0);
    for (std::size_t i = 0; i < n; ++i)
    {
        if (speech[i] == 0)
            continue;

        for (auto w = firstHalfWidth;; w *= 2)
        {
            const auto from = (std::size_t) std::max<std::int64_t> (0, (std::int64_t) i - w);
            const auto to = std::min (i + (std::size_t) w + 1, n);
            const auto held = count[to] - count[from];

            if (held >= fewestLocalBlocks || w >= lastHalfWidth)
            {
                if (held > 0)
                {
                    const auto local = powerToLufs (std::max (0.0, power[to] - power[from]) / held);
                    const auto d = overall - local;
                    const auto e = std::max (0.0f, std::abs (d) - tolerance);
                    g[i] = std::clamp (d < 0.0f ? -e : e, -targets.maxCut, targets.maxBoost);
                    set[i] = 1;
                }
                break;
            }
        }
    }

    // Between the blocks that were set the gain moves in a straight line;
    // before the first and after the last it stays flat.
    std::int64_t previous = -1;
    for (std::size_t i = 0; i < n; ++i)
    {
        if (set[i] == 0)
            continue;

        if (previous < 0)
        {
            std::fill (g.begin(), g.begin() + (std::ptrdiff_t) i, g[i]);
        }
        else
        {
            const auto a = (std::size_t) previous;
            const auto span = (float) (i - a);
            for (auto j = a + 1; j < i; ++j)
                g[j] = g[a] + (float) (j - a) / span * (g[i] - g[a]);
        }
        previous = (std::int64_t) i;
    }
    if (previous < 0)
        std::fill (g.begin(), g.end(), 0.0f);
    else
        std::fill (g.begin() + previous + 1, g.end(), g[(std::size_t) previous]);

    for (std::size_t i = 1; i < n; ++i)
        g[i] = smoothing * g[i - 1] + (1.0f - smoothing) * g[i];
    for (auto i = n; i-- > 1;)
        g[i - 1] = smoothing * g[i] + (1.0f - smoothing) * g[i - 1];
}

void tameStrays (LoudnessCurve& curve, std::vector<float>& g, std::span<const float> truePeaks,
                 std::span<const std::uint8_t> speech, std::span<const std::uint8_t> mask,
                 const LoudnessTargets& targets)
{
    const auto n = g.size();

    std::vector<float> peaks;
    for (std::size_t i = 0; i < n; ++i)
        if (speech[i] != 0 && counts (mask, i) && truePeaks[i] > quietLimit)
            peaks.push_back (truePeaks[i] + g[i]);
    if ((int) peaks.size() < fewestPeaks)
        return;

    const auto at = (std::size_t) std::floor ((double) (peaks.size() - 1) * peakPercentile);
    std::nth_element (peaks.begin(), peaks.begin() + (std::ptrdiff_t) at, peaks.end());
    const auto limit = peaks[at] + std::max (0.0f, targets.strayDb);

    std::vector<float> spread (n, 0.0f);
    for (std::size_t c = 0; c < n; ++c)
    {
        if (! counts (mask, c) || ! (truePeaks[c] > quietLimit))
            continue;

        const auto excess = truePeaks[c] + g[c] - limit;
        if (! (excess > 0.0f))
            continue;

        const auto from = (std::size_t) std::max<std::int64_t> (0, (std::int64_t) c - spreadBlocks);
        const auto to = std::min (c + spreadBlocks + 1, n);
        for (auto j = from; j < to; ++j)
        {
            const auto d = (int) (j > c ? j - c : c - j);
            const auto weight = d <= fullSpreadBlocks ? 1.0f : 1.0f - (float) (d - fullSpreadBlocks) / spreadFade;
            spread[j] = std::max (spread[j], weight * excess);
        }
    }

    std::int64_t runStart = -1;
    for (std::size_t i = 0; i <= n; ++i)
    {
        const auto inRun = i < n && spread[i] >= strayRunDb;
        if (inRun && runStart < 0)
            runStart = (std::int64_t) i;
        else if (! inRun && runStart >= 0)
        {
            curve.strays.emplace_back ((std::int32_t) runStart, (std::int32_t) i);
            runStart = -1;
        }
        if (i < n)
            g[i] -= spread[i];
    }
}
} // namespace

//==============================================================================
namespace
{
/** Each block's highest allowed gain: the room its own true peak and its two
    neighbours' on either side leave under the true-peak target, at most 40 dB.
*/
std::vector<float> ceilingsOf (std::span<const float> truePeaks, std::size_t n, const LoudnessTargets& targets)
{
    std::vector<float> room (n, maxCurveGainDb);
    for (std::size_t j = 0; j < n && j < truePeaks.size(); ++j)
        if (truePeaks[j] > noPeak)
            room[j] = std::min (maxCurveGainDb, targets.truePeak - truePeaks[j]);

    std::vector<float> ceilings (n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto from = i >= 2 ? i - 2 : 0;
        const auto to = std::min (i + 2, n - 1);
        auto c = room[from];
        for (auto j = from + 1; j <= to; ++j)
            c = std::min (c, room[j]);
        ceilings[i] = c;
    }
    return ceilings;
}

/** The gains under their ceilings, with at most 1.5 dB between neighbours. */
void clampToCeilings (std::span<const float> gains, const std::vector<float>& ceilings, std::vector<float>& out)
{
    const auto n = gains.size();
    out.resize (n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = std::min (gains[i], ceilings[i]);

    for (std::size_t i = 1; i < n; ++i)
        out[i] = std::min (out[i], out[i - 1] + peakSlopeDb);
    for (auto i = n; i-- > 1;)
        out[i - 1] = std::min (out[i - 1], out[i] + peakSlopeDb);
}
} // namespace

std::vector<float> applyPeakCeiling (std::span<const float> gains, std::span<const float> truePeaks,
                                     const LoudnessTargets& targets)
{
    std::vector<float> out;
    clampToCeilings (gains, ceilingsOf (truePeaks, gains.size(), targets), out);
    return out;
}

std::vector<float> shortTermCuts (std::span<const float> gains, std::span<const float> loudness,
                                  std::span<const std::uint8_t> mask, const LoudnessTargets& targets)
{
    const auto n = gains.size();
    std::vector<float> cut (n, 0.0f);
    if (! targets.shortTermOn)
        return cut;

    std::vector<std::int32_t> blocks;
    const auto powers = blockPowers (loudness.first (std::min (loudness.size(), n)), mask, gains, &blocks);
    if (powers.empty())
        return cut;

    const auto count = (std::int64_t) powers.size();
    const auto w = std::min<std::int64_t> (targets.momentary ? momentaryBlocks : shortTermBlocks, count);
    const auto means = windowMeans (powers, (int) w, 1);

    std::vector<float> excess (means.size());
    for (std::size_t k = 0; k < means.size(); ++k)
        excess[k] = std::max (0.0f, powerToLufs (means[k]) - targets.shortTerm);

    // The largest excess of the windows holding each position, by a queue of
    // window starts whose excesses fall from front to back.
    std::deque<std::int64_t> queue;
    const auto lastWindow = (std::int64_t) excess.size() - 1;
    for (std::int64_t j = 0; j < count; ++j)
    {
        if (j <= lastWindow)
        {
            while (! queue.empty() && excess[(std::size_t) queue.back()] <= excess[(std::size_t) j])
                queue.pop_back();
            queue.push_back (j);
        }
        while (! queue.empty() && queue.front() <= j - w)
            queue.pop_front();
        if (! queue.empty())
            cut[(std::size_t) blocks[(std::size_t) j]] = excess[(std::size_t) queue.front()];
    }

    // A block that is not heard keeps the cut before it, so the gain does
    // not jump across a cut pause.
    for (std::size_t i = 1; i < n; ++i)
        if (! counts (mask, i))
            cut[i] = std::max (cut[i], cut[i - 1]);

    for (std::size_t i = 1; i < n; ++i)
        cut[i] = std::max (cut[i], cut[i - 1] - cutReleaseDb);
    for (auto i = n; i-- > 1;)
        cut[i - 1] = std::max (cut[i - 1], cut[i] - cutReleaseDb);

    return cut;
}

LoudnessCurve computeLoudnessCurve (std::span<const float> loudnessIn, std::span<const float> truePeaksIn,
                                    std::span<const std::uint8_t> speechIn, std::span<const std::uint8_t> mask,
                                    std::int32_t samplesPerBlock, const LoudnessTargets& targets, float correction,
                                    int* roundsTaken)
{
    if (roundsTaken != nullptr)
        *roundsTaken = 0;

    LoudnessCurve curve;
    curve.samplesPerBlock = samplesPerBlock;

    const auto n = std::min ({ loudnessIn.size(), truePeaksIn.size(), speechIn.size() });
    if (n == 0)
        return curve;

    const auto loudness = loudnessIn.first (n);
    const auto truePeaks = truePeaksIn.first (n);
    const auto speech = speechIn.first (n);

    std::vector<float> g (n, 0.0f);
    if (targets.evenOut)
        evenOut (g, loudness, speech, mask, targets);
    if (targets.tameStrays)
        tameStrays (curve, g, truePeaks, speech, mask, targets);

    const auto ceilings = ceilingsOf (truePeaks, n, targets);
    std::vector<float> applied;
    clampToCeilings (g, ceilings, applied);
    const auto aim = targets.integrated + correction;

    std::vector<double> powers;
    for (int round = 0; round < maxTargetRounds; ++round)
    {
        if (roundsTaken != nullptr)
            *roundsTaken = round + 1;

        blockPowersInto (powers, loudness, mask, applied);
        if (powers.empty())
            break;

        const auto predicted = integratedLoudness (powers, targets.gate);
        if (! (predicted > -100.0f))
            break;

        const auto delta = aim - predicted;
        for (auto& x : g)
            x = std::min (maxCurveGainDb, x + delta);
        clampToCeilings (g, ceilings, applied);

        bool changed = false;
        if (targets.shortTermOn)
        {
            const auto cuts = shortTermCuts (applied, loudness, mask, targets);
            for (std::size_t i = 0; i < n; ++i)
            {
                g[i] -= cuts[i];
                changed = changed || cuts[i] > cutChangedDb;
            }
            if (changed)
                clampToCeilings (g, ceilings, applied);
        }

        if (std::abs (delta) < targetSettledDb && ! changed)
            break;
    }

    curve.gainDb = std::move (applied);
    curve.gain.resize (n);
    for (std::size_t i = 0; i < n; ++i)
        curve.gain[i] = std::exp (curve.gainDb[i] * dbToGainExponent);
    return curve;
}
} // namespace vellora
