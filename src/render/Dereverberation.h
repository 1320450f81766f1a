#pragma once

#include <cstddef>

//==============================================================================
/*
    The de-reverberation's work on a whole spectrum at a time: the echo the
    room adds, predicted from earlier frames; that echo taken away; and the
    gain that turns down what still rings from the frames about 50 ms before.

    Each loop gives, bin for bin, exactly what the per-bin formulas of
    SpectralMath.h give, and runs several bins at once (eight where the
    processor has AVX2, chosen while the program runs). Nothing here
    allocates.
*/
namespace vellora::spectral
{
/** Adds one earlier frame's echo to the prediction of bins 1 .. k - 1:
    p += conj(tap) x x, bin by bin.

    @param tapRe, tapIm   the learned tap of every bin for this frame distance
    @param xRe, xIm       the earlier frame's spectrum
    @param pRe, pIm       the prediction being summed
*/
void addEchoTap (const float* tapRe, const float* tapIm, const float* xRe, const float* xIm, float* pRe, float* pIm,
                 std::size_t k) noexcept;

/** subtractEcho() for bins 1 .. k - 1, with the power of each result.

    @param xRe, xIm   the frame's spectrum
    @param pRe, pIm   the predicted echo
    @param yRe, yIm   receive the spectrum with the echo taken away
    @param yPower     receives |y|^2
*/
void subtractEchoes (const float* xRe, const float* xIm, const float* pRe, const float* pIm, float amount, float least,
                     float* yRe, float* yIm, float* yPower, std::size_t k) noexcept;

/** Multiplies the late-reverberation gain of every bin into `gains`.

    @param now        the frame's power summed over it and its two neighbours, bins 0 .. k - 1,
                      readable 4 bins either side (the end bins repeated)
    @param lag        the same summed over the two frames about 50 ms back
    @param strength   tail weight x over-subtraction x the room's decay over the lag
    @param fallReach  how far the energy falls over the lag when the room alone decays it
    @param least      the gain's floor
*/
void applyLateReverbGains (const float* now, const float* lag, std::size_t k, float strength, float fallReach,
                           float least, float* gains) noexcept;

} // namespace vellora::spectral
