/*
 * Fills a gap of m samples in a channel by least-squares autoregressive interpolation. learnSides
 * fits order-40 prediction coefficients by the covariance method over the known samples on both
 * sides of the gap and solves the normal equations with solveCholesky. interpolateGap then gathers
 * the known samples' share of every prediction error that touches the gap, and solves a banded
 * system for the gap samples that minimise those errors. It falls back to a straight line when
 * that solve fails. levinsonDurbin stands apart and is not used by the gap code here.
 */
#include "analysis/GapInterpolation.h"

#include <algorithm>
#include <cmath>

namespace vellora
{
std::vector<double> levinsonDurbin (const std::vector<double>& r, int order)
{
    order = std::max (0, order);
    std::vector<double> a ((size_t) order + 1, 0.0);
    a[0] = 1.0;

    // Too few lags, or an r[0] that is not above 0, returns the predictor [1, 0, ...]; the negated
    // comparison also catches NaN.
    if (r.size() < (size_t) order + 1 || ! (r[0] > 0.0))
        return a;

    std::vector<double> previous (a.size());
    auto err = r[0];

    for (int i = 1; i <= order; ++i)
    {
        // acc is the correlation left between the order i - 1 predictor's error and the signal at
        // lag i; k is the reflection coefficient that cancels it.
        auto acc = r[(size_t) i];
        for (int j = 1; j < i; ++j)
            acc += a[(size_t) j] * r[(size_t) (i - j)];
        const auto k = -acc / err;

        // Each new coefficient reads the old values at both j and i - j, so the update works from
        // a copy; updating in place would mix new and old values.
        previous = a;
        for (int j = 1; j < i; ++j)
            a[(size_t) j] = previous[(size_t) j] + k * previous[(size_t) (i - j)];
        a[(size_t) i] = k;

        // Each order shrinks the error by 1 - k squared; once it is essentially zero the loop
        // stops and the higher coefficients stay 0 rather than being divided by it.
        err *= 1.0 - k * k;
        if (err <= 1e-30)
            break;
    }

    return a;
}

//==============================================================================
bool solveCholesky (std::vector<double>& band, int n, int halfBandwidth, std::vector<double>& rhs)
{
    if (n <= 0)
        return true;

    // A half-width beyond the system is clamped, so n = 5 with h = 40 becomes h = 4 with stride 5,
    // the dense solve.
    const int h = std::clamp (halfBandwidth, 0, n - 1);
    const int stride = h + 1;
    if (band.size() < (size_t) n * (size_t) stride || rhs.size() < (size_t) n)
        return false;

    // L[i][k] lives where A[i][k] was: row i, offset i - k.
    const auto at = [&] (int i, int k) -> double& { return band[(size_t) i * (size_t) stride + (size_t) (i - k)]; };

    for (int i = 0; i < n; ++i)
    {
        // Entries left of first lie outside the band and are zero in both A and L, so every sum
        // starts there.
        const int first = std::max (0, i - h);
        for (int j = first; j <= i; ++j)
        {
            auto sum = at (i, j);
            for (int k = first; k < j; ++k)
                sum -= at (i, k) * at (j, k);

            if (j < i)
            {
                at (i, j) = sum / at (j, j);
            }
            else
            {
                // A pivot that is not above zero (or is NaN) means the matrix is not positive
                // definite; band is partly overwritten but rhs is still b.
                if (! (sum > 0.0))
                    return false;
                at (i, i) = std::sqrt (sum);
            }
        }
    }

    // L y = b, then L^T x = y.
    for (int i = 0; i < n; ++i)
    {
        auto sum = rhs[(size_t) i];
        // Forward substitution with L.
        for (int k = std::max (0, i - h); k < i; ++k)
            sum -= at (i, k) * rhs[(size_t) k];
        rhs[(size_t) i] = sum / at (i, i);
    }

    for (int i = n - 1; i >= 0; --i)
    {
        auto sum = rhs[(size_t) i];
        // Row i of L transposed is column i of L, read as at (k, i) for the rows below i that lie
        // within the band.
        for (int k = i + 1; k <= std::min (n - 1, i + h); ++k)
            sum -= at (k, i) * rhs[(size_t) k];
        rhs[(size_t) i] = sum / at (i, i);
    }

    return true;
}

//==============================================================================
namespace
{
constexpr int p = gapModelOrder;

/** The model of the signal around the gap: a[0] = 1 and a[1 .. 40] from the
    covariance of the samples on both sides; zeros when there is no energy to
    learn from (then `learned` is false) or the system is singular.
*/
struct SideModel
{
    std::vector<double> a = std::vector<double> ((size_t) p + 1, 0.0);
    bool learned = false;
};

// Only t from p to g and from g + m + p to n are used, so every window x[t - 40 .. t] lies wholly
// before or wholly after the gap.
SideModel learnSides (const std::vector<double>& x, std::int64_t g, std::int64_t m)
{
    const auto n = (std::int64_t) x.size();
    SideModel model;
    model.a[0] = 1.0;

    // C[i][j] for 1 <= i <= j <= 40, kept dense (row i - 1, column j - 1), and
    // the right-hand side; w holds x[t], x[t - 1], ..., x[t - 40].
    std::vector<double> c ((size_t) p * p, 0.0), rhs ((size_t) p, 0.0), w ((size_t) p + 1);
    double energy = 0.0;

    const auto accumulate = [&] (std::int64_t from, std::int64_t to)
    {
        for (auto t = from; t < to; ++t)
        {
            for (int i = 0; i <= p; ++i)
                w[(size_t) i] = x[(size_t) (t - i)];

            const auto xt = w[0];
            energy += xt * xt;
            for (int i = 1; i <= p; ++i)
            {
                const auto xi = w[(size_t) i];
                // rhs gathers minus the sum of x[t - i] x[t], so C a = rhs gives the a[1 .. 40]
                // that minimise the summed square of x[t] + sum a[i] x[t - i].
                rhs[(size_t) i - 1] -= xi * xt;
                auto* row = c.data() + (size_t) (i - 1) * p;
                // Only the upper triangle j >= i is accumulated; the band below reads it mirrored.
                for (int j = i; j <= p; ++j)
                    row[j - 1] += xi * w[(size_t) j];
            }
        }
    };

    accumulate (p, g);
    accumulate (g + m + p, n);

    // Silent sides leave learned false, and the gap is then filled with zeros.
    if (energy <= 1e-20)
        return model;

    model.learned = true;

    double trace = 0.0;
    for (int i = 0; i < p; ++i)
        trace += c[(size_t) i * p + (size_t) i];
    // A ridge of 1e-7 of the mean diagonal keeps the matrix positive definite when the sides are
    // nearly periodic or rank-poor.
    const auto ridge = trace * 1e-7 / p;

    // The lower band of the whole (dense) symmetric matrix.
    std::vector<double> band ((size_t) p * p);
    for (int i = 0; i < p; ++i)
        for (int d = 0; d <= i; ++d)
            band[(size_t) i * p + (size_t) d] = c[(size_t) (i - d) * p + (size_t) i] + (d == 0 ? ridge : 0.0);

    // On failure a[1 .. 40] stay 0 while learned stays true.
    if (solveCholesky (band, p, p - 1, rhs))
        for (int i = 1; i <= p; ++i)
            model.a[(size_t) i] = rhs[(size_t) i - 1];

    return model;
}
} // namespace

std::vector<float> interpolateGap (const float* samples, std::int64_t n, std::int64_t g, std::int32_t m)
{
    std::vector<float> result ((size_t) std::max (0, m), 0.0f);

    // At least 40 known samples are needed on each side of the gap.
    if (m <= 0 || g < p || n < g + m + p || samples == nullptr)
        return result;

    const std::vector<double> x (samples, samples + n);
    const auto model = learnSides (x, g, m);
    if (! model.learned)
        return result;

    const auto& a = model.a;

    // The prediction error across the gap from the known samples alone.
    const auto rows = (std::int64_t) m + p;
    std::vector<double> b ((size_t) rows, 0.0);
    for (std::int64_t j = 0; j < rows; ++j)
    {
        double sum = 0.0;
        for (int k = 0; k <= p; ++k)
        {
            const auto index = g + j - k;
            if (index >= 0 && index < n && (index < g || index >= g + m))
                sum += a[(size_t) k] * x[(size_t) index];
        }
        b[(size_t) j] = sum;
    }

    // The normal equations of the gap samples: a band of half-width 40 whose
    // entries depend only on the distance from the diagonal.
    std::vector<double> lag ((size_t) p + 1, 0.0);
    // lag[d] is the sum of a[i] a[i + d]. Every row that touches the gap is kept, so each gap
    // sample sees the full set of rows and the normal matrix holds lag[d] at distance d from its
    // diagonal throughout.
    for (int d = 0; d <= p; ++d)
        for (int i = 0; i + d <= p; ++i)
            lag[(size_t) d] += a[(size_t) i] * a[(size_t) (i + d)];

    double trace = 0.0;
    // The trace is m times lag[0], so the ridge comes to 1e-9 of lag[0] whatever m is.
    for (int j = 0; j < m; ++j)
        trace += lag[0];
    const auto ridge = trace * 1e-9 / (double) m;
    // A short gap narrows the band to the system itself: m = 10 gives h = 9.
    const int h = std::min (p, m - 1);
    std::vector<double> band ((size_t) m * (size_t) (h + 1), 0.0);
    for (int j = 0; j < m; ++j)
        for (int d = 0; d <= std::min (h, j); ++d)
            band[(size_t) j * (size_t) (h + 1) + (size_t) d] = lag[(size_t) d] + (d == 0 ? ridge : 0.0);

    std::vector<double> u ((size_t) m);
    // Gap sample j enters row j + k with weight a[k], so u[j] is minus that sample's share of A
    // transposed b, the right-hand side of the normal equations.
    for (int j = 0; j < m; ++j)
    {
        double sum = 0.0;
        for (int k = 0; k <= p; ++k)
            sum += a[(size_t) k] * b[(size_t) (j + k)];
        u[(size_t) j] = -sum;
    }

    if (solveCholesky (band, m, h, u))
    {
        for (int j = 0; j < m; ++j)
            result[(size_t) j] = (float) u[(size_t) j];
    }
    else
    {
        // Straight line between the neighbours, excluding both ends: before 0, after 1 and m = 3
        // give 0.25, 0.5, 0.75.
        const auto before = (double) samples[g - 1], after = (double) samples[g + m];
        for (int i = 0; i < m; ++i)
            result[(size_t) i] = (float) (before + (double) (i + 1) * (after - before) / (double) (m + 1));
    }

    return result;
}

std::vector<std::vector<float>> interpolateChannels (const std::vector<const float*>& channels, std::int64_t n,
                                                     std::int64_t g, std::int32_t m)
{
    std::vector<std::vector<float>> result;
    result.reserve (channels.size());
    // Channels are filled independently, each with its own learned model.
    for (const auto* channel : channels)
        result.push_back (interpolateGap (channel, n, g, m));
    return result;
}

} // namespace vellora
