/*
 * Estimates the first four formants of a voiced block from its linear power spectrum. The
 * constructor builds, once for each spectrum size, cosine weights that turn power into a
 * pre-emphasised autocorrelation, plus cosine and sine tables for an envelope grid from 140 Hz in
 * 10 Hz steps. estimate only reads these tables, so it writes no shared state. It fits an order-12
 * all-pole model by Levinson-Durbin, evaluates the model's envelope on the grid, and takes the
 * first four local maxima as F1 to F4. When the constructor rejects its input, bins stays 0 and
 * every estimate returns 0.
 */
#include "analysis/FormantEstimator.h"

#include <algorithm>
#include <cmath>

namespace vellora
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double measuredTopHz = 5000.0;
constexpr double firstPointHz = 140.0;
constexpr double pointStepHz = 10.0;
constexpr double lastPointBelowTopHz = 100.0;
constexpr int leastBins = 32;
constexpr float lowestFirstFormantHz = 200.0f;
constexpr float highestFirstFormantHz = 1100.0f;
} // namespace

FormantEstimator::FormantEstimator (int binCount, double binWidthHz)
{
    if (! (binWidthHz > 0.0) || binCount <= 0)
        return;

    // Example: 23.4375 Hz bins (48 kHz, 2048 points, 1025 bins) give 213 bins below 5000 Hz, fewer
    // than binCount, so the first branch is taken.
    const double binsBelowTop = std::floor (measuredTopHz / binWidthHz);
    if (binsBelowTop <= static_cast<double> (binCount))
    {
        // Treat 0 .. 5000 Hz as the whole band, as the cosines below do.
        bins = static_cast<int> (binsBelowTop);
    }
    else
    {
        // The spectrum ends lower (a recording below 10 kHz): the cosines then
        // span up to the last bin, so the envelope must too, or every formant
        // would come out scaled by 5000 Hz over the real top.
        bins = binCount;
        bandTop = bins * binWidthHz;
    }
    if (bins < leastBins)
    {
        // With fewer than 32 usable bins the estimator stays empty, and estimate returns 0.
        bins = 0;
        return;
    }

    weights.resize (static_cast<std::size_t> ((order + 1) * bins));
    for (int j = 0; j <= order; ++j)
        for (int i = 1; i < bins; ++i)
        {
            // 1.8836 - 1.88 cos w is the power response of the pre-emphasis 1 - 0.94 / z.
            const double preEmphasis = 1.8836 - 1.88 * std::cos (pi * i / bins);
            // Bin 0 keeps a weight of 0, so the power at 0 Hz never counts.
            weights[static_cast<std::size_t> (j * bins + i)] = std::cos (j * pi * i / bins) * preEmphasis;
        }

    const double lastPoint = std::min (measuredTopHz, bandTop) - lastPointBelowTopHz;
    // With a 5000 Hz top the grid runs from 140 to 4900 Hz: floor(4760 / 10) + 1 = 477 points. The
    // 1e-9 stops an exact multiple from flooring one short.
    points = std::max (0, static_cast<int> (std::floor ((lastPoint - firstPointHz) / pointStepHz + 1e-9)) + 1);
    envelopeCos.resize (static_cast<std::size_t> (points * order));
    envelopeSin.resize (static_cast<std::size_t> (points * order));
    for (int m = 0; m < points; ++m)
    {
        const double w = pi * (firstPointHz + pointStepHz * m) / bandTop;
        for (int k = 1; k <= order; ++k)
        {
            envelopeCos[static_cast<std::size_t> (m * order + k - 1)] = std::cos (k * w);
            envelopeSin[static_cast<std::size_t> (m * order + k - 1)] = std::sin (k * w);
        }
    }
}

float FormantEstimator::estimate (const double* power, std::array<float, 4>& formants) const
{
    if (bins == 0 || points < 3)
        return 0.0f;

    // Autocorrelation of the pre-emphasised band, from its power spectrum.
    double r[order + 1];
    for (int j = 0; j <= order; ++j)
    {
        const double* weight = weights.data() + j * bins;
        double sum = 0.0;
        for (int i = 1; i < bins; ++i)
            sum += weight[i] * power[i];
        r[j] = sum;
    }
    if (! (r[0] > 0.0))
        return 0.0f;
    // Raising lag 0 by 0.01% keeps the recursion's error above zero for spectra that are nearly
    // predictable.
    r[0] *= 1.0001;

    // Levinson-Durbin: the all-pole model a[0 .. order].
    double a[order + 1] = { 1.0 };
    double previous[order + 1];
    double error = r[0];
    for (int i = 1; i <= order; ++i)
    {
        double acc = r[i];
        for (int j = 1; j < i; ++j)
            acc += a[j] * r[i - j];
        const double k = -acc / error;
        std::copy (a, a + i, previous);
        for (int j = 1; j < i; ++j)
            a[j] = previous[j] + k * previous[i - j];
        a[i] = k;
        error *= 1.0 - k * k;
        // A reflection coefficient of magnitude 1 or more makes the error non-positive, and the
        // model is then rejected.
        if (! (error > 0.0))
            return 0.0f;
    }

    // Peaks of the envelope 1 / |A(w)|^2, lowest first.
    float found[4] = {};
    int count = 0;
    double before = 0.0, at = 0.0;
    for (int m = 0; m < points && count < 4; ++m)
    {
        const double* c = envelopeCos.data() + m * order;
        const double* s = envelopeSin.data() + m * order;
        double re = 1.0, im = 0.0;
        for (int k = 0; k < order; ++k)
        {
            re += a[k + 1] * c[k];
            im -= a[k + 1] * s[k];
        }
        const double envelope = 1.0 / std::max (re * re + im * im, 1e-30);
        // The previous point is a peak when it rose from the point before it and is not below the
        // current one. Its frequency is that of point m - 1, so every estimate lies on the 10 Hz
        // grid.
        if (m >= 2 && at > before && at >= envelope)
            found[count++] = static_cast<float> (firstPointHz + pointStepHz * (m - 1));
        before = at;
        at = envelope;
    }

    if (count < 4 || found[0] < lowestFirstFormantHz || found[0] > highestFirstFormantHz)
        return 0.0f;

    std::copy (found, found + 4, formants.begin());
    // Least-squares D for Fn = (n - 0.5) D divides the sum of (n - 0.5) Fn by 0.25 + 2.25 + 6.25 +
    // 12.25 = 21. Formants of 500, 1500, 2500 and 3500 Hz give 21000 / 21 = 1000 Hz.
    return static_cast<float> ((0.5 * found[0] + 1.5 * found[1] + 2.5 * found[2] + 3.5 * found[3]) / 21.0);
}

float estimateFormants (const double* power, int binCount, double binWidthHz, std::array<float, 4>& formants)
{
    return FormantEstimator (binCount, binWidthHz).estimate (power, formants);
}

} // namespace vellora
