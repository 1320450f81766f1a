/*
 * Finds click candidates in a recording and works out a repair for each. A streaming detector fits
 * a linear-prediction model to each window and flags samples whose prediction error stands far
 * above a robust error scale. The detections are merged into padded clusters. Each cluster is then
 * reread with a margin on both sides, widened while the roughness beside it stays high, and
 * replaced by interpolation; it is kept only if the repair at least halves the curvature, and is
 * then measured. ClickDetector holds a sliding buffer whose first sample sits at recording index
 * base, plus a cursor to the next window. findClickCandidates reads clusters in batches and
 * refines each batch, optionally on helper threads, without changing the order of the results.
 */
#include "analysis/ClickCandidates.h"

#include "analysis/Fft.h"
#include "analysis/GapInterpolation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <thread>

namespace vellora
{
namespace
{
constexpr double pi = 3.141592653589793;

// Rounds to the nearest sample: 0.021 s at 48000 Hz gives 1008.
std::int32_t samplesOf (double seconds, double sampleRate) noexcept
{
    return (std::int32_t) std::lround (seconds * sampleRate);
}
} // namespace

// Each size is a duration turned into samples at the rate, with a floor for low rates. At 48 kHz:
// window max(256, 1008) = 1008, extension 144, peakGuard 48, scaleLength 192, scaleGap 19,
// padBefore 7, padAfter 29, reach 7, spanLimit 240.
ClickSizes ClickSizes::forRate (double fs) noexcept
{
    ClickSizes s;
    s.window = std::max (256, samplesOf (0.021, fs));
    s.extension = std::max (8, samplesOf (0.003, fs));
    s.peakGuard = std::max (4, samplesOf (0.001, fs));
    s.scaleLength = std::max (16, samplesOf (0.004, fs));
    s.scaleGap = std::max (4, samplesOf (0.0004, fs));
    s.padBefore = std::max (3, samplesOf (0.00015, fs));
    s.padAfter = std::max (6, samplesOf (0.0006, fs));
    s.baselineFrom = samplesOf (0.012, fs);
    s.baselineTo = samplesOf (0.001, fs);
    s.reach = std::max (4, samplesOf (0.00015, fs));
    s.spanLimit = samplesOf (0.005, fs);
    s.backLimit = samplesOf (0.001, fs);
    s.measureMargin = std::max (8, samplesOf (0.001, fs));
    // Capped at the margin read on each side of a cluster.
    s.contextLength = std::min (samplesOf (0.02, fs), margin);
    return s;
}

//==============================================================================
ClickDetector::ClickDetector (double sampleRate)
    : sizes (ClickSizes::forRate (sampleRate))
{
    // Sized once; every window fills these to exactly sizes.window values.
    error.resize ((size_t) sizes.window);
    magnitude.resize ((size_t) sizes.window);
    scratch.resize ((size_t) sizes.window);
}

// Positions outside the held buffer read as silence, so predictions at the buffer's edges see
// zeros.
float ClickDetector::sampleAt (std::int64_t t) const noexcept
{
    const auto i = t - base;
    return i >= 0 && i < (std::int64_t) buffer.size() ? buffer[(size_t) i] : 0.0f;
}

void ClickDetector::scanCompleteWindows()
{
    const auto w = (std::int64_t) sizes.window;
    const auto end = [this] { return base + (std::int64_t) buffer.size(); };

    // A window is scanned only once half a window past its end is buffered, so its model has its
    // full right context. With w = 1008, the window at next needs samples up to next + 1512.
    while (next + w + w / 2 <= end())
    {
        detectWindow (next);
        next += w;
    }

    // The next window looks back half a window for its model and 16 samples
    // more for its first predictions.
    const auto keepFrom = std::max (base, next - w / 2 - ClickSizes::order);
    if (keepFrom > base)
    {
        buffer.erase (buffer.begin(), buffer.begin() + (std::ptrdiff_t) (keepFrom - base));
        base = keepFrom;
    }
}

// At the end, windows run with whatever context is left; detectWindow clips the model's range to
// the buffer and reads missing samples as 0.
void ClickDetector::scanRemainingWindows()
{
    const auto end = base + (std::int64_t) buffer.size();
    for (; next < end; next += sizes.window)
        detectWindow (next);
}

// Fits an order-16 predictor to the window and its context, then computes the prediction error
// over the window. The error's robust scale is taken from its median magnitude. Local error peaks
// at 5 or more times that scale become detections, each with the extent of its neighbouring large
// errors.
void ClickDetector::detectWindow (std::int64_t s)
{
    constexpr int order = ClickSizes::order;
    const auto w = sizes.window;
    const auto half = (std::int64_t) (w / 2);
    const auto end = base + (std::int64_t) buffer.size();

    // The model comes from the window with half a window of context each side.
    const auto lo = std::max (base, s - half);
    const auto hi = std::min (end, s + w + half);
    if (hi - lo <= 0)
        return;

    // In double from here on; each sum below adds its terms in the order of
    // its index, the loops only run several sums side by side.
    const auto count = hi - lo;
    context.resize ((size_t) count);
    for (std::int64_t i = 0; i < count; ++i)
        context[(size_t) i] = buffer[(size_t) (lo - base + i)];

    // Autocorrelation at lags 0..order. The first loop covers the first order samples, whose lag-k
    // partner would lie before the context.
    std::array<double, order + 1> r {};
    for (std::int64_t i = 0; i < std::min<std::int64_t> (order, count); ++i)
        for (std::int64_t k = 0; k <= i; ++k)
            r[(size_t) k] += context[(size_t) i] * context[(size_t) (i - k)];
    for (std::int64_t i = order; i < count; ++i)
    {
        const auto* back = context.data() + i;
        for (int k = 0; k <= order; ++k)
            r[(size_t) k] += back[0] * back[-k];
    }

    // Silence yields neither a model nor detections.
    if (r[0] <= 1e-12)
        return;

    // A tiny boost of the zero-lag term keeps the recursion stable on nearly predictable signals.
    r[0] *= 1.0001;
    const auto a = levinsonDurbin (std::vector<double> (r.begin(), r.end()), order);

    // Prediction error over the window, from the samples of the window and
    // the order before it (silence outside the buffer).
    samples.resize ((size_t) (w + order));
    // samples[i] is the sample at s - order + i, so x[j] below is the sample at s + j - k, and
    // error[j] sums a[k] times the sample k back.
    for (int i = 0; i < w + order; ++i)
        samples[(size_t) i] = sampleAt (s - order + i);

    sums.assign ((size_t) w, 0.0);
    for (int k = 0; k <= order; ++k)
    {
        const auto ak = a[(size_t) k];
        const auto* x = samples.data() + order - k;
        for (int j = 0; j < w; ++j)
            sums[(size_t) j] += ak * x[j];
    }
    for (int j = 0; j < w; ++j)
        error[(size_t) j] = (float) sums[(size_t) j];

    for (int j = 0; j < w; ++j)
        magnitude[(size_t) j] = std::abs (error[(size_t) j]);

    scratch = magnitude;
    std::nth_element (scratch.begin(), scratch.begin() + w / 2, scratch.end());
    // 1.4826 times the median absolute value is the usual normal-consistent scale estimate,
    // floored at 1e-6 so a silent window cannot divide by zero.
    const auto sigma = std::max (1e-6f, 1.4826f * scratch[(size_t) (w / 2)]);

    const auto guard = sizes.peakGuard, reachLimit = sizes.extension;
    const auto gap = sizes.scaleGap, length = sizes.scaleLength;

    for (int j = 0; j < w; ++j)
    {
        const auto peak = magnitude[(size_t) j];
        auto z = peak / sigma;
        // Written negated so that a NaN score is skipped too.
        if (! (z >= 5.0f))
            continue;

        // Only the largest error within the guard distance is a peak.
        bool larger = false;
        // Only a strictly larger neighbour suppresses the peak; equal values within the guard each
        // pass, and the merge step joins them later.
        for (int i = std::max (0, j - guard); i <= std::min (j + guard, w - 1) && ! larger; ++i)
            larger = magnitude[(size_t) i] > peak;
        if (larger)
            continue;

        // The extent: the neighbours still well above the error scale.
        const auto t = std::max (2.0f * sigma, 0.04f * peak);
        int p = j, q = j;
        // Grows at most extension samples each way and stays inside the window.
        for (int step = 0; step < reachLimit && p > 0 && magnitude[(size_t) (p - 1)] > t; ++step)
            --p;
        for (int step = 0; step < reachLimit && q < w - 1 && magnitude[(size_t) (q + 1)] > t; ++step)
            ++q;

        // Against the error just beside the extent (further away after it,
        // where a click's own ringing lasts longer).
        double sumSquares = 0.0;
        int values = 0;
        // scaleLength values ending scaleGap before the extent, then scaleLength values starting 3
        // * scaleGap after it, clipped to the window.
        for (int i = std::max (0, p - gap - length); i < p - gap; ++i, ++values)
            sumSquares += (double) magnitude[(size_t) i] * magnitude[(size_t) i];
        for (int i = q + 3 * gap + 1; i < std::min (q + 3 * gap + 1 + length, w); ++i, ++values)
            sumSquares += (double) magnitude[(size_t) i] * magnitude[(size_t) i];

        // With fewer than 8 local values the window-wide score stands. Otherwise the score can
        // only drop, as it does inside a loud burst.
        if (values >= 8)
        {
            const auto rms = (float) std::sqrt (sumSquares / values);
            z = std::min (z, peak / std::max (1e-6f, 2.0f * rms));
        }

        if (z >= 5.0f)
            detections.push_back ({ s + j, z, s + p, s + q + 1 });
    }
}

//==============================================================================
std::vector<ClickDetection> mergeClickDetections (std::vector<ClickDetection> detections, const ClickSizes& sizes)
{
    // Stable sort by start, so detections with equal starts keep their order and the result does
    // not depend on it.
    std::stable_sort (detections.begin(), detections.end(),
                      [] (const ClickDetection& a, const ClickDetection& b) { return a.start < b.start; });

    std::vector<ClickDetection> clusters;
    for (const auto& d : detections)
    {
        // A detection joins the last cluster when the cluster's end plus padBefore reaches the
        // detection's padded start. At 48 kHz, [1000, 1003) pads to [993, 1032), and a detection
        // starting at 1040 pads to 1033 ≤ 1039 and merges. A cluster keeps its first detection's
        // peak.
        const auto from = d.start - sizes.padBefore, to = d.end + sizes.padAfter;
        if (! clusters.empty() && clusters.back().end + sizes.padBefore >= from)
        {
            auto& last = clusters.back();
            last.end = std::max (last.end, to);
            last.score = std::max (last.score, d.score);
        }
        else
        {
            clusters.push_back ({ d.peak, d.score, from, to });
        }
    }
    return clusters;
}

//==============================================================================
double peakSlopeEnergy (const std::vector<std::vector<float>>& x, std::int64_t lo, std::int64_t hi, std::int64_t a,
                        std::int64_t b, const std::vector<std::vector<float>>& replacement, std::int32_t run)
{
    // The window ends at the last sample read: at high rates a widened
    // stretch plus the margin could otherwise run past it.
    lo = std::max<std::int64_t> (lo, 1);
    // lo is at least 1 so that the index j - 1 exists.
    hi = x.empty() ? -1 : std::min (hi, (std::int64_t) x[0].size() - 1);
    if (hi < lo)
        return 0.0;

    const auto valueAt = [&] (size_t c, std::int64_t i) -> double
    {
        return i >= a && i < b ? (double) replacement[c][(size_t) (i - a)] : (double) x[c][(size_t) i];
    };

    std::vector<double> v ((size_t) (hi - lo + 1), 0.0);
    for (size_t c = 0; c < x.size(); ++c)
        for (auto j = lo; j <= hi; ++j)
        {
            const auto slope = valueAt (c, j) - valueAt (c, j - 1);
            v[(size_t) (j - lo)] += slope * slope;
        }

    double sum = 0.0, best = 0.0;
    for (size_t i = 0; i < v.size(); ++i)
    {
        sum += v[i];
        // Until run values have been added, the partial sums count as well.
        if (i >= (size_t) run)
            sum -= v[i - (size_t) run];
        best = std::max (best, sum);
    }
    return best;
}

namespace
{
/** Second-difference energy over 16 times the energy, over [a, b) of the
    channels, 0 when there is no energy: 1 for a pure alternation at half the
    sample rate, small for smooth signals. `a` must be at least 2.
*/
double brightnessRatio (const std::vector<std::vector<float>>& x, std::int64_t a, std::int64_t b)
{
    double curvature = 0.0, energy = 0.0;
    for (const auto& channel : x)
        for (auto i = a; i < b; ++i)
        {
            const auto d = (double) channel[(size_t) i] - 2.0 * channel[(size_t) (i - 1)] + channel[(size_t) (i - 2)];
            curvature += d * d;
            energy += (double) channel[(size_t) i] * channel[(size_t) i];
        }
    return energy > 0.0 ? curvature / (16.0 * energy) : 0.0;
}

/** Second-difference energy of the channels over i = from .. to (both
    included), with the replacement in [a, b) when one is given.
*/
double curvatureEnergy (const std::vector<std::vector<float>>& x, std::int64_t from, std::int64_t to, std::int64_t a,
                        std::int64_t b, const std::vector<std::vector<float>>* replacement)
{
    double sum = 0.0;
    for (size_t c = 0; c < x.size(); ++c)
    {
        const auto y = [&] (std::int64_t i) -> double
        {
            return replacement != nullptr && i >= a && i < b ? (double) (*replacement)[c][(size_t) (i - a)]
                                                             : (double) x[c][(size_t) i];
        };
        for (auto i = from; i <= to; ++i)
        {
            // Reads i - 1 and i + 1, so from must be at least 1 and to + 1 inside the read.
            const auto d = y (i + 1) - 2.0 * y (i) + y (i - 1);
            sum += d * d;
        }
    }
    return sum;
}

/** Share of the removed difference's spectral energy at or above 3 kHz. */
float highFrequencyShare (const std::vector<std::vector<float>>& removed, double sampleRate)
{
    const auto span = removed.empty() ? 0 : (int) removed[0].size();
    // Power of two of at least 256 covering the span, zero-padded beyond it.
    int size = 256;
    while (size < span)
        size *= 2;

    double total = 0.0, high = 0.0;
    std::vector<std::complex<float>> spectrum ((size_t) size);
    for (const auto& r : removed)
    {
        std::fill (spectrum.begin(), spectrum.end(), std::complex<float>());
        for (int i = 0; i < span; ++i)
        {
            // A Hann window over the span only.
            const auto window = 0.5 - 0.5 * std::cos (2.0 * pi * (i + 0.5) / span);
            spectrum[(size_t) i] = { (float) (window * r[(size_t) i]), 0.0f };
        }
        fft (spectrum);

        // DC and the Nyquist bin are left out. At 48 kHz with size 256 a bin is 187.5 Hz wide, so
        // bin 16 (3000 Hz) is the first counted as high.
        for (int bin = 1; bin < size / 2; ++bin)
        {
            const auto power = (double) std::norm (spectrum[(size_t) bin]);
            total += power;
            if (sampleRate * bin / size >= 3000.0)
                high += power;
        }
    }
    return total > 0.0 ? (float) (high / total) : 0.0f;
}
} // namespace

// x holds the cluster with margin frames on each side, so local index margin is cluster.start.
// Returns false when the read is too short or the cluster empty, or when no repair halves the
// curvature; result is written only on true.
bool refineClickCluster (const ClickDetection& cluster, const std::vector<std::vector<float>>& x,
                         const ClickSizes& sizes, double sampleRate, ClickCandidate& result)
{
    constexpr auto margin = (std::int64_t) ClickSizes::margin;
    const auto w = cluster.end - cluster.start;
    const auto frames = w + 2 * margin;

    if (x.empty() || w <= 0)
        return false;
    for (const auto& channel : x)
        if ((std::int64_t) channel.size() < frames)
            return false;

    // Roughness: the second difference, summed over the channels.
    std::vector<double> rough ((size_t) frames, 0.0);
    for (const auto& channel : x)
        for (std::int64_t i = 1; i < frames - 1; ++i)
            rough[(size_t) i] += std::abs ((double) channel[(size_t) i + 1] - 2.0 * channel[(size_t) i]
                                           + channel[(size_t) i - 1]);

    // The stretch grows while the roughness just beside it stays well above
    // what it is shortly before the cluster.
    const auto baseLo = std::max<std::int64_t> (1, margin - sizes.baselineFrom);
    const auto baseHi = std::max<std::int64_t> (baseLo + 1, margin - sizes.baselineTo);
    std::vector<double> baseline (rough.begin() + baseLo, rough.begin() + baseHi);
    std::nth_element (baseline.begin(), baseline.begin() + (baseHi - baseLo) / 2, baseline.end());
    const auto threshold = ClickSizes::exceedance * std::max (1e-7, baseline[(size_t) ((baseHi - baseLo) / 2)]);

    const auto anyAbove = [&] (std::int64_t from, std::int64_t to)
    {
        for (auto i = from; i < to; ++i)
            if (rough[(size_t) i] > threshold)
                return true;
        return false;
    };

    // Extends the end one sample at a time while any roughness in the next reach samples exceeds
    // the threshold. It stops when the stretch from the cluster start reaches spanLimit, or when
    // it comes within 120 samples of the end of the read.
    auto k = margin + w;
    while (k - margin < sizes.spanLimit)
    {
        if (k + sizes.reach >= frames - 120)
            break;
        if (! anyAbove (std::max<std::int64_t> (1, k), std::min (k + sizes.reach, frames - 1)))
            break;
        ++k;
    }

    auto l = margin;
    // The start is moved back only if the end stopped short of the limit: by at most backLimit
    // samples, and never past a total stretch of spanLimit.
    if (k - margin < sizes.spanLimit)
    {
        while (margin - l < sizes.backLimit)
        {
            if (! anyAbove (std::max<std::int64_t> (1, l - sizes.reach), std::min (l, frames - 1)))
                break;
            --l;
            if (k - l >= sizes.spanLimit)
                break;
        }
    }

    // Both repairs are judged over the widened range plus measureMargin each side, by their
    // steepest stretch of 2 * measureMargin samples.
    const auto lo = std::min (l, margin) - sizes.measureMargin;
    const auto hi = std::max (margin + w, k) + sizes.measureMargin;
    const auto run = 2 * sizes.measureMargin;

    std::vector<const float*> channels;
    for (const auto& channel : x)
        channels.push_back (channel.data());

    // Replacement for the cluster's own w frames starting at local index margin, one vector per
    // channel.
    auto replacement = interpolateChannels (channels, frames, margin, (std::int32_t) w);
    auto cs = margin, ce = margin + w;

    if (l != margin || k != margin + w)
    {
        const auto narrow = peakSlopeEnergy (x, lo, hi, cs, ce, replacement, run);
        auto wide = interpolateChannels (channels, frames, l, (std::int32_t) (k - l));
        // The wider repair is used only if its peak slope energy is strictly lower; ties keep the
        // cluster's own span.
        if (narrow > peakSlopeEnergy (x, lo, hi, l, k, wide, run))
        {
            replacement = std::move (wide);
            cs = l;
            ce = k;
        }
    }

    // A repair must at least halve the curvature of the stretch.
    const auto before = curvatureEnergy (x, cs - 1, ce, cs, ce, nullptr);
    const auto after = curvatureEnergy (x, cs - 1, ce, cs, ce, &replacement);
    if (! (0.5 * before > after))
        return false;

    // The removed difference, per channel.
    const auto span = ce - cs;
    std::vector<std::vector<float>> removed (x.size(), std::vector<float> ((size_t) span));
    for (size_t c = 0; c < x.size(); ++c)
        for (std::int64_t i = 0; i < span; ++i)
            removed[c][(size_t) i] = x[c][(size_t) (cs + i)] - replacement[c][(size_t) i];

    // Per sample, the largest removed magnitude over the channels. strongSamples counts the
    // samples at least half the peak: with peak 0.8, those at 0.4 or more.
    float peak = 0.0f;
    std::vector<float> largest ((size_t) span, 0.0f);
    for (std::int64_t i = 0; i < span; ++i)
    {
        for (const auto& r : removed)
            largest[(size_t) i] = std::max (largest[(size_t) i], std::abs (r[(size_t) i]));
        peak = std::max (peak, largest[(size_t) i]);
    }

    std::int32_t strong = 0;
    for (const auto value : largest)
        strong += value >= 0.5f * peak ? 1 : 0;

    // Same ratio as brightnessRatio, but the removed signal is padded with two zeros on each side,
    // so the jumps at its edges count toward the sharpness.
    double curvature = 0.0, energy = 0.0;
    for (const auto& r : removed)
    {
        const auto at = [&] (std::int64_t i) { return i >= 0 && i < span ? (double) r[(size_t) i] : 0.0; };
        for (std::int64_t i = 0; i < span + 2; ++i)
        {
            const auto d = at (i) - 2.0 * at (i - 1) + at (i - 2);
            curvature += d * d;
        }
        for (const auto value : r)
            energy += (double) value * value;
    }

    // RMS over up to contextLength samples before the stretch, over all channels, clipped at the
    // start of the read.
    const auto contextLength = (std::int64_t) sizes.contextLength;
    double contextEnergy = 0.0;
    std::int64_t contextSamples = 0;
    for (const auto& channel : x)
        for (auto i = std::max<std::int64_t> (0, cs - contextLength); i < cs; ++i, ++contextSamples)
            contextEnergy += (double) channel[(size_t) i] * channel[(size_t) i];
    const auto contextRms = contextSamples > 0 ? std::sqrt (contextEnergy / (double) contextSamples) : 0.0;

    result = ClickCandidate();
    // cs - margin is the stretch's offset from the cluster start, so widening back moves the
    // position earlier.
    result.position = cluster.start + (cs - margin);
    result.width = (std::int32_t) span;
    result.score = cluster.score;
    result.strongSamples = strong;
    result.sharpness = energy > 0.0 ? (float) (curvature / (16.0 * energy)) : 0.0f;
    result.highFraction = highFrequencyShare (removed, sampleRate);
    result.spanBrightness = (float) brightnessRatio (x, std::max<std::int64_t> (2, cs), std::min (frames, ce));
    // Mean of the brightness after and before the stretch; each start is raised to at least 2, as
    // brightnessRatio reads two samples back.
    result.contextBrightness = (float) (0.5 * (brightnessRatio (x, std::max<std::int64_t> (2, ce),
                                                                std::min (frames, ce + contextLength))
                                               + brightnessRatio (x, std::max<std::int64_t> (2, cs - contextLength),
                                                                  std::min (frames, cs))));
    // 99 dB stands for no or silent context. Otherwise, for example, peak 0.5 over a context RMS
    // of 0.005 gives 40 dB.
    result.peakOverContextDb = contextSamples == 0 || contextRms <= 1e-9
                                   ? 99.0f
                                   : (float) (20.0 * std::log10 (std::max (1e-9, (double) peak) / contextRms));
    result.replacement = std::move (replacement);
    return true;
}

//==============================================================================
namespace
{
/** A cluster with the audio read around it, and what its refinement gave. */
struct ClusterWork
{
    ClickDetection cluster;
    std::vector<std::vector<float>> audio;
    ClickCandidate candidate;
    // Set by refineBatch; only kept clusters reach the candidates.
    bool kept = false;
};

/** Clusters read ahead before they are refined together: few enough that a
    stop is heard within a few milliseconds of refinement. */
constexpr size_t clustersPerBatch = 8;

void refineBatch (std::vector<ClusterWork>& batch, const ClickSizes& sizes, double sampleRate, int helperThreads)
{
    const auto refine = [&] (ClusterWork& work)
    {
        work.kept = refineClickCluster (work.cluster, work.audio, sizes, sampleRate, work.candidate);
        // Frees the cluster's audio once it is refined, so a batch holds only results from then
        // on.
        work.audio = {};
    };

    if (helperThreads <= 0 || batch.size() < 2)
    {
        for (auto& work : batch)
            refine (work);
        return;
    }

    // Each cluster is refined by whichever thread takes it next; the results
    // stay in their places, so the order never depends on the threads.
    std::atomic<size_t> nextIndex { 0 };
    const auto worker = [&]
    {
        for (auto i = nextIndex++; i < batch.size(); i = nextIndex++)
            refine (batch[i]);
    };

    std::vector<std::thread> helpers;
    for (int t = 0; t < helperThreads; ++t)
        helpers.emplace_back (worker);
    worker();
    for (auto& helper : helpers)
        helper.join();
}
} // namespace

bool findClickCandidates (std::vector<ClickDetection> detections, const RecordingReader& reader,
                          std::int32_t channels, std::int64_t length, double sampleRate,
                          const StopQuery& stopRequested, std::vector<ClickCandidate>& candidates,
                          int helperThreads)
{
    // Values below 1 count as 1, so there is always a channel to read into.
    channels = std::max (1, channels);
    const auto sizes = ClickSizes::forRate (sampleRate);
    const auto clusters = mergeClickDetections (std::move (detections), sizes);
    constexpr auto margin = (std::int64_t) ClickSizes::margin;

    std::vector<ClusterWork> batch;
    std::int64_t heldSamples = 0; // of the clusters in the batch
    std::vector<float*> pointers ((size_t) channels);

    const auto flush = [&]
    {
        refineBatch (batch, sizes, sampleRate, helperThreads);
        for (auto& work : batch)
            if (work.kept)
                candidates.push_back (std::move (work.candidate));
        batch.clear();
    };

    for (const auto& cluster : clusters)
    {
        // Checked before each cluster. On a stop, candidates already flushed stay in candidates,
        // and the unrefined batch is dropped.
        if (stopRequested != nullptr && stopRequested())
            return false;

        const auto w = cluster.end - cluster.start;
        // Skips clusters wider than widestCluster and clusters whose margins would fall outside
        // [0, length), so every read stays inside the recording.
        if (w > sizes.widestCluster() || cluster.start < margin || cluster.end + margin > length)
            continue;

        // Cleared before the read, so a read that fails leaves silence (which
        // gives no candidate) rather than the audio of an earlier cluster.
        ClusterWork work;
        work.cluster = cluster;
        work.audio.assign ((size_t) channels, std::vector<float> ((size_t) (w + 2 * margin), 0.0f));
        for (int c = 0; c < channels; ++c)
            pointers[(size_t) c] = work.audio[(size_t) c].data();
        if (reader != nullptr)
            reader (cluster.start - margin, (std::int32_t) (w + 2 * margin), pointers.data(), channels);

        for (auto& channel : work.audio)
            for (auto& sample : channel)
                if (! std::isfinite (sample))
                    sample = 0.0f;

        // A wide recording's clusters are refined fewer at a time, so the
        // audio held stays within a read's worth.
        heldSamples += (w + 2 * margin) * channels;
        batch.push_back (std::move (work));
        if (batch.size() >= clustersPerBatch || heldSamples >= samplesPerRead)
        {
            flush();
            heldSamples = 0;
        }
    }

    // Refines the last, partial batch; candidates end up in cluster order.
    flush();
    return true;
}

} // namespace vellora
