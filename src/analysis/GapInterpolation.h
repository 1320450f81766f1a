#pragma once

#include <cstdint>
#include <vector>

namespace vellora
{
//==============================================================================
/** Order of the autoregressive model that fills a gap. */
inline constexpr int gapModelOrder = 40;

/** Prediction coefficients from an autocorrelation, by the Levinson-Durbin
    recursion.

    @param r      autocorrelation r[0] .. r[order] (at least order + 1 values)
    @param order  the model order, 0 or more
    @returns      order + 1 coefficients, the first 1. When r[0] is not above 0
                  the rest are 0; once the prediction error drops to 1e-30 or
                  below, the higher coefficients stay 0.
*/
std::vector<double> levinsonDurbin (const std::vector<double>& r, int order);

/** Solves A x = b for a symmetric positive definite band matrix, in place, by
    Cholesky factorisation.

    The matrix is given by its lower band, row by row: band[i x (h + 1) + d]
    holds A[i][i - d] for d = 0 .. h (entries with i - d < 0 are ignored). With
    h = n - 1 this is the dense solve; a narrower band gives the same factor
    while skipping the zeros outside the band, which the factor of a band
    matrix never fills in.

    @param band           n x (h + 1) values; overwritten by the factor
    @param n              the size of the system
    @param halfBandwidth  h: A[i][j] is 0 wherever |i - j| > h (limited to 0 .. n - 1)
    @param rhs            b on entry (n values), x on success
    @returns false, leaving rhs unfinished, when a pivot is not above 0
*/
bool solveCholesky (std::vector<double>& band, int n, int halfBandwidth, std::vector<double>& rhs);

/** Fills a gap in one channel by least-squares autoregressive interpolation:
    an order-40 model learned from both sides of the gap, then the gap samples
    that give the smallest prediction error across it.

    @param x  the channel's samples, n of them
    @param n  the number of samples
    @param g  the gap's first sample
    @param m  the gap's length
    @returns  m replacement samples: all 0 unless m > 0, g >= 40 and
              n >= g + m + 40, or when the sides hold no energy; the straight
              line between the two samples beside the gap when the gap system
              cannot be solved
*/
std::vector<float> interpolateGap (const float* x, std::int64_t n, std::int64_t g, std::int32_t m);

/** interpolateGap for every channel.
    @param channels  one pointer per channel to n samples
*/
std::vector<std::vector<float>> interpolateChannels (const std::vector<const float*>& channels, std::int64_t n,
                                                     std::int64_t g, std::int32_t m);

} // namespace vellora
